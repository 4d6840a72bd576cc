// What pop3 appends must read back through the package's own folder reader
// as exactly the messages fetched, whatever their bodies hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "folder/read_headers.h"
#include "helpers/pop3/folder_append.h"
#include "platform/system.h"

namespace vek {
namespace {

TEST(Pop3Mailbox, FolderReaderSeesEachFetchedMessage) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("vek-pop3-reader-" + std::to_string(platform::process_number()));
  std::filesystem::create_directories(dir);
  std::string box = (dir / "mbox").string();
  const std::vector<std::vector<std::string>> messages = {
      {"Return-Path: <a@x.org>", "From: Ann <a@x.org>", "Subject: first", "Message-Id: <1@x.org>",
       "", "From joe Tue Jan 18 12:34:56 1994", "body"},
      {"From: b@y.org", "Subject: second", "Message-Id: <2@y.org>", "", "\x01\x01", "more",
       "\x01\x01"},
      {"Subject: third", "Message-Id: <3@z.org>", "", "From here to there", ""},
  };
  std::string err;
  for (const auto& m : messages) ASSERT_EQ(append_to_mailbox(box, m, 758896496, &err), 0) << err;

  FolderState f;
  std::FILE* in = std::fopen(box.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  ReaderSetup setup;
  setup.incoming = true;
  ScanResult result;
  int n = scan_folder(f, in, 0, false, nullptr, 0, setup, &result);
  std::fclose(in);
  std::filesystem::remove_all(dir);

  ASSERT_EQ(n, 3);
  const char* subjects[] = {"first", "second", "third"};
  const char* ids[] = {"<1@x.org>", "<2@y.org>", "<3@z.org>"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(f.headers[i]->subject, subjects[i]);
    EXPECT_EQ(f.headers[i]->messageid, ids[i]);
  }
  EXPECT_EQ(f.headers[0]->from, "Ann");
}

}  // namespace
}  // namespace vek
