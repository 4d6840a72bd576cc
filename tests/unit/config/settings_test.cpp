/*
 * Checks how read_settings_line reads settings lines one at a time into RcOptions: key forms,
 * synonyms, yes/no and sort names, separator escapes, integer limits, special rules, lists, paths
 * and folders. Reader keeps one SettingsReader across calls, so line numbers, error counts and
 * lists that continue over several lines carry from line to line. finish_folder_settings is called
 * only after the lines that the folder tests read. The last test reads the packaged defaults file
 * from the source tree.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace vek {
namespace {

// Reads the lines one after another into fresh defaults.
struct Reader {
  Names names;
  RcOptions o;
  SettingsReader r;
  std::string messages;
  std::vector<LineStatus> status;

  // Only home is set, and every path expansion in these tests starts from it.
  Reader() {
    names.home = "/home/joe/vek";
    set_default_settings(o, names);
  }
  // Records one status for each line and returns the Reader, so calls can be chained over one
  // state.
  Reader& read(std::initializer_list<std::string_view> lines) {
    for (auto line : lines) status.push_back(read_settings_line(o, names, r, line, &messages));
    return *this;
  }
};

// Returns the entries after WEED_DEFAULTS_END, that is, what the file added to the built-in list
// that ends with that marker.
std::vector<std::string> user_weeds(const RcOptions& o) {
  std::vector<std::string> out;
  bool after = false;
  for (const auto& w : o.weedout) {
    if (after) out.push_back(w);
    if (w == WEED_DEFAULTS_END) after = true;
  }
  return out;
}

TEST(Settings, KeyAndValueForms) {
  // The character after the key is skipped whatever it is.
  for (std::string_view line :
       {"Editor = vi", "editor vi", "editor: vi", "EDITOR=vi", "editor==vi", "mailedit\tvi  "}) {
    Reader t;
    t.read({line});
    EXPECT_EQ(t.o.editor, "vi") << line;
    EXPECT_EQ(t.o.editor_in_use, "vi") << line;
    EXPECT_EQ(t.status[0], LineStatus::TAKEN) << line;
  }
  Reader t;
  std::string before = t.o.editor;
  // An empty value, a '#' comment, a lone word and an empty line change nothing and report
  // nothing, yet each one still counts as a line.
  t.read({"editor =", "#editor = x", "e", ""});
  EXPECT_EQ(t.o.editor, before);
  EXPECT_EQ(t.messages, "");
  EXPECT_EQ(t.r.errors, 0);
  EXPECT_EQ(t.r.line_number, 4);
}

TEST(Settings, SynonymsAndPrecedence) {
  Reader t;
  // Each line uses another name for a setting; the checks below name the field that each one sets.
  t.read({"auto_cc = on", "page = less", "folders = /mail", "username = Joe B", "store = yes",
          "bounce = 3", "mailbox = =in", "savebyname = off", "hpkeypad = true"});
  EXPECT_EQ(t.o.copy, 1);
  EXPECT_EQ(t.o.pager.written, "less");
  EXPECT_EQ(t.o.movepage, 0);  // "page" is the pager, never movepage
  EXPECT_EQ(t.o.maildir.written, "/mail");
  // Slashes in an expanded path become backslashes.
  EXPECT_EQ(t.o.maildir.expanded, "\\mail");
  EXPECT_EQ(t.o.fullname, "Joe B");
  EXPECT_EQ(t.o.alwaysstore, 1);
  EXPECT_EQ(t.o.bounceback, 3);
  EXPECT_EQ(t.o.savename, 0);
  EXPECT_EQ(t.o.keypad, 1);
  // Records that a received-mail line was read.
  EXPECT_TRUE(t.r.received_read);
  Reader u;
  // The hyphen form of the key is read like the underscore form.
  u.read({"auto-cc = on"});
  EXPECT_EQ(u.o.copy, 1);
}

TEST(Settings, YesNoValues) {
  struct Case {
    std::string_view value;
    int want;
  };
  // A value counts as yes when it starts with "on", "yes" or "true" in any case, so "only" and
  // "yessir" count as yes. Anything else, including "1" and "y", is no.
  constexpr Case CASES[] = {{"on", 1},     {"ON", 1},  {"Yes", 1}, {"true", 1}, {"only", 1},
                            {"yessir", 1}, {"off", 0}, {"no", 0},  {"1", 0},    {"y", 0}};
  for (const auto& c : CASES) {
    Reader t;
    t.read({"ask = " + std::string(c.value)});
    EXPECT_EQ(t.o.ask, c.want) << c.value;
  }
}

TEST(Settings, SortNames) {
  struct Case {
    std::string_view value;
    int want;
  };
  // Codes 1 to 7 name the keys. A "rev-" or "reverse-" prefix negates the code, and case is
  // ignored.
  constexpr Case CASES[] = {
      {"sent", 1},
      {"Received", 2},
      {"recieved", 2},
      {"from", 3},
      {"sender", 3},
      {"size", 4},
      {"lines", 4},
      {"subject", 5},
      {"status", 6},
      {"mailbox", 7},
      {"folder", 7},
      {"Rev-Subject", -5},
      {"reverse-sent", -1},
      {"rev-from", -3},
      {"reverse-recieved", -2},
      {"rev-recxyz", -2},
      {"reverse-lines", -4},
      {"rev-folder", -7},
      {"reverse-status", -6},
  };
  for (const auto& c : CASES) {
    int order = 99;
    EXPECT_TRUE(parse_sort_name(c.value, &order)) << c.value;
    EXPECT_EQ(order, c.want) << c.value;
  }
  // A rejected name leaves the output untouched, so the caller keeps its old order.
  for (std::string_view bad : {"recd", "rev-", "date", "receivedx"}) {
    int order = 99;
    EXPECT_FALSE(parse_sort_name(bad, &order)) << bad;
    EXPECT_EQ(order, 99) << bad;
  }
  Reader t;
  t.read({"# comment", "sortby = subject", "sort = bogus"});
  EXPECT_EQ(t.o.sortby, 5);  // unchanged by the bad line
  EXPECT_EQ(t.messages, "I can't understand sort key bogus in line 3 in your \"vek.vek\" file\n");
  EXPECT_EQ(t.r.errors, 1);
}

TEST(Settings, Separators) {
  struct Case {
    std::string_view in, want;
  };
  // Examples: f, n, t and r escapes give control characters. Up to three octal digits are read, so
  // "\1012" gives 'A' and then '2'. A letter with no meaning gives itself, and a trailing lone
  // backslash is kept.
  const Case CASES[] = {
      {"\\f", "\f"},
      {"\\101", "A"},
      {"\\x", "x"},
      {"\\n--\\n", "\n--\n"},
      {"a\\tb\\r", "a\tb\r"},
      {"\\1012", "A2"},
      {"\\9", "\t"},
      {"\\18", "\x10"},
      {"\\\\", "\\"},
      {"end\\", "end\\"},
      {"\\0x", std::string_view("\0x", 2)},
  };
  for (const auto& c : CASES) EXPECT_EQ(unescape_separator(c.in), c.want) << c.in;
  Reader t;
  t.read({"printsep = \\f", "messagesep = \\014\\n"});
  EXPECT_EQ(t.o.printsep, "\f");
  EXPECT_EQ(t.o.messagesep, "\f\n");
}

TEST(Settings, IntegersAndLimits) {
  // Leading blanks, a sign and the leading digits are read. No digits gives 0, and a value past
  // the int range is capped at 2147483647.
  EXPECT_EQ(parse_integer("42abc"), 42);
  EXPECT_EQ(parse_integer("abc"), 0);
  EXPECT_EQ(parse_integer(" -7"), -7);
  EXPECT_EQ(parse_integer("99999999999999999999"), 2147483647);
  struct Case {
    std::string_view line;
    int bounceback, timeout;
    std::string_view message;
  };
  // A bounceback above 35 and a timeout below 10 (non-numbers read as 0) are set to 0 with a
  // warning, and each warning counts one error. The timeout stays 600 where no timeout line is
  // read.
  const Case CASES[] = {
      {"bounceback = 35", 35, 600, ""},
      {"bounceback = 36", 0, 600,
       "Warning: bounceback is set to greater than 35 (max-hops). Ignored.\n"},
      {"timeout = 10", 0, 10, ""},
      {"timeout = 5", 0, 0, "Warning: timeout is set to less than 10 seconds. Ignored.\n"},
      {"timeout = -20", 0, 0, "Warning: timeout is set to less than 10 seconds. Ignored.\n"},
      {"timeout = soon", 0, 0, "Warning: timeout is set to less than 10 seconds. Ignored.\n"},
      {"timeout = 100000", 0, 100000, ""},  // 32 bits
  };
  for (const auto& c : CASES) {
    Reader t;
    t.read({c.line});
    EXPECT_EQ(t.o.bounceback, c.bounceback) << c.line;
    EXPECT_EQ(t.o.timeout, c.timeout) << c.line;
    EXPECT_EQ(t.messages, c.message) << c.line;
    EXPECT_EQ(t.r.errors, c.message.empty() ? 0 : 1) << c.line;
  }
}

TEST(Settings, PoptimeBelowZeroIsOff) {
  const std::pair<std::string_view, int> cases[] = {
      {"poptime = 300", 300}, {"poptime = 0", 0}, {"poptime = -5", 0}};
  // A negative poptime becomes 0 with a message; 0 itself is accepted without one.
  for (const auto& [line, want] : cases) {
    Reader t;
    t.read({line});
    EXPECT_EQ(t.o.poptime, want) << line;
    EXPECT_EQ(t.messages.empty(), want != 0 || line == "poptime = 0") << line;
  }
}

TEST(Settings, OwnRules) {
  Reader t;
  // arrow 1 from the command line survives "off". "on" then sets it to 2.
  t.o.arrow = 1;  // -a on the command line
  t.read({"arrow = off"});
  EXPECT_EQ(t.o.arrow, 1);
  t.read({"arrow = on"});
  EXPECT_EQ(t.o.arrow, 2);  // two means: no longer exactly 1

  Reader m;
  // Once menu is off, a later "on" leaves it off.
  m.read({"menu = off", "menu = on"});
  EXPECT_EQ(m.o.menu, 0);
  Reader m2;
  m2.read({"menus = off"});
  EXPECT_EQ(m2.o.menu, 0);

  Reader f;
  // forms yes is stored as 2. "formletters" sets the same field, and forcename is a separate key.
  f.read({"forms = yes"});
  EXPECT_EQ(f.o.forms, 2);
  f.read({"formletters = no"});
  EXPECT_EQ(f.o.forms, 0);
  f.read({"forcename = yes"});
  EXPECT_EQ(f.o.forcename, 1);
  EXPECT_EQ(f.o.forms, 0);

  Reader s;
  // Turning softkeys on also turns keypad on, but turning it off leaves keypad set.
  s.read({"softkeys = on"});
  EXPECT_EQ(s.o.softkeys, 1);
  EXPECT_EQ(s.o.keypad, 1);
  s.read({"hpsoftkeys = off"});
  EXPECT_EQ(s.o.softkeys, 0);
  EXPECT_EQ(s.o.keypad, 1);

  Reader l;
  // alwaysleave sets alwayskeep, and alwaysstore takes the opposite value.
  l.read({"alwaysleave = no"});
  EXPECT_EQ(l.o.alwayskeep, 0);
  EXPECT_EQ(l.o.alwaysstore, 1);
}

TEST(Settings, WeedoutAndContinuation) {
  Reader t;
  // Entries are split on blanks and commas, quotes are stripped and '_' becomes a blank. The end
  // marker stops the line, so X-Never: is dropped. Indented lines continue the list across
  // comments and empty lines, but another key ends it, so the later indented line is not
  // understood.
  t.read({"weedout = X-Foo: Organization: \"*end-of-user-headers*\" X-Never:", "\tX-Bar:",
          "# a comment keeps the list open", "", "  Return_Path:,'X-Q:'", "ask = no", "\tX-Late:"});
  EXPECT_EQ(user_weeds(t.o), (std::vector<std::string>{
                                 "X-Foo:", "Organization:", "X-Bar:", "Return Path:", "X-Q:"}));
  EXPECT_EQ(t.status[1], LineStatus::CONTINUED);
  EXPECT_EQ(t.status[6], LineStatus::NOT_UNDERSTOOD);
  EXPECT_EQ(t.messages, "I can't understand line 7 in your \"vek.rc\" file:\n> \tX-Late:\n");
  EXPECT_EQ(t.o.weedout.front(), ">From");
  // 12 built-in entries plus the 5 user entries.
  EXPECT_EQ(t.o.weedout.size(), 12u + 5u);
  // Matching is by leading text and is case-sensitive.
  EXPECT_TRUE(is_weeded(t.o, "Return Path: <x>"));
  EXPECT_TRUE(is_weeded(t.o, "Received: from x"));
  EXPECT_TRUE(is_weeded(t.o, "From x Mon"));
  EXPECT_FALSE(is_weeded(t.o, "received: lower case"));
  EXPECT_FALSE(is_weeded(t.o, "Subject: hi"));
}

TEST(Settings, TooManyWeedsIsFatal) {
  Reader t;
  std::string line = "weedout =";
  // Together with the 12 built-in entries, these fill the list to exactly MAX_WEED_ENTRIES.
  for (int i = 0; i < MAX_WEED_ENTRIES - 12; ++i) line += " H" + std::to_string(i) + ":";
  t.read({line});
  EXPECT_EQ(t.status[0], LineStatus::TAKEN);
  EXPECT_EQ(t.o.weedout.size(), static_cast<std::size_t>(MAX_WEED_ENTRIES));
  t.read({"\tone-more:"});
  // One entry past the limit is fatal, not merely skipped.
  EXPECT_EQ(t.status[1], LineStatus::FATAL);
  EXPECT_EQ(t.messages, "Too many weed headers!  Leaving...\n");
}

TEST(Settings, Alternatives) {
  Reader t;
  // Commas and quotes are handled as in weedout, and an indented line continues the list. After
  // another key, an indented line is not understood.
  t.read({"alternatives = joe@a.org, 'joe@b.org'", "  host!joe", "name = x", "  stray words"});
  EXPECT_EQ(t.o.alternatives, (std::vector<std::string>{"joe@a.org", "joe@b.org", "host!joe"}));
  EXPECT_EQ(t.status[3], LineStatus::NOT_UNDERSTOOD);
}

TEST(Settings, TextsAndSignatures) {
  Reader t;
  // '_' becomes a blank only in the prefix and privacy texts. escape keeps only its first
  // character, and signature sets both signature paths.
  t.read({"prefix = >_", "privacycom1 = MY_TYPE", "escape = !x", "signature = ~/sig",
          "popsignature = a_b", "attribution = On %s, %s wrote:"});
  EXPECT_EQ(t.o.prefix, "> ");
  EXPECT_EQ(t.o.privacycom1, "MY TYPE");
  EXPECT_EQ(t.o.escape, '!');
  EXPECT_EQ(t.o.localsignature.written, "~/sig");
  EXPECT_EQ(t.o.localsignature.expanded, "\\home\\joe\\vek\\sig");
  EXPECT_EQ(t.o.remotesignature.expanded, t.o.localsignature.expanded);
  EXPECT_EQ(t.o.popsignature, "a_b");  // only the privacy texts and prefix read '_'
  EXPECT_EQ(t.o.attribution, "On %s, %s wrote:");

  Reader o;
  // On/off is the obsolete form of this key: it is ignored and reported.
  o.read({"signature = OFF"});
  EXPECT_EQ(o.o.localsignature.written, "");
  EXPECT_EQ(o.messages,
            "\"signature\" used in obsolete way in .vek/vekrc file. Ignored!\n\r"
            "\t(Signature should specify the filename to use rather than on/off.)\n\r\n");
}

TEST(Settings, PathsAndPager) {
  Reader t;
  // The defaults start from home, and print is a command with no slashes to convert.
  EXPECT_EQ(t.o.maildir.expanded, "\\home\\joe\\vek\\folders");
  EXPECT_EQ(t.o.calendar.expanded, "\\home\\joe\\vek");
  EXPECT_EQ(t.o.print.expanded, "print %s");
  EXPECT_EQ(t.o.weedout.size(), 12u);
  EXPECT_FALSE(t.o.pager_clear_screen);
  t.read({"tmpdir = /var/tmp", "pager = internal+"});
  // tmpdir gains a trailing backslash, and a pager text ending in '+' turns on screen clearing.
  EXPECT_EQ(t.o.tmpdir, "\\var\\tmp\\");
  EXPECT_TRUE(t.o.pager_clear_screen);

  Reader bad;
  // An environment variable that cannot be expanded makes the line fatal.
  bad.read({"shell = $NO_SUCH_VARIABLE_HERE/sh"});
  EXPECT_EQ(bad.status[0], LineStatus::FATAL);
  EXPECT_EQ(bad.messages, "\n\rCan't expand environment variable '$NO_SUCH_VARIABLE_HERE'.\n\r");
}

TEST(Settings, ReceivedAndSentFolders) {
  Reader t;
  t.read({"maildir = /m", "receivedmail = =inbox"});
  // Folder values are completed only here, after the lines, so "=inbox" can use the maildir read
  // earlier.
  finish_folder_settings(t.o, t.names, t.r);
  EXPECT_EQ(t.o.receivedmail.written, "=inbox");
  EXPECT_EQ(t.o.receivedmail.expanded, "\\m\\inbox");
  // With no sentmail line, the sent folder defaults to "sent" under home.
  EXPECT_EQ(t.o.sentmail.expanded, "\\home\\joe\\vek\\sent");

  Reader u;
  // '+' is also relative to maildir, while an absolute path is only converted.
  u.read({"maildir = /m", "savemail = +out", "receivedmail = /r/in"});
  finish_folder_settings(u.o, u.names, u.r);
  EXPECT_EQ(u.o.sentmail.expanded, "\\m\\out");
  EXPECT_EQ(u.o.receivedmail.expanded, "\\r\\in");
}

TEST(Settings, PackageDefaultsFileReadsCleanly) {
  // VEK_SOURCE_DIR points the test at the defaults file in the source tree, which must read with
  // no messages.
  std::ifstream in(VEK_SOURCE_DIR "/data/vekrc.def");
  ASSERT_TRUE(in.is_open());
  Reader t;
  for (std::string line; std::getline(in, line);) t.read({line});
  EXPECT_EQ(t.messages, "");
  EXPECT_EQ(t.o.editor, "builtin");
  EXPECT_EQ(user_weeds(t.o), (std::vector<std::string>{"X-Face:", "X-UIDL:"}));
}

}  // namespace
}  // namespace vek
