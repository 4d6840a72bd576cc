// The Maildir format: names and their flags, flags as status bits, the
// listing (new/ and cur/, never tmp/), delivery through tmp/, the renames
// and removals of the write-back when another reader moves files under us,
// and one message file read by the header reader.
#include "folder/maildir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "folder/read_headers.h"
#include "tests/support/temp_dir.h"

namespace vek {
namespace {

namespace fs = std::filesystem;
using test::names_in;
using test::read_file;
using test::TempDir;
using test::write_file;

// Each Box makes its own Maildir with make_maildir, so the three subdirectories exist before any
// test body runs. A failure is recorded, but the test goes on.
struct Box {
  TempDir dir{"vekmaildir"};
  std::string path = (dir / "Mail").string();
  Box() {
    std::string err;
    EXPECT_EQ(make_maildir(path, &err), 0) << err;
  }
  // Joins onto the Maildir path itself, not onto the temporary directory's root.
  fs::path sub(std::string_view s) const { return fs::path(path) / s; }
};

TEST(MaildirNames, FlagsAndUniquePart) {
  struct Case {
    std::string_view name, unique, flags;
  };
  // The unique part is everything before the info, and the flags are what follows ":2,". ",U=5"
  // stays in the unique part. "odd:1,xyz" shows that info with another version is still cut off
  // but yields no flags.
  constexpr Case CASES[] = {
      {"1700000000.M1P2Q3.host", "1700000000.M1P2Q3.host", ""},
      {"1700000000.M1P2Q3.host:2,S", "1700000000.M1P2Q3.host", "S"},
      {"1700000000.M1P2Q3.host:2,FRS", "1700000000.M1P2Q3.host", "FRS"},
      {"1700000000.M1P2Q3.host:2,", "1700000000.M1P2Q3.host", ""},
      {"1700000000.R12.host,U=5:2,ST", "1700000000.R12.host,U=5", "ST"},
      {"odd:1,xyz", "odd", ""},  // experimental info: no flags
  };
  for (const auto& c : CASES) {
    EXPECT_EQ(unique_part(c.name), c.unique) << c.name;
    EXPECT_EQ(name_flags(c.name), c.flags) << c.name;
  }
}

TEST(MaildirNames, FlagsAreWrittenInAsciiOrderOnce) {
  // Flags are sorted by byte value and duplicates are dropped, so "TSRPFD" gives D F P R S T. In
  // "SSa" the two S become one, and the lower-case a, above every capital in ASCII, stays last.
  EXPECT_EQ(sorted_flags("TSRPFD"), "DFPRST");
  EXPECT_EQ(sorted_flags("SSa"), "Sa");  // a lower-case (keyword) flag is kept
  // with_flag adds or drops a single letter and keeps the result sorted. Dropping from an empty
  // set gives an empty set.
  EXPECT_EQ(with_flag("RS", 'F', true), "FRS");
  EXPECT_EQ(with_flag("FRS", 'S', false), "FR");
  EXPECT_EQ(with_flag("", 'S', false), "");
  // name_with_flags replaces any existing info with ":2," and the given flags sorted, so "TS" is
  // written "ST". Empty flags still leave the ":2," part.
  EXPECT_EQ(name_with_flags("123.x.h", "TS"), "123.x.h:2,ST");
  EXPECT_EQ(name_with_flags("123.x.h:2,S", "RS"), "123.x.h:2,RS");
  EXPECT_EQ(name_with_flags("123.x.h:2,S", ""), "123.x.h:2,");
}

TEST(MaildirNames, TimeHostAndFreshNames) {
  // name_time reads the digits before the first dot. It gives -1 when they are not all digits or
  // when there is no dot at all.
  EXPECT_EQ(name_time("1700000000.M1.h"), 1700000000);
  EXPECT_EQ(name_time("17.x"), 17);
  EXPECT_EQ(name_time("abc.x"), -1);
  EXPECT_EQ(name_time("1700000000"), -1);
  // A slash and a colon cannot stand in the host part of a file name, so each is written as a
  // backslash and three octal digits, 057 and 072. An empty host gives localhost.
  EXPECT_EQ(name_host("a/b:c"), "a\\057b\\072c");
  EXPECT_EQ(name_host(""), "localhost");
  // Worked example: the microsecond count 1700000000123456 splits into 1700000000 seconds and
  // 123456 microseconds after M. P takes 42, Q takes 7, and R holds 0xabc as 16 zero-padded hex
  // digits.
  EXPECT_EQ(unique_name(1700000000123456, 42, 7, 0xabc, "host"),
            "1700000000.M123456P42Q7R0000000000000abc.host");
}

TEST(MaildirFlags, StatusBits) {
  struct Case {
    bool in_new;
    std::string_view flags;
    std::uint16_t want;
  };
  // In new/ the flags are ignored. In cur/ a missing S means NOT_READ, T adds DELETED and F adds
  // URGENT, while R changes nothing.
  const Case cases[] = {
      {true, "", VISIBLE | NEW | NOT_READ},
      {true, "S", VISIBLE | NEW | NOT_READ},  // new/ is new whatever its name says
      {false, "", VISIBLE | NOT_READ},
      {false, "S", VISIBLE},
      {false, "RS", VISIBLE},
      {false, "ST", VISIBLE | DELETED},
      {false, "FS", VISIBLE | URGENT},
      {false, "T", VISIBLE | NOT_READ | DELETED},
  };
  for (const auto& c : cases)
    EXPECT_EQ(status_from_flags(c.in_new, c.flags), c.want) << c.in_new << " " << c.flags;
}

TEST(MaildirFlags, KeptMessageFlagsFollowReadStateAndDeleteMark) {
  struct Case {
    std::string_view old_flags;
    std::uint16_t status;
    std::string_view want;
  };
  // This is the reverse mapping. S is set exactly when NOT_READ is clear, and T exactly when
  // DELETED is set. Every other letter is carried over, and URGENT does not add F.
  const Case cases[] = {
      {"", VISIBLE, "S"},
      {"", VISIBLE | NOT_READ, ""},
      {"S", VISIBLE | NOT_READ, ""},  // marked unread again
      {"FPR", VISIBLE, "FPRS"},       // the others' flags stay
      {"S", VISIBLE | DELETED, "ST"},
      {"ST", VISIBLE, "S"},  // undeleted
      {"DS", VISIBLE | URGENT, "DS"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(flags_from_status(c.old_flags, c.status), c.want) << c.old_flags;
}

TEST(MaildirDir, RecognisedOnlyWithAllThreeDirectories) {
  TempDir dir("vekmaildir");
  const std::string p = (dir / "box").string();
  // Neither a missing box nor one with only cur and new is accepted; tmp completes it.
  EXPECT_FALSE(is_maildir(p));
  fs::create_directories(dir / "box" / "cur");
  fs::create_directories(dir / "box" / "new");
  EXPECT_FALSE(is_maildir(p));
  fs::create_directories(dir / "box" / "tmp");
  EXPECT_TRUE(is_maildir(p));
  EXPECT_TRUE(is_maildir(p + "/"));
  write_file(dir / "plain", "From a Tue Jan 18 12:34:56 1994\n\n");
  EXPECT_FALSE(is_maildir((dir / "plain").string()));

  // names_maildir looks only at the name: a trailing slash or backslash marks a Maildir, but a
  // lone "/" does not.
  EXPECT_TRUE(names_maildir("=inbox/"));
  EXPECT_TRUE(names_maildir("c:\\mail\\x\\"));
  EXPECT_FALSE(names_maildir("=inbox"));
  EXPECT_FALSE(names_maildir("/"));
  // Every trailing slash is removed, not only the last one.
  EXPECT_EQ(without_end_slash("=inbox//"), "=inbox");

  std::string err;
  // Calling make_maildir on an existing Maildir succeeds.
  ASSERT_EQ(make_maildir(p, &err), 0) << err;  // an existing one is fine
  const std::string fresh = (dir / "fresh").string() + "/";
  ASSERT_EQ(make_maildir(fresh, &err), 0) << err;
  EXPECT_TRUE(is_maildir(fresh));
  struct stat st;
  ASSERT_EQ(::stat((dir / "fresh" / "new").c_str(), &st), 0);
  // The mask 0777 keeps only the permission bits, and the new subdirectory is open to its owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  write_file(dir / "file", "x");
  // A regular file in the way makes make_maildir fail, and the error text names that path.
  EXPECT_NE(make_maildir((dir / "file").string(), &err), 0);
  EXPECT_NE(err.find("file"), std::string::npos);
}

TEST(MaildirList, NewAndCurInDeliveryOrderNeverTmp) {
  Box b;
  // The new/ file has the largest number, so it must come last although new/ is one of the two
  // directories read.
  write_file(b.sub("new") / "1700000300.c.h", "c");
  write_file(b.sub("cur") / "1700000100.a.h:2,S", "a");
  write_file(b.sub("cur") / "1700000200.b.h:2,", "b");
  write_file(b.sub("cur") / ".hidden", "x");
  write_file(b.sub("tmp") / "1700000000.t.h", "half");
  std::vector<MaildirEntry> e;
  std::string err;
  ASSERT_EQ(list_maildir(b.path, &e, &err), 0) << err;
  // The dotfile in cur/ and the file in tmp/ are skipped. That leaves three entries, sorted by the
  // number at the front of the name.
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].name, "1700000100.a.h:2,S");
  EXPECT_FALSE(e[0].in_new);
  EXPECT_EQ(e[1].name, "1700000200.b.h:2,");
  EXPECT_EQ(e[2].name, "1700000300.c.h");
  EXPECT_TRUE(e[2].in_new);

  fs::remove_all(b.sub("cur"));
  // Without cur/ the listing fails, and the error names the missing directory.
  EXPECT_NE(list_maildir(b.path, &e, &err), 0);
  EXPECT_NE(err.find("cur"), std::string::npos);
}

TEST(MaildirDelivery, ThroughTmpIntoNewOrCurWithFlags) {
  Box b;
  std::string name, err;
  // With false and no flags the message goes to new/, under a name with no ":" info whose leading
  // number name_time can read.
  ASSERT_EQ(deliver_message(b.path, "Subject: one\n\nbody\n", false, "", &name, &err), 0) << err;
  EXPECT_EQ(read_file(b.sub("new") / name), "Subject: one\n\nbody\n");
  EXPECT_NE(name_time(name), -1);
  EXPECT_EQ(name.find(':'), std::string::npos);
  // With true and "S" the message goes straight to cur/, with that flag in its name.
  ASSERT_EQ(deliver_message(b.path, "Subject: two\n\n", true, "S", &name, &err), 0) << err;
  EXPECT_EQ(name_flags(name), "S");
  EXPECT_EQ(read_file(b.sub("cur") / name), "Subject: two\n\n");
  EXPECT_TRUE(names_in(b.sub("tmp")).empty());
  struct stat st;
  ASSERT_EQ(::stat((b.sub("cur") / name).c_str(), &st), 0);
  // Delivered files are readable and writable by the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Many in a row, each its own file.
  for (int i = 0; i < 50; ++i)
    ASSERT_EQ(deliver_message(b.path, std::to_string(i), false, "", nullptr, &err), 0);
  // Fifty quick deliveries get fifty distinct names, so together with the first one new/ holds 51
  // files.
  EXPECT_EQ(names_in(b.sub("new")).size(), 51u);
}

TEST(MaildirDelivery, LargeMessageAndAbandonedOneLeavesNothing) {
  Box b;
  // The 300000 bytes go out in a single write call, before the finish.
  std::string big(300000, 'x'), err;
  {
    MaildirDelivery d;
    ASSERT_EQ(d.start(b.path, &err), 0) << err;
    ASSERT_EQ(d.write(big, &err), 0);
    ASSERT_EQ(d.write("end\n", &err), 0);
    // Until finish the data sits only in tmp/, so a listing of new/ and cur/ never meets a partial
    // message.
    EXPECT_EQ(names_in(b.sub("tmp")).size(), 1u);
    EXPECT_TRUE(names_in(b.sub("new")).empty());  // nobody sees half a message
    // finish(false, "") moves the tmp/ file into new/, and name() then gives its name there.
    ASSERT_EQ(d.finish(false, "", &err), 0) << err;
    EXPECT_EQ(read_file(b.sub("new") / d.name()), big + "end\n");
  }
  {
    MaildirDelivery d;
    ASSERT_EQ(d.start(b.path, &err), 0);
    ASSERT_EQ(d.write("half", &err), 0);
  }  // dropped
  // Leaving scope without finish removed the tmp/ file, and new/ still holds only the earlier
  // message.
  EXPECT_TRUE(names_in(b.sub("tmp")).empty());
  EXPECT_EQ(names_in(b.sub("new")).size(), 1u);

  fs::remove_all(b.sub("tmp"));
  // Without tmp/ a delivery cannot start, and the error names tmp.
  EXPECT_NE(deliver_message(b.path, "x", false, "", nullptr, &err), 0);
  EXPECT_NE(err.find("tmp"), std::string::npos);
}

TEST(MaildirChange, RenamesFollowFilesAnotherReaderMoved) {
  Box b;
  // The Maildir path is the first argument of every entry call below.
  const std::string host = b.path;
  write_file(b.sub("new") / "1700000000.a.h", "A");
  write_file(b.sub("cur") / "1700000001.b.h:2,", "B");
  write_file(b.sub("cur") / "1700000002.c.h:2,S", "C");
  std::string err;

  MaildirEntry a{"1700000000.a.h", true};
  // VISIBLE means read and not deleted, so the new/ entry gets S and moves to cur/. The entry's
  // name and in_new follow the rename, and the content is unchanged.
  ASSERT_EQ(set_entry_flags(host, &a, VISIBLE, &err), EntryChange::DONE) << err;
  EXPECT_EQ(a.name, "1700000000.a.h:2,S");
  EXPECT_FALSE(a.in_new);
  EXPECT_EQ(read_file(b.sub("cur") / a.name), "A");
  // A second call with nothing to change also succeeds.
  EXPECT_EQ(set_entry_flags(host, &a, VISIBLE, &err), EntryChange::DONE);  // already so

  // Another reader marked it replied meanwhile: we find it by its unique
  // part, and its flag stays.
  MaildirEntry bb{"1700000001.b.h:2,", false};
  fs::rename(b.sub("cur") / "1700000001.b.h:2,", b.sub("cur") / "1700000001.b.h:2,R");
  // The entry still holds the old name. The call finds the file by its unique part, keeps the
  // other reader's R and adds S, giving RS.
  ASSERT_EQ(set_entry_flags(host, &bb, VISIBLE, &err), EntryChange::DONE);
  EXPECT_EQ(bb.name, "1700000001.b.h:2,RS");
  // open_entry uses the name the entry now holds.
  std::FILE* f = open_entry(host, &bb);
  ASSERT_NE(f, nullptr);
  std::fclose(f);

  MaildirEntry c{"1700000002.c.h:2,S", false};
  fs::remove(b.sub("cur") / "1700000002.c.h:2,S");
  // With the file gone, both the flag change and the removal report GONE rather than FAILED.
  EXPECT_EQ(set_entry_flags(host, &c, VISIBLE | DELETED, &err), EntryChange::GONE);
  EXPECT_EQ(remove_entry(host, &c, &err), EntryChange::GONE);
  // errno is cleared first, so ENOENT can only come from open_entry.
  errno = 0;
  EXPECT_EQ(open_entry(host, &c), nullptr);
  EXPECT_EQ(errno, ENOENT);

  // Entry a was renamed into cur/ above. Removing it leaves only the other reader's file.
  ASSERT_EQ(remove_entry(host, &a, &err), EntryChange::DONE);
  EXPECT_EQ(names_in(b.sub("cur")), std::vector<std::string>{"1700000001.b.h:2,RS"});
  EXPECT_TRUE(names_in(b.sub("new")).empty());
}

TEST(MaildirChange, NameTakenIsNeverReplaced) {
  Box b;
  write_file(b.sub("new") / "1.a.h", "mine");
  write_file(b.sub("cur") / "1.a.h:2,S", "other");
  MaildirEntry a{"1.a.h", true};
  std::string err;
  // The rename target already exists in cur/ with other content. The call refuses, its error text
  // contains "exists", and both files keep their content.
  EXPECT_EQ(set_entry_flags(b.path, &a, VISIBLE, &err), EntryChange::FAILED);
  EXPECT_NE(err.find("exists"), std::string::npos);
  EXPECT_EQ(read_file(b.sub("new") / "1.a.h"), "mine");
  EXPECT_EQ(read_file(b.sub("cur") / "1.a.h:2,S"), "other");
}

TEST(MaildirRead, MessageFileHeadersWithoutSeparator) {
  TempDir dir("vekmaildir");
  const fs::path p = dir / "m";
  write_file(p,
             "Return-Path: <bounce@x.org>\nSubject: Hello\n  there\nDate: Tue, 18 Jan 1994 "
             "13:05:09 +0000\nTo: me@y.org\n\n-----BEGIN PGP MESSAGE-----\nbody\n");
  std::FILE* in = std::fopen(p.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  MessageHeader h;
  ReaderSetup setup;
  std::string err;
  // The file holds no From_ line of its own, so the arrival line is passed in.
  ASSERT_EQ(scan_message_file(in, "From MAILER-DAEMON Tue Jan 18 12:34:56 1994", setup, &h, &err),
            0);
  std::fclose(in);
  // The Subject continuation is unfolded, with a single blank between the parts.
  EXPECT_EQ(h.subject, "Hello there");
  EXPECT_EQ(h.from, "bounce@x.org");  // no From: header: the return path
  EXPECT_EQ(h.to, "me@y.org");
  EXPECT_EQ(h.day, "18");
  EXPECT_EQ(h.year, "94");
  EXPECT_EQ(h.content, CONTENT_PGP);
  // There are eight lines: Return-Path, the two Subject lines, Date, To, the blank line, the PGP
  // line and the body. The passed-in From_ line is not counted.
  EXPECT_EQ(h.lines, 8);

  write_file(p, "From: Ann <ann@x.org>\nReturn-Path: <b@x.org>\n\nx\n");
  in = std::fopen(p.c_str(), "rb");
  ASSERT_EQ(scan_message_file(in, "From MAILER-DAEMON Tue Jan 18 12:34:56 1994", setup, &h, &err),
            0);
  std::fclose(in);
  // When both are present, the From header wins over the return path.
  EXPECT_EQ(h.from, "Ann");
  // Without a Message-ID header the id is the placeholder.
  EXPECT_EQ(h.messageid, "<no.id>");
  EXPECT_EQ(h.month, "Jan");  // the arrival date stands in for a missing Date:
}

}  // namespace
}  // namespace vek
