/*
 * Tests for the pop3 helper's mailbox side and its command line: From_ lines and envelope senders,
 * quoting of folder entries, appending to mbox files and Maildirs, argument parsing that hides the
 * password in argv, and the UIDL list of messages already fetched. Utc pins TZ so dates print
 * fixed, Mailbox adds a temporary directory and mailbox path, and parse builds a writable argv so
 * in-place changes can be read back. The UIDL tests pair a saved pending entry with the mailbox
 * state to decide whether the last append took place.
 */
#include "helpers/pop3/pop3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "folder/maildir.h"
#include "helpers/pop3/folder_append.h"
#include "helpers/pop3/uidl_store.h"
#include "platform/system.h"
#include "tests/support/temp_dir.h"

namespace vek {
namespace {

// 1994-01-18 12:34:56 UTC, a Tuesday.
constexpr std::int64_t T0 = 758896496;

class Utc : public ::testing::Test {
 protected:
  void SetUp() override {
    // With TZ at UTC, T0 prints as 12:34:56 on Tue Jan 18 1994 whatever zone the test host uses.
    platform::set_env("TZ", "UTC");
    std::time_t zero = 0;
    (void)std::localtime(&zero);  // makes the C library read TZ again
  }
};

TEST_F(Utc, FromLineHasSevenWords) {
  EXPECT_EQ(from_line("joe@x.org", T0), "From joe@x.org Tue Jan 18 12:34:56 1994");
  // Seventeen days before T0 is Sat Jan 1; the day is printed as "1", not zero-padded, so the line
  // still splits into seven words.
  EXPECT_EQ(from_line("a", T0 - 17 * 86400), "From a Sat Jan 1 12:34:56 1994");
}

TEST(EnvelopeSender, ReturnPathThenFrom) {
  struct Case {
    std::vector<std::string> lines;
    std::string_view want;
  };
  // Return-Path wins wherever it appears among the headers, and an empty <> gives MAILER-DAEMON.
  // From: is used otherwise, taking the address in angle brackets, dropping a trailing comment and
  // removing spaces ("a b@x" becomes "ab@x"). Lines after the blank line are body and never
  // searched, and no lines at all give MAILER-DAEMON.
  const Case cases[] = {
      {{"Return-Path: <bounce@x.org>", "From: Ann <ann@x.org>"}, "bounce@x.org"},
      {{"From: Ann <ann@x.org>", "return-path: <late@x.org>"}, "late@x.org"},
      {{"Return-Path: <>", "From: ann@x.org"}, "MAILER-DAEMON"},
      {{"From: ann@x.org (Ann)"}, "ann@x.org"},
      {{"From: \"A B\" <a b@x>"}, "ab@x"},
      {{"Subject: none", "", "From: body@x"}, "MAILER-DAEMON"},
      {{}, "MAILER-DAEMON"},
  };
  for (const auto& c : cases) EXPECT_EQ(envelope_sender(c.lines), c.want) << c.want;
}

TEST_F(Utc, FolderEntryQuotesSeparatorLines) {
  std::vector<std::string> lines = {"From: a@x", "", "From here", ">From kept", "\x01\x01", "end"};
  // The header "From: a@x" is untouched, but the body lines "From here" and ">From kept" each gain
  // a '>'. The \x01\x01 line is prefixed too, and the entry ends with an extra blank line.
  EXPECT_EQ(folder_entry(lines, T0, "\n"),
            "From a@x Tue Jan 18 12:34:56 1994\nFrom: a@x\n\n>From here\n>From kept\n>\x01\x01\n"
            "end\n\n");
}

class Mailbox : public Utc {
 protected:
  void SetUp() override {
    Utc::SetUp();
    box_ = (dir_ / "mbox").string();
  }
  std::string contents() { return test::read_file(box_); }
  test::TempDir dir_{"vek-pop3"};
  std::string box_;
};

TEST_F(Mailbox, LineEndsFollowTheMailbox) {
  struct Case {
    const char* before;  // nullptr: no mailbox yet
    std::string_view after;
  };
  // A new mailbox gets \n line ends, and an LF mailbox is appended to as it stands. A CRLF mailbox
  // whose last line lacks an end first gets "\r\n", then the whole entry is written with CRLF.
  const Case cases[] = {
      {nullptr, "From a@x Tue Jan 18 12:34:56 1994\nFrom: a@x\n\nhi\n\n"},
      {"From b Tue Jan 18 12:34:56 1994\n\nold\n",
       "From b Tue Jan 18 12:34:56 1994\n\nold\nFrom a@x Tue Jan 18 12:34:56 1994\nFrom: "
       "a@x\n\nhi\n\n"},
      {"From b Tue Jan 18 12:34:56 1994\r\n\r\nno end",
       "From b Tue Jan 18 12:34:56 1994\r\n\r\nno end\r\nFrom a@x Tue Jan 18 12:34:56 "
       "1994\r\nFrom: a@x\r\n\r\nhi\r\n\r\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(box_);
    if (c.before) test::write_file(box_, c.before);
    std::string err;
    ASSERT_EQ(append_to_mailbox(box_, {"From: a@x", "", "hi"}, T0, &err), 0) << err;
    EXPECT_EQ(contents(), c.after);
    // No box.lock file may be left beside the mailbox after the append.
    EXPECT_FALSE(std::filesystem::exists(box_ + ".lock"));
  }
}

// The message goes through a scratch file on its way in; what arrives in
// the mailbox is exactly its folder entry, and the scratch file leaves no
// name behind.
TEST_F(Mailbox, AppendedEntryIsTheFolderEntry) {
  // The lone '\r' inside "end\rx" must pass through as the folder entry has it, not be taken as a
  // line end.
  const std::vector<std::string> lines = {"Subject: s", "From: a@x", "", "From here",
                                          ">From kept", "\x01\x01",  "", "end\rx"};
  std::string err;
  ASSERT_EQ(append_to_mailbox(box_, lines, T0, &err), 0) << err;
  EXPECT_EQ(contents(), folder_entry(lines, T0, "\n"));
  std::size_t names = 0;
  // Counts every entry but the mailbox; the scratch file used on the way in must leave none.
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) names += e.path() != box_;
  EXPECT_EQ(names, 0u);
}

TEST_F(Mailbox, NewMailboxIsPrivate) {
  std::string err;
  // Only the new mailbox's group and other bits are checked: all must be clear.
  ASSERT_EQ(append_to_mailbox(box_, {"x"}, T0, &err), 0);
  auto perms = std::filesystem::status(box_).permissions();
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
}

TEST_F(Mailbox, UnwritableMailboxIsAnError) {
  std::string err;
  // The parent directories do not exist, so the append fails and says why.
  EXPECT_EQ(append_to_mailbox((dir_ / "no" / "such" / "box").string(), {"x"}, T0, &err), -1);
  EXPECT_FALSE(err.empty());
}

// Parses a command line built from `words` and returns what argv holds after.
std::vector<std::string> parse(std::vector<std::string> words, PopOptions* o, int* rc) {
  std::vector<std::vector<char>> store;
  std::vector<char*> argv;
  for (auto& w : words) {
    store.emplace_back(w.begin(), w.end());
    store.back().push_back('\0');
  }
  for (auto& s : store) argv.push_back(s.data());
  std::string err;
  *rc = parse_pop3_arguments(static_cast<int>(argv.size()), argv.data(), o, &err);
  std::vector<std::string> after;
  for (char* a : argv) after.emplace_back(a);
  return after;
}

TEST(Pop3Arguments, PasswordIsBlankedInArgv) {
  PopOptions o;
  int rc;
  auto after = parse({"pop3", "-ujoe", "-d", "-psecret", "/m/box", "pop.x"}, &o, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(o.user, "joe");
  EXPECT_EQ(o.password, "secret");
  EXPECT_TRUE(o.delete_after);
  EXPECT_EQ(o.mailbox, "/m/box");
  EXPECT_EQ(o.host, "pop.x");
  // The joined "-psecret" keeps its length: the six password characters become x, giving
  // "-pxxxxxx".
  EXPECT_EQ(after[3], "-pxxxxxx");

  PopOptions s;
  after = parse({"pop3", "-u", "joe", "-p", "hidden", "box", "host"}, &s, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(s.password, "hidden");
  EXPECT_FALSE(s.delete_after);
  // With "-p" as its own word, the next word "hidden" is overwritten whole; -d is absent, so
  // delete_after stays false.
  EXPECT_EQ(after[4], "xxxxxx");
}

TEST(Pop3Arguments, StandardInputFormAndUsageErrors) {
  PopOptions o;
  int rc;
  // "-p-" asks for the password on standard input, so none is stored.
  parse({"pop3", "-ujoe", "-p-", "box", "host"}, &o, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(o.password_from_stdin);
  EXPECT_TRUE(o.password.empty());

  // Refused in turn: no arguments, no host, no user, no password, an unknown option and an extra
  // word.
  const std::vector<std::vector<std::string>> bad = {
      {"pop3"},
      {"pop3", "-ujoe", "-px", "box"},
      {"pop3", "-px", "box", "host"},
      {"pop3", "-ujoe", "box", "host"},
      {"pop3", "-ujoe", "-px", "-z", "box", "host"},
      {"pop3", "-ujoe", "-px", "box", "host", "extra"},
  };
  for (const auto& words : bad) {
    PopOptions b;
    parse(words, &b, &rc);
    EXPECT_EQ(rc, -1) << words.size();
  }
}

TEST(Pop3Arguments, CommonOptionsBeforeTheOthers) {
  PopOptions o;
  int rc;
  const std::string pin = "sha256:" + std::string(64, 'a');
  // Long options come before the short ones, and "-p-" appears twice without complaint. The --auth
  // value is stored upper-case, and the host is kept as given, URL form included.
  parse(
      {"pop3", "-p-", "--trust-file", "/ca.pem", "--fingerprint=" + pin, "--auth", "scram-sha-256",
       "-k", "--uidl-dir", "/home/joe", "-ujoe", "-d", "-p-", "box", "pop3s://joe@h"},
      &o, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(o.trust_file, "/ca.pem");
  EXPECT_EQ(o.fingerprint, pin);
  EXPECT_EQ(o.auth, "SCRAM-SHA-256");
  EXPECT_TRUE(o.keep);
  EXPECT_EQ(o.uidl_dir, "/home/joe");
  EXPECT_EQ(o.host, "pop3s://joe@h");

  // A sha1 fingerprint, --trust-file with no value and an unknown long option are each refused.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"pop3", "--fingerprint", "sha1:00", "-ujoe", "-p-", "box", "h"},
           {"pop3", "--trust-file"},
           {"pop3", "--trusted=x", "-ujoe", "-p-", "box", "h"}}) {
    PopOptions b;
    parse(bad, &b, &rc);
    EXPECT_EQ(rc, -1) << bad[1];
  }
}

TEST_F(Mailbox, UidlListIsPrivateAndSettlesThePendingAppend) {
  const std::string path = uidl_file_name(dir_.str(), "joe", "pop.x:995");
  // The names for "pop.x:995" and "pop/x:995" must differ even though the host strings differ only
  // in that character.
  EXPECT_NE(path, uidl_file_name(dir_.str(), "joe", "pop/x:995"));  // same after '_'
  std::string err;
  UidlList list;
  list.seen = {"a1", "b2"};
  list.pending = "c3";
  // pending_size is the mailbox size recorded before the pending append, here 10 bytes.
  list.pending_size = 10;
  ASSERT_EQ(save_uidls(path, list, &err), 0) << err;
  EXPECT_EQ((std::filesystem::status(path).permissions() & std::filesystem::perms::all),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Mailbox no larger than before the append: it did not happen.
  test::write_file(box_, std::string(10, 'x'));
  UidlList got;
  ASSERT_EQ(load_uidls(path, box_, &got, &err), 0);
  EXPECT_EQ(got.seen, (std::set<std::string, std::less<>>{"a1", "b2"}));
  // Larger: it did.
  std::ofstream(box_, std::ios::binary | std::ios::app) << "more";
  ASSERT_EQ(load_uidls(path, box_, &got, &err), 0);
  EXPECT_EQ(got.seen, (std::set<std::string, std::less<>>{"a1", "b2", "c3"}));
  // No file yet is an empty list.
  ASSERT_EQ(load_uidls(path + "-none", box_, &got, &err), 0);
  EXPECT_TRUE(got.seen.empty());
  // A UID with a space, or one 71 characters long, is rejected.
  EXPECT_FALSE(valid_uidl("with space"));
  EXPECT_FALSE(valid_uidl(std::string(71, 'a')));
}

// A mailbox that is a Maildir gets each message as its own file in new/,
// unquoted and without a From_ line, and tmp/ is left empty.
TEST_F(Mailbox, MaildirMailboxGetsOneFileEach) {
  const std::string md = (dir_ / "Maildir").string();
  std::string err;
  ASSERT_EQ(make_maildir(md, &err), 0) << err;
  // The path with a trailing slash is taken as the same Maildir as without it.
  ASSERT_EQ(append_to_mailbox(md + "/", {"From: a@x", "", "From here", "end"}, T0, &err), 0) << err;
  ASSERT_EQ(append_to_mailbox(md, {"Subject: two", "", "x"}, T0, &err), 0) << err;
  std::vector<std::string> bodies;
  for (const auto& e : std::filesystem::directory_iterator(dir_ / "Maildir" / "new")) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    bodies.push_back(ss.str());
  }
  // Sorted because directory order is unspecified; each body keeps "From here" unquoted and has no
  // From_ line.
  std::sort(bodies.begin(), bodies.end());
  EXPECT_EQ(bodies,
            (std::vector<std::string>{"From: a@x\n\nFrom here\nend\n", "Subject: two\n\nx\n"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "Maildir" / "tmp"));

  // A message cut off while it arrives never reaches new/.
  {
    SpooledMessage m;
    // m is destroyed at the end of the block without append_message, so its partial file must
    // vanish from tmp/ and new/ keeps only the two earlier messages.
    ASSERT_EQ(start_message(&m, md, &err), 0);
    ASSERT_EQ(add_message_line(&m, "Subject: half", &err), 0);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "Maildir" / "tmp"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "Maildir" / "new"),
                          std::filesystem::directory_iterator()),
            2);
}

// The pending entry of a Maildir names the file: settled by its presence.
TEST_F(Mailbox, UidlPendingDeliveryIntoMaildir) {
  const std::string md = (dir_ / "Maildir").string();
  const std::string path = uidl_file_name(dir_.str(), "joe", "pop.x:995");
  std::string err;
  ASSERT_EQ(make_maildir(md, &err), 0) << err;
  SpooledMessage m;
  ASSERT_EQ(start_message(&m, md, &err), 0) << err;
  ASSERT_EQ(add_message_line(&m, "Subject: s", &err), 0);
  // The file name the message will get in new/, saved as pending_name so load_uidls can settle the
  // pending entry by looking for that file.
  const std::string name = fresh_unique_name();
  UidlList list;
  list.seen = {"a1"};
  list.pending = "c3";
  list.pending_name = name;
  ASSERT_EQ(save_uidls(path, list, &err), 0) << err;
  UidlList got;
  ASSERT_EQ(load_uidls(path, md, &got, &err), 0);
  // The file is not yet in new/, so c3 is not counted.
  EXPECT_EQ(got.seen, (std::set<std::string, std::less<>>{"a1"}));  // not delivered yet
  ASSERT_EQ(append_message(md, &m, T0, &err, name), 0) << err;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "Maildir" / "new" / name));
  ASSERT_EQ(load_uidls(path, md, &got, &err), 0);
  // Once the file exists in new/ under that name, the pending c3 joins seen.
  EXPECT_EQ(got.seen, (std::set<std::string, std::less<>>{"a1", "c3"}));
}

}  // namespace
}  // namespace vek
