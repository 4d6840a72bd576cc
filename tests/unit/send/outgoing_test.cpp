/*
 * Tests the send path. header_block assembles the header in a fixed order, with the date, From and
 * field checks tested on their own. copy_message_across makes the outgoing and saved-copy bodies,
 * signature_file chooses a local or remote signature, user_header_lines expands a user's header
 * file, and append_outgoing_copy adds a sent copy to a folder. recipient_words, quoted_recipient,
 * expand_command_template and framed_error_file prepare the submission command and report its
 * errors.
 */
#include "send/outgoing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "platform/system.h"
#include "send/submit.h"
#include "tests/support/temp_dir.h"

namespace vek {
namespace {

// The time is fixed, but the Date line still depends on the time zone, so header tests strip it.
HeaderContext context() {
  HeaderContext c;
  c.fullname = "Joe Bloggs";
  c.login = "joe";
  c.full_host = "pc1.example.org";
  c.version = "IBM-PC v2.1 PL63";
  c.now = 631195200;
  return c;
}

// The block without its Date line (checked on its own).
std::string without_date(const std::string& block) {
  // Drops everything through the first newline, which is the whole Date line.
  EXPECT_TRUE(block.starts_with("Date: ")) << block;
  return block.substr(block.find('\n') + 1);
}

// The To list is folded, one address per tab-continued line. The order is From, To, Subject, Cc,
// an optional Bcc, then the remaining fields, the per-message user header before the context's
// headers, X-Mailer and a blank line.
TEST(HeaderBlock, LinesInOrderAndBccOnlyInTheCopy) {
  OutgoingHeaders h;
  h.to = "ann@x.test, bob@y.test (Bob B), cat@z.test";
  h.cc_typed = h.cc = "dan@x.test";
  h.bcc_typed = h.bcc = "eve@x.test";
  h.subject = "Hello";
  h.action = "Reply";
  h.priority = "urgent";
  h.expires = "Mon, 8 Jan 90";
  h.reply_to = "joe@home.test";
  h.in_reply_to = "<1@x>; from \"ann\"";
  h.user_header = "X-Note: hi";
  HeaderContext c = context();
  c.user_headers = "X-Plain: yes\n";
  const std::string fields =
      "From: Joe Bloggs <joe@pc1.example.org>\n"
      "To: ann@x.test,\n\tbob@y.test (Bob B),\n\tcat@z.test\n"
      "Subject: Hello\n"
      "Cc: dan@x.test\n";
  const std::string rest =
      "Action: Reply\nPriority: urgent\nExpires: Mon, 8 Jan 90\nReply-To: joe@home.test\n"
      "In-Reply-To: <1@x>; from \"ann\"\nX-Note: hi\nX-Plain: yes\n"
      "X-Mailer: VEK [version IBM-PC v2.1 PL63]\n\n";
  EXPECT_EQ(without_date(header_block(h, c, false)), fields + rest);
  EXPECT_EQ(without_date(header_block(h, c, true)), fields + "Bcc: eve@x.test\n" + rest);
}

// An empty subject is still written as "Subject: ". A form adds the mailform Content-Type, and an
// extended body drops both that type and the final blank line.
TEST(HeaderBlock, EmptySubjectFormAndExtendedBodies) {
  OutgoingHeaders h;
  h.to = "ann@x.test";
  h.bcc = "eve@x.test";  // typed list empty: not present
  HeaderContext c = context();
  c.form = true;
  EXPECT_EQ(without_date(header_block(h, c, true)),
            "From: Joe Bloggs <joe@pc1.example.org>\nTo: ann@x.test\nSubject: \n"
            "Content-Type: mailform\nX-Mailer: VEK [version IBM-PC v2.1 PL63]\n\n");
  c.extended = true;  // the body brings its own header end and type
  EXPECT_EQ(without_date(header_block(h, c, false)),
            "From: Joe Bloggs <joe@pc1.example.org>\nTo: ann@x.test\nSubject: \n"
            "X-Mailer: VEK [version IBM-PC v2.1 PL63]\n");
}

TEST(HeaderBlock, DateHasFourDigitYearAndNumericZone) {
  // TZ must be followed by tzset so the local-time conversion sees the new zone. In POSIX form
  // CET-1 is one hour east of UTC.
  platform::set_env("TZ", "CET-1");
  tzset();
  // 1990-01-01 08:05:09 UTC is 09:05:09 at +0100.
  EXPECT_EQ(date_header_value(631181109), "Mon, 1 Jan 1990 09:05:09 +0100 (CET)");
  platform::set_env("TZ", "UTC0");
  tzset();
  EXPECT_EQ(date_header_value(631181109), "Mon, 1 Jan 1990 08:05:09 +0000 (UTC)");
}

// A name holding a comma or quote is wrapped in quotes, with inner quotes escaped by a backslash.
// An empty name leaves the space before the address.
TEST(HeaderBlock, FullNamesWithSpecialsAreQuoted) {
  const std::pair<const char*, const char*> cases[] = {
      {"Joe Bloggs", "Joe Bloggs <j@h>"},
      {"Bloggs, Joe", "\"Bloggs, Joe\" <j@h>"},
      {"J. \"Bo\" B", "\"J. \\\"Bo\\\" B\" <j@h>"},
      {"", " <j@h>"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(from_header_value(name, "j", "h"), want);
}

TEST(HeaderBlock, FieldsWithLineEndsAreRefused) {
  OutgoingHeaders h;
  h.to = "ann@x.test";
  h.subject = "fine";
  std::string err;
  EXPECT_EQ(check_header_fields(h, &err), 0);
  // Each field is set through a member pointer. A newline in any of them would start a new header
  // line, so each one is refused with 1.
  for (auto field : {&OutgoingHeaders::subject, &OutgoingHeaders::to, &OutgoingHeaders::bcc,
                     &OutgoingHeaders::user_header}) {
    OutgoingHeaders bad = h;
    bad.*field = "x\nBcc: evil@x";
    EXPECT_EQ(check_header_fields(bad, &err), 1);
  }
  h.reply_to = "a\rb";
  EXPECT_EQ(check_header_fields(h, &err), 1);
  // A lone carriage return is refused too, and the error holds the header's name.
  EXPECT_EQ(err, "Reply-To");
}

// The body copy, both variants, from a composed text.
struct Copy {
  test::TempDir dir{"vekbody"};
  // Writes the body, copies it in the chosen variant and returns what was written. The copy's
  // return value is handed back only when result is given.
  std::string run(const std::string& body, bool copy_variant, int* result = nullptr) {
    test::write_file(dir / "body", body);
    std::FILE* in = std::fopen((dir / "body").c_str(), "rb");
    std::FILE* out = std::fopen((dir / "out").c_str(), "wb");
    BodyCopy c;
    c.copy_variant = copy_variant;
    std::string err;
    int r = copy_message_across(in, out, c, &err);
    if (result) *result = r;
    std::fclose(in);
    std::fclose(out);
    return test::read_file(dir / "out");
  }
};

TEST(BodyCopy, OutgoingAndSentCopyRules) {
  struct Case {
    const char* body;
    const char* outgoing;
    const char* copy;
  };
  // In the outgoing variant, a lone "." gets a trailing blank, a control-A separator line is
  // dropped, and the no-save marker line is removed but the following lines are kept. In the saved
  // copy, From and control-A lines are prefixed with '>', everything from the marker on is left
  // out, and one blank line is added. Both variants end an unended last line and turn CRLF into
  // LF.
  const Case cases[] = {
      {"a\n.\n..\n", "a\n. \n..\n", "a\n.\n..\n\n"},
      {"From me\nx\n", "From me\nx\n", ">From me\nx\n\n"},
      {"\x01\x01\nx\n", "x\n", ">\x01\x01\nx\n\n"},
      {"keep\n[no save]\nsecret\n", "keep\nsecret\n", "keep\n\n"},
      {"keep\n[nosave] too\nsecret\n", "keep\nsecret\n", "keep\n\n"},
      {"[other] line\nend", "[other] line\nend\n", "[other] line\nend\n\n"},
      {"dos\r\nline\r\n", "dos\nline\n", "dos\nline\n\n"},
  };
  Copy c;
  for (const auto& k : cases) {
    EXPECT_EQ(c.run(k.body, false), k.outgoing) << k.body;
    EXPECT_EQ(c.run(k.body, true), k.copy) << k.body;
  }
}

// Lines between [encode] and [clear] are written scrambled, so the "." rule does not reach them,
// while the "." after [clear] still gets its blank. The counter ends at 1 after one refused and
// one granted key request.
TEST(BodyCopy, EncipheredLinesAreLeftAloneAndNeedAKey) {
  Copy c;
  int r = 0;
  c.run("[encode]\nFrom x\n[clear]\n", false, &r);
  EXPECT_EQ(r, BODY_OK);  // no scrambler: written as they are
  test::write_file(c.dir / "body", "[encode]\n.\n[clear]\n.\n");
  std::FILE* in = std::fopen((c.dir / "body").c_str(), "rb");
  std::FILE* out = std::fopen((c.dir / "out").c_str(), "wb");
  Scrambler sc;
  int counter = 0;
  BodyCopy b;
  b.scrambler = &sc;
  b.key_counter = &counter;
  b.ask_key = [](Scrambler&) { return false; };  // batch: no key to be had
  std::string err;
  EXPECT_EQ(copy_message_across(in, out, b, &err), BODY_NO_KEY);
  std::rewind(in);
  b.ask_key = [](Scrambler& s) {
    set_key(s, "secret");
    return true;
  };
  EXPECT_EQ(copy_message_across(in, out, b, &err), BODY_OK);
  std::fclose(in);
  std::fclose(out);
  std::string got = test::read_file(c.dir / "out");
  EXPECT_EQ(counter, 1);
  EXPECT_TRUE(got.starts_with("[encode]\n"));
  EXPECT_NE(got.substr(9, 2), ". ");  // the "." rule does not touch it
  EXPECT_TRUE(got.ends_with("[clear]\n. \n"));
}

// L only when every To and Cc address has no domain or exactly the local host as its domain. A
// longer name ending in other text, a bang path or any remote Cc gives R, and an empty file name
// for the chosen case gives an empty result.
TEST(Signature, LocalOrRemote) {
  struct Case {
    const char* to;
    const char* cc;
    const char* want;
  };
  const Case cases[] = {
      {"ann", "", "L"},
      {"ann@pc1.test", "", "L"},
      {"ann@pc1.test, bob@pc1.test", "", "L"},
      {"ann@pc1.test.evil", "", "R"},
      {"ann@other.test", "", "R"},
      {"ann", "bob@other.test", "R"},
      {"host!ann", "", "R"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(signature_file(c.to, c.cc, "pc1.test", "L", "R"), c.want) << c.to;
  EXPECT_EQ(signature_file("ann@other.test", "", "pc1.test", "L", ""), "");
  EXPECT_EQ(signature_file("ann", "", "pc1.test", "", ""), "");
}

// Plain lines are copied, and a blank line is skipped with a warning. A backquoted command runs
// with its output sent to the scratch file: 30 characters stay on the header line, 70 move to a
// tab-continued line, and several output lines each become a continuation, with CR removed. Empty
// output leaves an empty value, and the "fail" command, whose runner writes nothing, is dropped
// with a note.
TEST(UserHeaders, PlainCommandAndContinuationLines) {
  test::TempDir dir{"vekuh"};
  test::write_file(dir / "vekheade",
                   "X-Plain: yes\n"
                   "\n"
                   "X-Short: `one`\n"
                   "X-Long-One: `long`\n"
                   "X-Three: `three`\n"
                   "X-Empty: `none`\n"
                   "X-Failed: `fail`\n");
  auto out = dir / "pr1";
  std::vector<std::string> ran;
  CommandRunner run = [&](const std::string& cmd) {
    ran.push_back(cmd);
    std::string name = cmd.substr(0, cmd.find(' '));
    if (name == "one") test::write_file(out, std::string(30, 'a') + "\n");
    if (name == "long") test::write_file(out, std::string(70, 'b') + "\r\n");
    if (name == "three") test::write_file(out, "1\n\n2\r\n3\nBcc: x\n");
    if (name == "none") test::write_file(out, "");
    return 0;
  };
  std::vector<std::string> notes;
  std::string got = user_header_lines((dir / "vekheade").string(), out.string(), run, &notes);
  EXPECT_EQ(got,
            "X-Plain: yes\n"
            "X-Short: " +
                std::string(30, 'a') +
                "\n"
                "X-Long-One: \n\t" +
                std::string(70, 'b') +
                "\n"
                "X-Three: 1\n\t2\n\t3\n\tBcc: x\n"
                "X-Empty: \n");
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], "Warning: blank line in " + (dir / "vekheade").string() + " ignored!");
  EXPECT_EQ(notes[1], "Backquoted command \"fail\" in vekheaders failed.");
  EXPECT_EQ(ran[0], "one > " + out.string());
  // A missing header file gives an empty result.
  EXPECT_EQ(user_header_lines((dir / "missing").string(), out.string(), run, &notes), "");
}

// Each entry gets a "From mailer-daemon" separator and its body's From lines are escaped. A body
// file that cannot be read returns 1, and a folder path that is a directory returns -1.
TEST(SentCopy, AppendsAnEntryAFolderReaderSplitsRight) {
  test::TempDir dir{"veksent"};
  auto body = dir / "tmpmail";
  test::write_file(body, "From here\nbody\n");
  BodyCopy c;
  c.copy_variant = true;
  std::string err;
  auto folder = (dir / "sent").string();
  ASSERT_EQ(append_outgoing_copy(folder, "Subject: a\n\n", body.string(), c, 0, &err), 0) << err;
  std::string once = test::read_file(folder);
  EXPECT_TRUE(once.starts_with("From mailer-daemon ")) << once;
  EXPECT_TRUE(once.ends_with("\nSubject: a\n\n>From here\nbody\n\n")) << once;
  // A folder whose last line lacks its end gets one before the separator.
  test::write_file(folder, "From x Mon Jan  1 00:00:00 1990\nSubject: old\n\nno end");
  ASSERT_EQ(append_outgoing_copy(folder, "Subject: b\n\n", body.string(), c, 0, &err), 0);
  EXPECT_NE(test::read_file(folder).find("no end\nFrom mailer-daemon "), std::string::npos);
  // Control-A folders get control-A separators.
  test::write_file(folder, "\x01\x01\nSubject: old\n\n\x01\x01\n");
  ASSERT_EQ(append_outgoing_copy(folder, "Subject: c\n\n", body.string(), c, 0, &err), 0);
  EXPECT_TRUE(
      test::read_file(folder).ends_with("\x01\x01\nSubject: c\n\n>From here\nbody\n\n"
                                        "\x01\x01\n"));
  EXPECT_EQ(append_outgoing_copy(folder, "", (dir / "none").string(), c, 0, &err), 1);
  EXPECT_EQ(append_outgoing_copy(dir.str(), "", body.string(), c, 0, &err), -1);
}

// Addresses are split at commas and blanks, and comments in parentheses are dropped. A bang prefix
// naming the local host in short or full form is stripped, but a different host such as xpc1 is
// not, and a quoted local part stays whole.
TEST(Submission, RecipientWords) {
  struct Case {
    const char* to;
    const char* cc;
    const char* bcc;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"ann", "", "bob", {"ann", "bob"}},
      {"ann@x.test (Ann A), bob@y.test", "cat", "", {"ann@x.test", "bob@y.test", "cat"}},
      {"pc1!joe, pc1.example.org!sue, xpc1!kim", "", "", {"joe", "sue", "xpc1!kim"}},
      {"\"Jo Smith\"@y.test", "", "", {"\"Jo Smith\"@y.test"}},
      {"a\tb", "", "", {"a", "b"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(recipient_words(c.to, c.cc, c.bcc, "pc1", "pc1.example.org"), c.want) << c.to;
  // A plain address is wrapped in double quotes with backslashes doubled, and an address that
  // already holds quotes is left as it is.
  EXPECT_EQ(quoted_recipient("ann"), "\"ann\"");
  EXPECT_EQ(quoted_recipient("a\\b"), "\"a\\\\b\"");
  EXPECT_EQ(quoted_recipient("\"Jo Smith\"@y.test"), "\"Jo Smith\"@y.test");
}

// The default template expands to the postout program with the file, host, user at domain, and the
// recipient list file after -'. The list is written one quoted recipient per line.
TEST(Submission, TemplateValuesAreQuotedAndTheListWritten) {
  test::TempDir dir{"veksubmit"};
  std::vector<std::string> list = {"\"ann\"", "\"bob\""};
  TemplateValues v;
  v.bin_dir = "/opt/vek/bin";
  v.file = dir.str() + "/deadmail";
  v.user = "joe";
  v.host = "mailhub";
  v.domain = "pc1.example.org";
  v.list = &list;
  v.list_file = dir.str() + "/recipts.$$$";
  std::string out, err;
  ASSERT_EQ(expand_command_template(DEFAULT_SUBMIT_TEMPLATE, v, &out, &err), 0) << err;
  EXPECT_EQ(out, "/opt/vek/bin/postout " + dir.str() + "/deadmail mailhub joe@pc1.example.org -'" +
                     dir.str() + "/recipts.$$$'");
  EXPECT_EQ(test::read_file(v.list_file), "\"ann\"\n\"bob\"\n");

  // "%%" gives "%", and an unknown escape or a trailing "%" stays as typed. %p with no value gives
  // "(NULL)".
  const std::pair<const char*, const char*> cases[] = {
      {"%%", "%"}, {"%x", "%x"}, {"%p", "(NULL)"}, {"end%", "end%"}, {"%u@%h", "joe@mailhub"}};
  for (const auto& [tmpl, want] : cases) {
    ASSERT_EQ(expand_command_template(tmpl, v, &out, &err), 0);
    EXPECT_EQ(out, want) << tmpl;
  }
  // The program's path is made whole in host form first, then quoted: a
  // quote in the package's directory never turns into shell syntax.
  v.bin_dir = "/t/a'b \"c\" $(touch x) `y`/bin";
  ASSERT_EQ(expand_command_template("%b\\pop3 -u%u", v, &out, &err), 0);
  EXPECT_EQ(out, "'/t/a'\\''b \"c\" $(touch x) `y`/bin/pop3' -ujoe");
  // Values go in single quotes, so blanks, semicolons and $( ) stay inside one word.
  v.user = "joe; rm -rf /";
  v.host = "$(evil)";
  ASSERT_EQ(expand_command_template("%u %h", v, &out, &err), 0);
  EXPECT_EQ(out, "'joe; rm -rf /' '$(evil)'");
  // A list file that cannot be created makes the expansion fail with -1 and an error message.
  v.list_file = dir.str() + "/no/such/dir/recipts";
  EXPECT_EQ(expand_command_template("x -%T", v, &out, &err), -1);
  EXPECT_FALSE(err.empty());
}

// The settings' options for the package's network programs go right after
// the program's name, quoted; any other program gets none.
TEST(Submission, ProgramOptionsFollowOurProgramsOnly) {
  // The options come right after the program's name, and the one holding a blank is single-quoted.
  // They are added for the package's postout and pop3 and for postout-spool, but not for sendmail
  // or postoutx.
  TemplateValues v;
  v.bin_dir = "/opt/vek/bin";
  v.host = "smtps://joe@mail.example.org";
  v.program_options = {"-p-", "--trust-file", "/home/joe/my ca.pem"};
  const std::pair<const char*, std::string> cases[] = {
      {"%b\\postout %h",
       "/opt/vek/bin/postout -p- --trust-file '/home/joe/my ca.pem' "
       "smtps://joe@mail.example.org"},
      {"%b/pop3 -ujoe %h",
       "/opt/vek/bin/pop3 -p- --trust-file '/home/joe/my ca.pem' -ujoe "
       "smtps://joe@mail.example.org"},
      {"postout-spool", "postout-spool -p- --trust-file '/home/joe/my ca.pem'"},
      {"/usr/sbin/sendmail -t %h", "/usr/sbin/sendmail -t smtps://joe@mail.example.org"},
      {"postoutx %h", "postoutx smtps://joe@mail.example.org"},
  };
  std::string out, err;
  for (const auto& [tmpl, want] : cases) {
    ASSERT_EQ(expand_command_template(tmpl, v, &out, &err), 0);
    EXPECT_EQ(out, want) << tmpl;
  }
}

// CR is removed and a 100-character line is cut into 79 and 21, each on its own line after the
// heading. A missing file gives false.
TEST(Submission, ErrorFileIsFramedInPieces) {
  test::TempDir dir{"vekerr"};
  auto path = dir / "postout.err";
  test::write_file(path, "Postout: failure during transfer\r\n\n" + std::string(100, 'x') + "\n");
  std::string text;
  ASSERT_TRUE(framed_error_file(path.string(), "Head:\n", &text));
  EXPECT_EQ(text, "Head:\nPostout: failure during transfer\n\n" + std::string(79, 'x') + "\n" +
                      std::string(21, 'x') + "\n");
  EXPECT_FALSE(framed_error_file((dir / "none").string(), "Head:\n", &text));
}

}  // namespace
}  // namespace vek
