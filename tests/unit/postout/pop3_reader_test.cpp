// What pop3 appends must read back through the package's own folder reader
// as exactly the messages fetched, whatever their bodies hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "folder/read_headers.h"
#include "helpers/pop3/folder_append.h"
#include "tests/support/temp_dir.h"

namespace vek {
namespace {

// The bodies hold a "From " line, lines of \x01 bytes and a trailing empty line, yet each message
// must come back alone with its own Subject and Message-Id, and the first's sender as the display
// name Ann.
TEST(Pop3Mailbox, FolderReaderSeesEachFetchedMessage) {
  test::TempDir dir("vek-pop3-reader");
  std::string box = (dir / "mbox").string();
  const std::vector<std::vector<std::string>> messages = {
      {"Return-Path: <a@x.org>", "From: Ann <a@x.org>", "Subject: first", "Message-Id: <1@x.org>",
       "", "From joe Tue Jan 18 12:34:56 1994", "body"},
      {"From: b@y.org", "Subject: second", "Message-Id: <2@y.org>", "", "\x01\x01", "more",
       "\x01\x01"},
      {"Subject: third", "Message-Id: <3@z.org>", "", "From here to there", ""},
  };
  std::string err;
  // 758896496 is the fixed time used for each entry's From_ line.
  for (const auto& m : messages) ASSERT_EQ(append_to_mailbox(box, m, 758896496, &err), 0) << err;

  FolderState f;
  std::FILE* in = std::fopen(box.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  ReaderSetup setup;
  setup.incoming = true;
  ScanResult result;
  // scan_folder returns the number of messages found and fills f.headers in folder order.
  int n = scan_folder(f, in, 0, false, nullptr, 0, setup, &result);
  std::fclose(in);

  ASSERT_EQ(n, 3);
  const char* subjects[] = {"first", "second", "third"};
  const char* ids[] = {"<1@x.org>", "<2@y.org>", "<3@z.org>"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(f.headers[i]->subject, subjects[i]);
    EXPECT_EQ(f.headers[i]->messageid, ids[i]);
  }
  EXPECT_EQ(f.headers[0]->from, "Ann");
}

// Holds a temporary mailbox path and scans it with a default ReaderSetup, opening and closing the
// file on each call.
struct Box {
  test::TempDir dir{"vek-pop3-box"};
  std::string path = (dir / "mbox").string();
  int scan(FolderState& f) const {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    ReaderSetup setup;
    ScanResult result;
    int n = scan_folder(f, in, 0, false, nullptr, 0, setup, &result);
    std::fclose(in);
    return n;
  }
};

// A Control-Z inside a body line and on a line of its own must not cut the folder short: all three
// messages are found.
TEST(Pop3Mailbox, AControlZInAMessageHidesNothing) {
  Box box;
  std::string err;
  const std::vector<std::vector<std::string>> messages = {
      {"Subject: one", "", "before\x1a after", "\x1a"},
      {"Subject: two", "", "b"},
      {"Subject: three", "", "c"},
  };
  for (const auto& m : messages) ASSERT_EQ(append_to_mailbox(box.path, m, 758896496, &err), 0);
  FolderState f;
  ASSERT_EQ(box.scan(f), 3);
  EXPECT_EQ(f.headers[2]->subject, "three");
}

TEST(Pop3Mailbox, AppendAfterAnEndOfTextMark) {
  Box box;
  {
    std::FILE* out = std::fopen(box.path.c_str(), "wb");
    // An existing mailbox whose last byte is a Control-Z after the old message, with no final line
    // end; the new entry must still read back as the second message.
    std::fputs("From a Tue Jan 18 12:34:56 1994\n\nold\n\x1a", out);
    std::fclose(out);
  }
  std::string err;
  ASSERT_EQ(append_to_mailbox(box.path, {"Subject: new", "", "n"}, 758896496, &err), 0);
  FolderState f;
  ASSERT_EQ(box.scan(f), 2);
  EXPECT_EQ(f.headers[1]->subject, "new");
}

TEST(Pop3Mailbox, ALongOrOddSenderNeverMergesMessages) {
  // One sender far longer than usual and one with control bytes, followed by an ordinary one.
  const std::string long_sender = std::string(600, 'a') + "@x.org";
  const std::vector<std::string> senders = {long_sender, "\x01\x02@x.org", "a@x.org"};
  Box box;
  std::string err;
  for (const auto& from : senders)
    ASSERT_EQ(append_to_mailbox(box.path, {"Return-Path: <" + from + ">", "Subject: s", "", "b"},
                                758896496, &err),
              0);
  FolderState f;
  ASSERT_EQ(box.scan(f), 3);  // the first long sender once made it "not in mail folder format"
  // The long sender reads back as MAILER-DAEMON while the plain sender shows as itself, yet the
  // raw file below still holds the long Return-Path header whole.
  EXPECT_EQ(f.headers[0]->from, "MAILER-DAEMON");
  EXPECT_EQ(f.headers[2]->from, "a@x.org");
  std::FILE* in = std::fopen(box.path.c_str(), "rb");
  // 16 KiB covers the three small entries; the string is cut to the bytes actually read.
  std::string all(1 << 14, '\0');
  all.resize(std::fread(all.data(), 1, all.size(), in));
  std::fclose(in);
  EXPECT_NE(all.find("Return-Path: <" + long_sender + ">"), std::string::npos);
}

}  // namespace
}  // namespace vek
