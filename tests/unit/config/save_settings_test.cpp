/*
 * Checks that settings_text and save_settings write a settings file that reads back into the same
 * RcOptions. read_text and defaults follow the start-up order: set_default_settings, then each
 * line through read_settings_line, then finish_folder_settings. Round trips compare every field by
 * name and require a second save to give the same bytes. Other tests pin exact lines, the header,
 * comments taken from an info text, the fixed key order and list wrapping. On disk they check mode
 * 0600, a backup made only when none exists, and an old file left as it was when writing fails.
 */
#include "config/save_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "tests/support/temp_dir.h"

namespace vek {
namespace {

// Fixed names, so paths expanded from '~' give the same results on every run and can be compared.
Names test_names() {
  Names n;
  n.home = "/home/joe";
  n.user = "joe";
  n.install_dir = "/opt/vek";
  return n;
}

// The settings as start-up leaves them when the file says nothing.
RcOptions defaults(const Names& n) {
  // Same order as read_text, with an empty reader in place of lines, so a round trip starts "want"
  // and "got" from one state.
  RcOptions o;
  set_default_settings(o, n);
  finish_folder_settings(o, n, SettingsReader{});
  // The environment's shell and pager are kept unexpanded until a file
  // gives them; what a file gives is expanded (slashes become '\\').
  o.shell.expanded = expand_config_path(n, o.shell.written);
  // Without these two lines a default shell or pager would differ from the same value once it had
  // been written and read back.
  o.pager.expanded = expand_config_path(n, o.pager.written);
  return o;
}

// Reads a settings text the way start-up does; *messages gets every report.
RcOptions read_text(const Names& n, std::string_view text, std::string* messages) {
  RcOptions o;
  set_default_settings(o, n);
  SettingsReader r;
  while (!text.empty()) {
    // For a last line without '\n', end is npos: substr takes the rest and remove_prefix empties
    // the text. For "a\n\nb" the lines are "a", "" and "b". A final '\n' adds no empty line,
    // because the loop stops once the text is empty.
    std::size_t end = text.find('\n');
    (void)read_settings_line(o, n, r, text.substr(0, end), messages);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  // Runs once, after every line, so folder settings are completed whatever the order of the lines.
  finish_folder_settings(o, n, r);
  return o;
}

RcPath path(const Names& n, std::string_view written) {
  // Pairs the text as typed with its expansion, as reading a line of the file would store it.
  return RcPath{std::string(written), expand_config_path(n, written)};
}

// Every field, so a value the saver loses or changes shows by name.
void expect_same(const RcOptions& a, const RcOptions& b, std::string_view label) {
// #field turns the field name into text, so a failing comparison names the field and the case
// label.
#define SAME(field) EXPECT_EQ(a.field, b.field) << label << ": " #field
  SAME(maildir.written);
  SAME(maildir.expanded);
  SAME(tmpdir);
  SAME(shell.written);
  SAME(shell.expanded);
  SAME(sentmail.written);
  SAME(sentmail.expanded);
  SAME(calendar.written);
  SAME(calendar.expanded);
  SAME(print.written);
  SAME(print.expanded);
  SAME(pager.written);
  SAME(pager.expanded);
  SAME(localsignature.written);
  SAME(localsignature.expanded);
  SAME(remotesignature.written);
  SAME(remotesignature.expanded);
  SAME(receivedmail.written);
  SAME(receivedmail.expanded);
  SAME(editor);
  SAME(editor_in_use);
  SAME(fullname);
  SAME(prefix);
  SAME(attribution);
  SAME(printsep);
  SAME(messagesep);
  SAME(popserver);
  SAME(popcommand);
  SAME(smtpcommand);
  SAME(smtpserver);
  SAME(passwordcommand);
  SAME(tlstrustfile.written);
  SAME(tlstrustfile.expanded);
  SAME(tlsfingerprint);
  SAME(popkeep);
  SAME(privacycom1);
  SAME(privacycmd1);
  SAME(privacycom2);
  SAME(privacycmd2);
  SAME(privacycom3);
  SAME(privacycmd3);
  SAME(sortby);
  SAME(escape);
  SAME(bounceback);
  SAME(userlevel);
  SAME(timeout);
  SAME(poptime);
  SAME(privacymode);
  SAME(weedout);
  SAME(alternatives);
  SAME(alwayskeep);
  SAME(alwaysstore);
  SAME(alwaysdelete);
  SAME(ask);
  SAME(keepempty);
  SAME(askcc);
  SAME(askmime);
  SAME(autocopy);
  SAME(copy);
  SAME(forcename);
  SAME(savename);
  SAME(noheader);
  SAME(names);
  SAME(sigdashes);
  SAME(weed);
  SAME(titles);
  SAME(promptafter);
  SAME(resolve);
  SAME(pointnew);
  SAME(movepage);
  SAME(keypad);
  SAME(warnings);
  SAME(monochrome);
  SAME(softkeys);
  SAME(arrow);
  SAME(forms);
  SAME(menu);
  SAME(pager_clear_screen);
#undef SAME
}

// One round-trip case: a label for failures and a change applied to fresh defaults before saving.
struct RoundTrip {
  std::string_view label;
  std::function<void(RcOptions&, const Names&)> change;
};

TEST(SaveSettings, EveryKeyReadsBackTheSame) {
  // Each case changes a few fields so that one kind of value is written and read back in
  // isolation.
  const RoundTrip CASES[] = {
      {"defaults", [](RcOptions&, const Names&) {}},
      {"paths and commands",
       [](RcOptions& o, const Names& n) {
         o.maildir = path(n, "~/Mail");
         // tmpdir is stored already expanded with a trailing backslash, as reading "tmpdir =
         // /var/tmp" gives "\var\tmp\".
         o.tmpdir = expand_config_path(n, "/var/tmp/joe") + "\\";
         o.shell = path(n, "/bin/bash -c");
         o.sentmail = path(n, "/home/joe/Mail/outbox");
         o.calendar = path(n, "~/calendar");
         o.print = path(n, "lpr -P office %s");
         o.pager = path(n, "builtin");
         o.localsignature = path(n, "~/.sig");
         o.remotesignature = path(n, "$E/sig.remote");
         o.receivedmail = path(n, "/home/joe/Mail/read");
         // Reading an editor line sets both fields, so both must hold the same text to read back
         // equal.
         o.editor = o.editor_in_use = "vim -c 'set tw=72'";
       }},
      {"texts with every printable character",
       [](RcOptions& o, const Names&) {
         // Quotes, '#', '=', a backslash and braces in a text value must all survive being written
         // and read.
         o.fullname = "Joe \"Q\" O'Brien, #1 = \\ {}";
         o.attribution = "On %d, %s wrote:";
         o.popserver = "pop.example.org";
         o.popcommand = "pop3 -h %h -u %u";
         o.smtpcommand = "postout -g %h -f %r %m";
         o.escape = '#';
         // Trailing blanks in a prefix are written as '_' and turned back into blanks when read.
         o.prefix = "|  ";
       }},
      {"eight-bit text",
       [](RcOptions& o, const Names&) {
         // Bytes above 127, including sequences that are not valid UTF-8, must pass through
         // unchanged.
         o.fullname = "Jos\xc3\xa9 M\xfcller \xff";
         o.attribution = "\xe2\x80\x9cquoted\xe2\x80\x9d";
         o.messagesep = "\xa0\xff\x80";
       }},
      {"the server, password and TLS settings",
       [](RcOptions& o, const Names& n) {
         o.smtpserver = "smtps://joe@mail.example.org:465";
         o.passwordcommand = "pass show mail/example | head -1";
         o.tlstrustfile = path(n, "~/ca.pem");
         o.tlsfingerprint = "sha256:AB:CD:01";
         // A nonzero popkeep must be written and read back as the same integer.
         o.popkeep = 1;
       }},
      {"large and negative integers",
       [](RcOptions& o, const Names&) {
         // The largest 32-bit int, which must be written in full with no truncation.
         o.timeout = 2147483647;
         o.poptime = 100000;
         o.userlevel = 70000;
         // A negative privacymode must keep its sign through the file.
         o.privacymode = -3;
         // 35 is the largest bounceback the reader accepts; 36 is refused with a warning.
         o.bounceback = 35;
       }},
      {"separators with every kind of escape",
       [](RcOptions& o, const Names&) {
         // The explicit length 10 covers the ten escape-worthy characters. A NUL byte followed by
         // the digit '9' is then appended, so the escape written for the NUL must not take in the
         // digit when it is read back.
         o.printsep = std::string("\f\n\r\t \\ A\x01\x7f", 10) + std::string(1, '\0') + "9";
         o.messagesep = "\n--\n";
       }},
      {"sort orders", [](RcOptions& o, const Names&) { o.sortby = -SORT_RECEIVED; }},
      {"mailbox order", [](RcOptions& o, const Names&) { o.sortby = SORT_MAILBOX; }},
      {"every yes/no the other way",
       [](RcOptions& o, const Names&) {
         // Flips each listed yes/no from its default value.
         for (int* v :
              {&o.alwayskeep,  &o.alwaysstore, &o.alwaysdelete, &o.ask,       &o.keepempty,
               &o.askcc,       &o.autocopy,    &o.copy,         &o.forcename, &o.savename,
               &o.noheader,    &o.names,       &o.sigdashes,    &o.weed,      &o.titles,
               &o.promptafter, &o.resolve,     &o.pointnew,     &o.movepage,  &o.monochrome,
               &o.warnings})
           *v = !*v;
         // Reading "softkeys = on" also sets keypad, so both are set here for the values to read
         // back equal.
         o.keypad = o.softkeys = 1;
         o.arrow = 1;
         // 2 is the value that reading "forms = yes" gives; arrow 1 and menu 0 are likewise values
         // a read can produce.
         o.forms = 2;
         o.menu = 0;
       }},
      {"privacy texts",
       [](RcOptions& o, const Names&) {
         // Privacy texts hold blanks, which the file writes as '_'. Two blanks in a row must come
         // back as two.
         o.privacycom1 = "GPG CLEAR SIGNED";
         o.privacycmd1 = "gpg --clearsign -o %o %i";
         o.privacycmd3 = "pgp  two  blanks";
       }},
      {"lists, wrapped",
       [](RcOptions& o, const Names&) {
         // Forty entries are enough to force the weedout list onto several wrapped lines.
         for (int i = 0; i < 40; ++i) o.weedout.push_back("X-Header-" + std::to_string(i) + ":");
         o.weedout.push_back("Return Path:");  // typed as Return_Path:
         // Thirty addresses are enough to force the alternatives list to wrap as well.
         for (int i = 0; i < 30; ++i)
           o.alternatives.push_back("joe" + std::to_string(i) + "@host" + std::to_string(i) +
                                    ".example.org");
       }},
  };
  const Names n = test_names();
  for (const auto& c : CASES) {
    // Fresh defaults for each case, so one case's change cannot leak into the next.
    RcOptions want = defaults(n);
    c.change(want, n);
    // The reader derives this flag from the pager text (set when it is "builtin+"), so "want" must
    // agree before the two are compared.
    want.pager_clear_screen = want.pager.written == "builtin+";
    // No info comments are passed, so the file holds only the header and the key lines.
    const std::string text = settings_text(want, "IBM-PC v2.1 PL63", {});
    std::string messages;
    RcOptions got = read_text(n, text, &messages);
    // Any message means some written line was not understood when read back.
    EXPECT_EQ(messages, "") << c.label;
    expect_same(want, got, c.label);
    // Saving what was read writes the same file again.
    EXPECT_EQ(settings_text(got, "IBM-PC v2.1 PL63", {}), text) << c.label;
  }
}

// A scrambled password is a password in the clear: one that was read is
// kept for the run but never written back.
TEST(SaveSettings, PopSignatureIsReadButNeverWritten) {
  const Names n = test_names();
  std::string messages;
  // The value holds '=', '#', a backslash and a quote, and must be kept exactly as written after
  // the key.
  RcOptions o = read_text(n, "popsignature = =#a\\\"b\npopserver = pop.example.org\n", &messages);
  EXPECT_EQ(o.popsignature, "=#a\\\"b");
  const std::string text = settings_text(o, "v", {});
  // The key is absent from the saved text, while other keys in the same input are still written.
  EXPECT_EQ(text.find("popsignature"), std::string::npos);
  EXPECT_NE(text.find("popserver = pop.example.org\n"), std::string::npos);
}

// Checks the exact text written for single values. Each expected line is wrapped in '\n' and
// "\n\n" because every key line stands alone, followed by an empty line.
TEST(SaveSettings, ExactLines) {
  const Names n = test_names();
  struct Case {
    std::string_view label;
    std::function<void(RcOptions&)> change;
    // A whole line between '\n' and a blank line, so a match cannot be part of a longer line.
    std::string_view line;  // must appear in the file
  };
  // Examples: "> " becomes ">_"; "\f\n" becomes "\014\n" (octal for the form feed, \n for the
  // newline); byte 0xE9 becomes "\351". arrow 2 is written as ON. An unknown sort code 9 gets a
  // marker text. -SORT_SENDER becomes Reverse-From. A weed entry's blank becomes '_' in quotes,
  // followed by a tab and the end marker. Each alternative is followed by two blanks.
  const Case CASES[] = {
      {"prefix blanks", [](RcOptions& o) { o.prefix = "> "; }, "\nprefix = >_\n\n"},
      {"form feed and newline", [](RcOptions& o) { o.messagesep = "\f\n"; },
       "\nmessagesep = \\014\\n\n\n"},
      {"eight bits kept", [](RcOptions& o) { o.printsep = "\xe9"; }, "\nprintsep = \\351\n\n"},
      {"absent separator", [](RcOptions&) {}, "\nprintsep = \n\n"},
      {"arrow turned on twice", [](RcOptions& o) { o.arrow = 2; }, "\narrow = ON\n\n"},
      {"forms", [](RcOptions& o) { o.forms = 2; }, "\nforms = ON\n\n"},
      {"timeout in full", [](RcOptions& o) { o.timeout = 70000; }, "\ntimeout = 70000\n\n"},
      {"unknown sort", [](RcOptions& o) { o.sortby = 9; },
       "\nsortby = *UNKNOWN-SORT-PARAMETER*\n\n"},
      {"reverse sort", [](RcOptions& o) { o.sortby = -SORT_SENDER; },
       "\nsortby = Reverse-From\n\n"},
      {"privacy blanks", [](RcOptions& o) { o.privacycom2 = "A B"; }, "\nprivacycom2 = A_B\n\n"},
      {"weed entry with a blank", [](RcOptions& o) { o.weedout.push_back("Return Path:"); },
       "\nweedout = \"Return_Path:\" \t\"*end-of-user-headers*\"\n\n"},
      {"no user weeds", [](RcOptions&) {}, "\nweedout = \t\"*end-of-user-headers*\"\n\n"},
      {"alternatives",
       [](RcOptions& o) {
         o.alternatives = {"a@b", "c@d"};
       },
       "\nalternatives = a@b  c@d  \n\n"},
  };
  for (const auto& c : CASES) {
    // Each case starts from defaults, so only its one change differs from a plain save.
    RcOptions o = defaults(n);
    c.change(o);
    const std::string text = settings_text(o, "V", {});
    // On failure the whole text is printed, to show what was written instead.
    EXPECT_NE(text.find(c.line), std::string::npos) << c.label << "\n" << text;
  }
}

TEST(SaveSettings, HeaderCommentsAndOrder) {
  const Names n = test_names();
  RcOptions o = defaults(n);
  o.fullname = "Joe";
  // CRLF endings are accepted and the '\r' is dropped. A line that is neither a key nor a comment
  // ends a block, so "# lost" is dropped. An indented " timeout" and an unknown key do not attach
  // comments. Of a repeated key, only the last block is kept.
  InfoComments comments = read_info_comments(
      "editor\r\n# the editor\r\n#  more\r\nnot a comment\n# lost\n"
      "alternatives\n# other addresses\n timeout\n# indented key lines are not keys\n"
      "nosuchkey\n# ignored\nweedout\n# first\nweedout\n# second\n");
  std::string text = settings_text(o, "IBM-PC v2.1 PL63", comments);
  // The header names the version and, when fullname is set, "for" and the full name; the first key
  // line follows it.
  EXPECT_TRUE(
      text.starts_with("#\n# .vek/vekrc - options file for the VEK mail system\n#\n"
                       "# Saved automatically by VEK IBM-PC v2.1 PL63 for Joe\n#\n\n"
                       "# For yes/no settings with ?, ON means yes, OFF means no\n\ncalendar = "))
      << text;
  // A key's comments go right above it, after a blank line, and their inner blanks are kept as
  // read.
  EXPECT_NE(text.find("\n\n# the editor\n#  more\neditor = "), std::string::npos) << text;
  EXPECT_EQ(text.find("lost"), std::string::npos);
  EXPECT_EQ(text.find("ignored"), std::string::npos);
  EXPECT_EQ(text.find("indented"), std::string::npos);
  // Only the last comment block of a repeated key is written.
  EXPECT_NE(text.find("# second\nweedout = "), std::string::npos);
  EXPECT_EQ(text.find("# first"), std::string::npos);
  // Without alternatives neither the line nor its comments are written.
  EXPECT_EQ(text.find("other addresses"), std::string::npos);
  EXPECT_EQ(text.find("alternatives"), std::string::npos);

  // With no full name, the " for ..." part of the header is left out.
  o.fullname.clear();
  text = settings_text(o, "IBM-PC v2.1 PL63", {});
  EXPECT_NE(text.find("# Saved automatically by VEK IBM-PC v2.1 PL63\n#\n# For"),
            std::string::npos);

  // The keys in their fixed order.
  std::vector<std::string> keys;
  // Collects the first word of each line that is neither empty nor a '#' comment, giving the keys
  // in file order.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    keys.push_back(line.substr(0, line.find(' ')));
  }
  // One key a line, as the file has them.
  // clang-format off
  const std::vector<std::string> ORDER = {"calendar",
                                          "editor",
                                          "escape",
                                          "fullname",
                                          "receivedmail",
                                          "maildir",
                                          "tmpdir",
                                          "pager",
                                          "prefix",
                                          "print",
                                          "sentmail",
                                          "shell",
                                          "localsignature",
                                          "remotesignature",
                                          "sigdashes",
                                          "sortby",
                                          "alwaysdelete",
                                          "alwaysstore",
                                          "alwayskeep",
                                          "arrow",
                                          "ask",
                                          "askcc",
                                          "askmime",
                                          "attribution",
                                          "autocopy",
                                          "bounceback",
                                          "copy",
                                          "forcename",
                                          "forms",
                                          "keepempty",
                                          "keypad",
                                          "menu",
                                          "movepage",
                                          "names",
                                          "noheader",
                                          "pointnew",
                                          "promptafter",
                                          "resolve",
                                          "savename",
                                          "softkeys",
                                          "poptime",
                                          "popserver",
                                          "popkeep",
                                          "popcommand",
                                          "smtpserver",
                                          "smtpcommand",
                                          "passwordcommand",
                                          "tlstrustfile",
                                          "tlsfingerprint",
                                          "monochrome",
                                          "privacymode",
                                          "privacycom1",
                                          "privacycmd1",
                                          "privacycom2",
                                          "privacycmd2",
                                          "privacycom3",
                                          "privacycmd3",
                                          "timeout",
                                          "titles",
                                          "userlevel",
                                          "warnings",
                                          "printsep",
                                          "messagesep",
                                          "weed",
                                          "weedout"};
  // clang-format on
  EXPECT_EQ(keys, ORDER);
}

// Twelve entries give one line of two, three lines of three and a last line of one. Each line ends
// with a blank before its break, and the end marker follows the last entry after a tab.
TEST(SaveSettings, ListsWrapBefore78Columns) {
  const Names n = test_names();
  RcOptions o = defaults(n);
  for (int i = 0; i < 12; ++i) o.weedout.push_back("X-Long-Header-Name:");  // 19 + 4 each
  const std::string text = settings_text(o, "V", {});
  // The weedout list is followed by an empty line, which marks the end of the block cut out here.
  const std::size_t at = text.find("weedout = ");
  const std::string block = text.substr(at, text.find("\n\n", at) - at);
  // 11 + 3 * 23 = 80 would pass 78: three entries on the first line would
  // not fit, so two go there; continuation lines start at 8 and hold three.
  EXPECT_EQ(block,
            "weedout = \"X-Long-Header-Name:\" \"X-Long-Header-Name:\" "
            "\n\t\"X-Long-Header-Name:\" \"X-Long-Header-Name:\" \"X-Long-Header-Name:\" "
            "\n\t\"X-Long-Header-Name:\" \"X-Long-Header-Name:\" \"X-Long-Header-Name:\" "
            "\n\t\"X-Long-Header-Name:\" \"X-Long-Header-Name:\" \"X-Long-Header-Name:\" "
            "\n\t\"X-Long-Header-Name:\" \t\"*end-of-user-headers*\"");
}

// The file on disk: mode, backup, and nothing touched on failure.
struct SaveFixture {
  // Files go in a directory made for the test, under the names set up in the constructor.
  test::TempDir dir{"savesettings"};
  SaveNames names;
  RcOptions o = defaults(test_names());
  // The info file, the backup and the settings file share one directory, so the tests can count
  // its entries.
  SaveFixture() {
    names.settings = (dir / "vek.rc").string();
    names.backup = (dir / "vekrc.old").string();
    names.info = (dir / "vekrc.inf").string();
    names.version = "IBM-PC v2.1 PL63";
  }
  // Returns the permission bits of a file in the test directory, or -1 when stat fails, for
  // example because the file does not exist.
  int mode(std::string_view name) const {
    struct stat st;
    return ::stat((dir / name).c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  }
};

TEST(SaveSettings, WritesPrivateFileAndKeepsTheFirstBackup) {
  SaveFixture f;
  // The info file supplies a comment for fullname, which the saved text must carry above that key.
  test::write_file(f.dir / "vekrc.inf", "fullname\n# who you are\n");
  test::write_file(f.dir / "vek.rc", "# my own file\nfullname = Old\n");
  ::chmod((f.dir / "vek.rc").c_str(), 0644);
  std::string err;
  f.o.fullname = "First";
  // 0 means success; on failure err holds the message, which is printed here.
  ASSERT_EQ(save_settings(f.o, f.names, &err), 0) << err;
  // The old file was 0644, yet both the new file and the backup come out 0600.
  EXPECT_EQ(f.mode("vek.rc"), 0600);
  EXPECT_EQ(f.mode("vekrc.old"), 0600);
  // The backup holds the user's file byte for byte.
  EXPECT_EQ(test::read_file(f.dir / "vekrc.old"), "# my own file\nfullname = Old\n");
  // The saved file equals settings_text given the info comments, so save_settings reads the info
  // file by its name.
  EXPECT_EQ(test::read_file(f.dir / "vek.rc"),
            settings_text(f.o, f.names.version, read_info_comments("fullname\n# who you are\n")));
  // A second save leaves the backup of the user's own file alone.
  f.o.fullname = "Second";
  // A backup already exists, so this save must not replace it with the file written by the first
  // save.
  ASSERT_EQ(save_settings(f.o, f.names, &err), 0) << err;
  EXPECT_EQ(test::read_file(f.dir / "vekrc.old"), "# my own file\nfullname = Old\n");
  EXPECT_NE(test::read_file(f.dir / "vek.rc").find("fullname = Second\n"), std::string::npos);
  // No temporary file is left behind.
  int files = 0;
  // Counts the settings file, the backup and the info file; a temporary file left behind would
  // make four.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(f.dir.path())) ++files;
  EXPECT_EQ(files, 3);
}

TEST(SaveSettings, NoOldFileNoBackup) {
  SaveFixture f;
  std::string err;
  // With no settings file to copy, no backup is created.
  ASSERT_EQ(save_settings(f.o, f.names, &err), 0) << err;
  EXPECT_FALSE(std::filesystem::exists(f.dir / "vekrc.old"));
  EXPECT_EQ(f.mode("vek.rc"), 0600);
}

TEST(SaveSettings, FailureLeavesTheOldFile) {
  SaveFixture f;
  test::write_file(f.dir / "vek.rc", "fullname = Old\n");
  // The new file cannot be made: its name is taken by a directory.
  std::filesystem::create_directory(f.names.settings + "." + std::to_string(::getpid()) + ".new");
  std::string err;
  // -1 on failure, with err set to a message ending in the errno name in brackets.
  EXPECT_EQ(save_settings(f.o, f.names, &err), -1);
  EXPECT_EQ(err, "Can't save configuration! Can't write to " + f.names.settings + " [EEXIST].");
  // The new file is made under a separate name first, so a failure leaves both the settings file
  // and the absence of a backup as they were.
  EXPECT_EQ(test::read_file(f.dir / "vek.rc"), "fullname = Old\n");
  EXPECT_FALSE(std::filesystem::exists(f.dir / "vekrc.old"));

  // The backup cannot be made: the settings file is not a plain file.
  SaveFixture g;
  // Making the settings name a directory makes the backup step fail with EISDIR.
  std::filesystem::create_directory(g.names.settings);
  EXPECT_EQ(save_settings(g.o, g.names, &err), -1);
  EXPECT_EQ(err, "Can't save configuration! Can't write to " + g.names.settings + " [EISDIR].");
  // The failed save leaves the directory in place.
  EXPECT_TRUE(std::filesystem::is_directory(g.names.settings));
}

}  // namespace
}  // namespace vek
