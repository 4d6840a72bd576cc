/*
 * Tests the reply helpers: subject rewriting for replies and forwards, splitting an address line
 * into address and comment pairs, shortening routed addresses and adding them to a list, building
 * group-reply copy lists and In-Reply-To text, and copying a message in quote, forward and bounce
 * modes. The Folder fixture writes a message into a real file, opens it through make_store, and
 * points a MessageHeader at the message's byte offset and line count. The folder-reading functions
 * work from that header rather than from the file's start.
 */
#include "send/reply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "folder/locator.h"
#include "folder/store.h"
#include "tests/support/temp_dir.h"

namespace vek {
namespace {

// A folder file open in its store, with an index entry for `message`.
struct Folder {
  test::TempDir dir{"vekreply"};
  FolderState f;
  MessageHeader h;
  // `before` is text written ahead of the message, so a read that ignored the offset would pick up
  // the wrong lines.
  explicit Folder(const std::string& message, const std::string& before = "") {
    test::write_file(dir / "folder", before + message);
    f.folder_path = (dir / "folder").string();
    f.store = make_store(f.folder_path);
    int error = 0;
    EXPECT_EQ(f.store->open(f, false, &error), OpenStatus::OPENED);
    // The offset is the byte length of `before`, 0 when it is empty. The line count is the number
    // of newlines in the message.
    LocatorAccess::set(h.where, static_cast<std::int64_t>(before.size()));
    h.lines = static_cast<std::int32_t>(std::count(message.begin(), message.end(), '\n'));
  }
};

TEST(Reply, Subjects) {
  struct Case {
    const char *in, *reply, *forward;
  };
  // The "Re:" check ignores case but needs the colon, so "RE: lunch" is kept and "re lunch" gets a
  // new prefix. Forwarding appends " (fwd)" even when it is already there. An empty subject gets
  // fixed texts.
  const Case cases[] = {
      {"RE: lunch", "RE: lunch", "RE: lunch (fwd)"},  {"Lunch", "Re: Lunch", "Lunch (fwd)"},
      {"re lunch", "Re: re lunch", "re lunch (fwd)"}, {"x (fwd)", "Re: x (fwd)", "x (fwd)"},
      {"(fwd)", "Re: (fwd)", "(fwd) (fwd)"},          {"", "Re: your mail", "Forwarded mail..."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reply_subject(c.in), c.reply) << c.in;
    EXPECT_EQ(forward_subject(c.in), c.forward) << c.in;
  }
}

TEST(Reply, BreakDownToList) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::string>> want;  // address, comment
  };
  // A name in angle-bracket form and a trailing comment both give "(name)" as the comment. Blanks
  // separate items as commas do. After ",," the walk stops, so "b" is never returned.
  const Case cases[] = {
      {"Joe Smith <js@x>", {{"js@x", "(Joe Smith)"}}},
      {"js@x (Joe Smith)", {{"js@x", "(Joe Smith)"}}},
      {" fred, hostA!mary", {{"fred", ""}, {"hostA!mary", ""}}},
      {"a b c", {{"a", ""}, {"b", ""}, {"c", ""}}},
      {"a,, b", {{"a", ""}}},  // an empty item ends the line
      {"", {}},
  };
  for (const Case& c : cases) {
    std::string text = c.text, a, m;
    std::size_t pos = 0;
    std::vector<std::pair<std::string, std::string>> got;
    while (break_down_tolist(text, &pos, &a, &m)) got.emplace_back(a, m);
    EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST(Reply, OptimizeAndAdd) {
  struct Case {
    const char *list, *address, *want;
    int rc;
  };
  // A bang path is cut at the last repeat of a host, so "a!b!c!a!d" keeps only "a!d". A "%" route
  // loop is cut the same way. An address matches a listed one regardless of case, or when it ends
  // a listed route. New entries are joined with ", ".
  const Case cases[] = {
      {"", "hostA!hostA!mary", "hostA!mary", ADDED},
      {"", "a!b!c!a!d", "a!d", ADDED},
      {"", "a!u%x@y", "a!u%x@y", ADDED},
      {"", "u%x%y%x@z", "u%x@z", ADDED},  // the loop through x is cut
      {"joe@x", "JOE@x", "joe@x", ALREADY_LISTED},
      {"hostA!x!fred", "x!fred", "hostA!x!fred", ALREADY_LISTED},
      {"ann", "bob", "ann, bob", ADDED},
  };
  for (const Case& c : cases) {
    std::string list = c.list, note;
    EXPECT_EQ(optimize_and_add(c.address, &list, &note), c.rc) << c.address;
    EXPECT_EQ(list, c.want) << c.address;
  }
  // A route too long to rebuild is reported, never cut.
  std::string path;
  // Builds "h0!h1!...h39!u", 40 hops, which exceeds what the function will rebuild.
  for (int i = 0; i < 40; ++i) path += "h" + std::to_string(i) + "!";
  path += "u";
  std::string list, note;
  EXPECT_EQ(optimize_and_add(path, &list, &note), TOO_MANY_HOPS);
  EXPECT_EQ(list, "");
  EXPECT_NE(note, "");
}

TEST(Reply, GroupReplyCopies) {
  struct Case {
    const char* name;
    std::string header;
    const char* return_address;
    const char* want;
  };
  // Cases covered: unqualified names are routed through the sender's host ("fred" becomes
  // "hostA!fred"); names and comments are stripped; tab continuations and a "CC:" header in upper
  // case are read; and for a sender route ending in "%h@gw", each copy's user replaces the
  // sender's user inside that route.
  const Case cases[] = {
      {"routed back through the sender's machine",
       "From hostA!joe Mon Nov  1 10:00:00 1993\nTo: fred, hostA!mary\n", "hostA!joe",
       "hostA!fred, hostA!mary"},
      {"own addresses, the sender and repeats left out; continuations and Cc read",
       "From joe@x Mon Nov  1 10:00:00 1993\nTo: me@pc, Ann <ann@y>,\n\tbob@z (Bob)\n"
       "CC: ann@y, joe@x, alt@home\nSubject: hi\n",
       "joe@x", "ann@y, bob@z"},
      {"an '@' and '%' route appended", "To: u1\n", "a!b!joe%h@gw", "a!b!u1%h@gw"},
      {"the header ends at the empty line", "To: a\n\nTo: b\n", "x", "a"},
  };
  for (const Case& c : cases) {
    // The body holds "To: never" after the empty line, so any read past the header would add
    // "never" to the list.
    Folder f(c.header + "\nbody\nTo: never\n");
    std::string list = "", err;
    std::vector<std::string> notes;
    // The filter rejects the sender's return address and the user's own two addresses; every other
    // address is kept.
    auto keep = [&](std::string_view a) {
      return a != c.return_address && a != "me@pc" && a != "alt@home";
    };
    ASSERT_EQ(group_reply_copies(f.f, f.h, c.return_address, keep, &list, &notes, &err), 0);
    EXPECT_EQ(list, c.want) << c.name;
  }
}

TEST(Reply, InReplyTo) {
  MessageHeader h;
  h.month = "Nov";
  h.day = "1";
  h.year = "93";
  h.time = "10:00 am";
  struct Case {
    const char *from, *id, *want;
  };
  // With an empty id the text uses "<no.id>". A bang path keeps its last two parts, and "%h@gw"
  // becomes "@h". CR and LF turn into blanks, so no header can be injected. A non-ASCII name comes
  // out as a MIME encoded word in place of a quoted string.
  const Case cases[] = {
      {"Joe Smith", "<1@x>", "<1@x>; from \"Joe Smith\" at Nov 1, 93 10:00 am"},
      {"Joe Smith", "", "<no.id>; from \"Joe Smith\" at Nov 1, 93 10:00 am"},
      {"a!b!joe", "<2@x>", "<2@x>; from \"b!joe\" at Nov 1, 93 10:00 am"},
      {"a!joe%h@gw", "<3@x>", "<3@x>; from \"joe@h\" at Nov 1, 93 10:00 am"},
      {"Evil\r\nBcc: x", "<4@x>", "<4@x>; from \"Evil  Bcc: x\" at Nov 1, 93 10:00 am"},
      {"J\xc3\xb6rg", "<5@x>", "<5@x>; from =?UTF-8?B?SsO2cmc=?= at Nov 1, 93 10:00 am"},
  };
  for (const Case& c : cases) {
    h.from = c.from;
    h.messageid = c.id;
    EXPECT_EQ(in_reply_to_text(h, "me", "My Name"), c.want) << c.from;
  }
}

// An earlier message goes ahead of this one, so the write must seek to the message's offset. After
// writing, ftell gives the size; the file is then rewound and read back.
std::string written(const std::string& message, CopyMode mode, const char* prefix, bool no_header) {
  Folder f(message, "From other Mon Nov  1 09:00:00 1993\n\nprevious\n\n");
  std::FILE* out = std::tmpfile();
  std::string err;
  EXPECT_EQ(write_message_text(f.f, f.h, mode, prefix, no_header, out, &err), 0);
  std::string text(static_cast<std::size_t>(std::ftell(out)), '\0');
  std::rewind(out);
  EXPECT_EQ(std::fread(text.data(), 1, text.size(), out), text.size());
  std::fclose(out);
  return text;
}

// Only the separator is left out: a body line that begins "From " is the
// sender's text, and a bounce or forward that dropped it would change the mail.
TEST(Reply, MessageText) {
  // The message mixes a From separator, a continued Received line, a ">From" relay line, Sender
  // and Status headers, and a body line that starts with "From ".
  const std::string m =
      "From joe Mon Nov  1 10:00:00 1993\nReturn-Path: <joe>\nReceived: by x;\n\tMon\n"
      ">From joe Mon Nov  1 09:00:00 1993 remote from a\nSender: list\nFrom: joe\n"
      "Status: RO\nSubject: hi\n\nbody\nFrom the start\n\n";
  struct Case {
    CopyMode mode;
    const char* prefix;
    bool no_header;
    const char* want;
  };
  // QUOTE prefixes every line and drops Status. With no_header, output starts at the empty line.
  // FORWARD drops Return-Path, Received, ">From" and Status. BOUNCE keeps those routing lines but
  // drops Sender and Status.
  const Case cases[] = {
      {CopyMode::QUOTE, "> ", false,
       "> Return-Path: <joe>\n> Received: by x;\n> \tMon\n"
       "> >From joe Mon Nov  1 09:00:00 1993 remote from a\n> Sender: list\n> From: joe\n"
       "> Subject: hi\n> \n> body\n> From the start\n> \n"},
      {CopyMode::QUOTE, "> ", true, "> \n> body\n> From the start\n> \n"},
      {CopyMode::FORWARD, "", true,
       "Sender: list\nFrom: joe\nSubject: hi\n\nbody\nFrom the start\n\n"},
      {CopyMode::BOUNCE, "", false,
       "Return-Path: <joe>\nReceived: by x;\n\tMon\n"
       ">From joe Mon Nov  1 09:00:00 1993 remote from a\nFrom: joe\nSubject: hi\n\nbody\n"
       "From the start\n\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(written(m, c.mode, c.prefix, c.no_header), c.want) << static_cast<int>(c.mode);
}

}  // namespace
}  // namespace vek
