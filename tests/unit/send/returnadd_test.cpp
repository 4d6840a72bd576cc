/*
 * Tests get_return_address, which picks the address to reply to from one message in a folder file.
 * Reply-To is preferred, then From:, then the envelope line; ">From ... remote from" lines build a
 * bang path, and for the user's own message the recipients are returned instead. The helper writes
 * the message after other text, opens the folder, and sets the header's offset and line count, so
 * every read must start at the message's own offset. A separate test checks the -1 result, the
 * emptied output and the error text when the seek fails.
 */
#include "send/returnadd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "folder/locator.h"
#include "folder/store.h"
#include "tests/support/temp_dir.h"

namespace vek {
namespace {

// The address get_return_address finds in one message given as text.
int return_address(const std::string& message, const std::string& from, std::string* out,
                   std::string* err, const std::string& before = "") {
  test::TempDir dir{"vekreturn"};
  test::write_file(dir / "folder", before + message);
  FolderState f;
  f.folder_path = (dir / "folder").string();
  f.store = make_store(f.folder_path);
  int error = 0;
  EXPECT_EQ(f.store->open(f, false, &error), OpenStatus::OPENED);
  MessageHeader h;
  LocatorAccess::set(h.where, static_cast<std::int64_t>(before.size()));
  h.lines = static_cast<std::int32_t>(std::count(message.begin(), message.end(), '\n'));
  h.from = from;
  return get_return_address(f, h, "pc.example.org", out, err);
}

TEST(ReturnAddress, FromTheHeaders) {
  struct Case {
    const char* name;
    std::string message;
    const char* from;  // the index's sender name
    const char* want;
    // Most cases expect RETURN_FROM_HEADERS; only the user's-own-message case overrides it.
    int rc = RETURN_FROM_HEADERS;
  };
  // In these expectations the index name is added in parentheses to From: and envelope addresses,
  // but not to Reply-To. The local host is added to a bare envelope user. A "remote from uucp"
  // line adds no hop, and a From: line after ">From" replaces the path. A sender field beginning
  // "To:" yields the To: recipients, with continuation lines folded.
  const Case cases[] = {
      {"reply-to wins, unqualified and without a name",
       "From joe Mon Nov  1 10:00:00 1993\nFrom: Joe Smith <js@x.org>\nReply-To: list\n\nbody\n",
       "Joe Smith", "list"},
      {"envelope only: host and full name added",
       "From joe Mon Nov  1 10:00:00 1993\nSubject: hi\n\nbody\n", "Joe Smith",
       "joe@pc.example.org (Joe Smith)"},
      {"From: with angle brackets", "From x Mon Nov  1 10:00:00 1993\nFrom: Joe <js@x.org>\n\n",
       "Joe", "js@x.org (Joe)"},
      {"From: with a comment, continued on the next line",
       "From x Mon Nov  1 10:00:00 1993\nfrom: js@x.org\n   (Joe Smith)\n\n", "js@x.org",
       "js@x.org"},
      {"relayed: the >From hosts, then the user",
       "From a Mon Nov  1 10:00:00 1993\n>From u Mon Nov 1 10:00:00 1993 remote from hostA\n"
       ">From u Mon Nov 1 10:00:00 EST 1993 remote from hostB\n"
       ">From u Mon Nov 1 10:00:00 1993 remote from uucp\n\n",
       "u", "hostA!hostB!u (u)"},
      {"a From: line after >From drops the path",
       "From a Mon Nov  1 10:00:00 1993\n>From u Mon Nov 1 10:00:00 1993 remote from hostA\n"
       "From: z@y.org\n\n",
       "z@y.org", "z@y.org"},
      {"the header ends at the empty line",
       "From joe Mon Nov  1 10:00:00 1993\n\nReply-To: body@x.org\n", "joe@pc",
       "joe@pc.example.org"},
      {"the user's own message: its recipients",
       "From me Mon Nov  1 10:00:00 1993\nFrom: To:fred\nTo: a@x.org,\n\tb@y.org\n\n", "To:fred",
       "a@x.org, b@y.org", RETURN_OWN_RECIPIENTS},
  };
  for (const Case& c : cases) {
    std::string got, err;
    // A message after another: the read starts at its own offset.
    EXPECT_EQ(return_address(c.message, c.from, &got, &err, "From other\nFrom: no@no\n\n"), c.rc)
        << c.name;
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(ReturnAddress, ReadFailure) {
  // A message the store cannot read, and no folder open at all.
  test::TempDir dir{"vekreturn"};
  test::write_file(dir / "folder", "From a Mon Nov  1 10:00:00 1993\n\n");
  FolderState f;
  f.folder_path = (dir / "folder").string();
  f.store = make_store(f.folder_path);
  int error = 0;
  ASSERT_EQ(f.store->open(f, false, &error), OpenStatus::OPENED);
  MessageHeader h;
  h.lines = 2;
  // A negative offset makes the seek fail before anything is read.
  LocatorAccess::set(h.where, -5);
  std::string got = "old", err;
  EXPECT_EQ(get_return_address(f, h, "pc", &got, &err), -1);
  // The old value in `got` is cleared even on failure.
  EXPECT_EQ(got, "");
  EXPECT_TRUE(err.starts_with("Couldn't seek -5 bytes into file (")) << err;
  // Without any store the call fails the same way, with a seek error.
  f.store.reset();
  got = "old";
  EXPECT_EQ(get_return_address(f, h, "pc", &got, &err), -1);
  EXPECT_EQ(got, "");
  EXPECT_TRUE(err.starts_with("Couldn't seek ")) << err;
}

}  // namespace
}  // namespace vek
