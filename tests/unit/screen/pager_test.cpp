// The pager and the selection commands on a scripted terminal, read back
// from the screen grid.
#include "screen/pager.h"

#include <gtest/gtest.h>

#include <string>

#include "config/settings.h"
#include "platform/system.h"
#include "screen/open_folder.h"
#include "screen/selection.h"
#include "tests/support/session.h"

namespace vek {
namespace {

std::string message(std::string_view from, std::string_view subject, std::string_view body,
                    std::string_view extra = "") {
  return "From joe@x.org Mon Nov  2 10:02:00 2026\nFrom: " + std::string(from) +
         "\nTo: me@x.org\nSubject: " + std::string(subject) + "\nReceived: by relay\n\tfrom far\n" +
         std::string(extra) + "\n" + std::string(body) + "\n";
}

std::string numbered_body(int n) {
  std::string b;
  for (int i = 1; i <= n; ++i) b += "line " + std::to_string(i) + "\n";
  return b;
}

struct PagerTest : ::testing::Test {
  test::TestSession t;
  Session& s = t.s;

  void open(const std::string& folder_text, bool utf8 = false) {
    s.term.utf8 = utf8;  // as start-up decides it from the locale
    s.term.charset = utf8 ? "UTF-8" : "ANSI_X3.4-1968";
    set_default_settings(s.opts, s.names);
    s.opts.sortby = SORT_MAILBOX;
    s.folder.headers_per_page = 11;
    test::write_file(t.dir / "folder", folder_text);
    ASSERT_EQ(newmbox(s, (t.dir / "folder").string(), false), 0);
    ASSERT_GE(s.folder.message_count, 1);
    s.folder.current = 1;
  }
  int show(std::string_view keys, bool weed = true) {
    t.screen.type(keys);
    int kind = 0;
    return show_message(s, s.folder.current, weed, &kind);
  }
  std::string row(int r) const { return t.screen.grid.row(r); }
};

TEST_F(PagerTest, TitleBlockWeededHeadersAndEndPrompt) {
  open(message("Ada Lovelace <ada@x.org>", "Budget", "Hello there"));
  EXPECT_EQ(show("q"), 0);
  EXPECT_TRUE(row(1).starts_with("Message 1/1  From Ada Lovelace")) << row(1);
  EXPECT_TRUE(row(1).ends_with("Nov 2 '26 at 10:02 am")) << "[" << row(1) << "]";
  EXPECT_EQ(t.screen.grid.at(1, 79).ch, ' ');  // padded to the full width
  // The default list hides the From_ line, "From:" and Received with its
  // continuation; To and Subject are shown as header lines.
  EXPECT_EQ(t.screen.grid.find_row("Received"), -1);
  EXPECT_EQ(t.screen.grid.find_row("from far"), -1);
  EXPECT_EQ(t.screen.grid.find_row("From: Ada"), -1);
  EXPECT_GT(t.screen.grid.find_row("Subject: Budget"), 1);
  EXPECT_GT(t.screen.grid.find_row("Hello there"), t.screen.grid.find_row("Subject: Budget"));
  EXPECT_EQ(row(24), " i)ndex or Command:");
  EXPECT_TRUE(t.screen.grid.at(24, 1).attr & test::ATTR_REVERSE);
  // Reading clears NEW and NOT_READ and notes the change.
  EXPECT_EQ(s.folder.headers[0]->status & (NEW | NOT_READ), 0);
}

TEST_F(PagerTest, WeedOffShowsEverythingWithoutTitle) {
  open(message("Ada <ada@x.org>", "Budget", "Hello", "Status: RO\n"));
  EXPECT_EQ(show("x", false), 'x');
  EXPECT_EQ(row(0), "");  // the From_ line as a single space
  EXPECT_EQ(t.screen.out.find("From joe@x.org"), std::string::npos);
  EXPECT_NE(t.screen.grid.find_row("Status: RO"), -1);
  EXPECT_NE(t.screen.grid.find_row("Received: by relay"), -1);
  EXPECT_EQ(t.screen.grid.find_row("Message 1/1"), -1);
}

TEST_F(PagerTest, StatusLineBetweenScreenfuls) {
  open(message("Ada <ada@x.org>", "Long", numbered_body(60)));
  s.opts.userlevel = 0;
  const int total = s.folder.headers[0]->lines;
  // Space shows the next screenful; 'd' at the second status line ends the
  // display and comes back as the next command.
  EXPECT_EQ(show(" d"), 'd');
  EXPECT_NE(t.screen.out.find(" There are "), std::string::npos);
  EXPECT_TRUE(row(24).starts_with(" There are ")) << row(24);
  EXPECT_TRUE(row(24).ends_with("space - more, i) back to index.")) << row(24);
  EXPECT_NE(row(23).find("line "), std::string::npos);  // text scrolled on to the last row
  (void)total;
  // Return adds one row; 'q' returns 0.
  EXPECT_EQ(show("\rq"), 0);
}

TEST_F(PagerTest, ClearScreenModeHeadsEachPage) {
  open(message("Ada <ada@x.org>", "Long", numbered_body(60)));
  s.opts.pager_clear_screen = true;
  EXPECT_EQ(show(" i"), 0);
  // Page 2: the title's left and middle parts and the page number, then the
  // last row of page 1 again.
  EXPECT_TRUE(row(1).starts_with("Message 1/1  From Ada")) << row(1);
  EXPECT_TRUE(row(1).ends_with("Page 2")) << row(1);
  EXPECT_EQ(row(2), "");
  std::string first = row(3);
  EXPECT_TRUE(first.starts_with("line ")) << t.screen.grid.text();
  int n = std::stoi(first.substr(5));
  EXPECT_EQ(row(4), "line " + std::to_string(n + 1));
}

// A redraw (after a resize) starts from the line that was at the top, in
// both forms; the "+" form keeps its page number.
TEST_F(PagerTest, RedrawKeepsTheLineAtTheTop) {
  for (bool clear_mode : {false, true}) {
    SCOPED_TRACE(clear_mode);
    open(message("Ada <ada@x.org>", "Long", numbered_body(60)));
    s.opts.pager_clear_screen = clear_mode;
    const int top_row = clear_mode ? 3 : 0;
    t.screen.type(" x");
    int kind = 0;
    PagerPlace place;
    EXPECT_EQ(show_message(s, 1, true, &kind, &place), 'x');
    const std::string top = row(top_row);
    ASSERT_TRUE(top.starts_with("line ")) << t.screen.grid.text();
    EXPECT_GT(place.line, 0);

    t.screen.type("x");
    EXPECT_EQ(show_message(s, 1, true, &kind, &place, true), 'x');
    EXPECT_EQ(row(top_row), top) << t.screen.grid.text();
    EXPECT_EQ(t.screen.grid.find_row("Subject: Long"), -1);
    if (clear_mode) {
      EXPECT_TRUE(row(1).ends_with("Page 2")) << row(1);
    }
    // Paging on from there goes on after the last line shown.
    const std::string last = row(23);
    ASSERT_TRUE(last.starts_with("line ")) << t.screen.grid.text();
    t.screen.type(" x");
    EXPECT_EQ(show_message(s, 1, true, &kind, &place, true), 'x');
    EXPECT_NE(t.screen.grid.find_row("line " + std::to_string(std::stoi(last.substr(5)) + 1)), -1)
        << t.screen.grid.text();
  }
}

TEST_F(PagerTest, FormFeedEndsThePage) {
  open(message("Ada <ada@x.org>", "FF", "one\ntwo\fthree\nfour"));
  EXPECT_EQ(show("q"), 0);
  int two = t.screen.grid.find_row("two");
  ASSERT_GT(two, 0);
  EXPECT_EQ(t.screen.grid.find_row("three"), -1);  // the status line came first
  EXPECT_TRUE(row(24).starts_with(" There ")) << row(24);
}

TEST_F(PagerTest, HostileMessageNeverReachesTheTerminalAsControls) {
  std::string evil =
      "\x1b]0;owned\x07\x1b[2J\x9b"
      "31m\xc2\x9b"
      "1m\x1bP+q\x1b\\\xff\xfe\x0e";
  for (bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8);
    t.screen.out.clear();
    open(message("Evil " + evil + " <e@x.org>", "Subj " + evil, "Body " + evil), utf8);
    EXPECT_EQ(show("q"), 0);
    const std::string& out = t.screen.out;
    for (std::string_view bad : {"\x1b]", "\x07", "\x9b", "\x1bP", "\x1b\\", "\x0e"})
      EXPECT_EQ(out.find(bad), std::string::npos) << "found " << int(bad[0]);
    // On a UTF-8 terminal no byte that is not part of a whole character.
    EXPECT_TRUE(!utf8 || out.find("\xff") == std::string::npos);
    EXPECT_EQ(out.find("\x1b[31m"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[1m"), std::string::npos);
    int body = t.screen.grid.find_row("Body ^[]0;owned^G^[[2J<9B>31m");
    EXPECT_GT(body, 0);
  }
}

TEST_F(PagerTest, Utf8CharacterIsOneColumnAndNeverSplit) {
  open(message("Ada <ada@x.org>", "Caf\xc3\xa9",
               std::string(79, 'a') + "\xc3\xa9" + "b\n" + std::string(79, 'c') + "\xe4\xb8\xad"),
       true);
  EXPECT_EQ(show("q"), 0);
  int r = t.screen.grid.find_row(std::string(79, 'a'));
  ASSERT_GT(r, 0);
  EXPECT_EQ(row(r), std::string(79, 'a') + "\xc3\xa9");
  EXPECT_EQ(row(r + 1), "b");
  EXPECT_EQ(row(r + 2), std::string(79, 'c'));  // a wide character goes whole to the next row
  EXPECT_EQ(row(r + 3), "\xe4\xb8\xad");
}

// Encoded words are decoded in the title and in the header lines shown; the
// folder keeps them as they came.
TEST_F(PagerTest, HeaderWordsDecoded) {
  open(message("=?UTF-8?Q?Ren=C3=A9e?= <r@x.org>",
               "=?UTF-8?Q?Caf=C3=A9?= =?UTF-8?B?Y3LDqG1l?=", "body =?UTF-8?Q?stays?=",
               "Cc: =?ISO-8859-1?Q?J=F6rg?= <j@x.org>,\n =?UTF-8?Q?=E2=82=AC?=\n"),
       true);
  EXPECT_EQ(show("q"), 0);
  EXPECT_TRUE(
      row(1).starts_with("Message 1/1  From Ren\xc3\xa9"
                         "e"))
      << row(1);
  EXPECT_NE(t.screen.grid.find_row("Subject: Caf\xc3\xa9"
                                   "cr\xc3\xa8me"),
            -1);
  EXPECT_NE(t.screen.grid.find_row("Cc: J\xc3\xb6rg <j@x.org>,"), -1);
  EXPECT_NE(t.screen.grid.find_row(" \xe2\x82\xac"), -1);
  EXPECT_NE(t.screen.grid.find_row("body =?UTF-8?Q?stays?="), -1);
  EXPECT_EQ(s.folder.headers[0]->subject, "=?UTF-8?Q?Caf=C3=A9?= =?UTF-8?B?Y3LDqG1l?=");
}

// Plain text sent quoted-printable or base64 is shown decoded, in the
// terminal's character set, with the status line counting decoded lines.
TEST_F(PagerTest, EncodedPlainTextShownDecoded) {
  std::string lines;
  for (int i = 1; i <= 40; ++i) lines += "l=C3=AFne " + std::to_string(i) + "\n";
  open(message("Ada <ada@x.org>", "qp", "D=C3=A9j=C3=A0 vu, na=C3=AFve=\n fa=C3=A7ade.",
               "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: "
               "Quoted-Printable\n") +
           message("Bob <b@x.org>", "b64", "Q2Fm6SBjcuhtZQo=",
                   "Content-Type: TEXT/PLAIN;\n charset=\"iso-8859-1\"\nContent-Transfer-Encoding: "
                   "base64\n") +
           message("Cy <c@x.org>", "long", lines,
                   "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: "
                   "quoted-printable\n"),
       true);
  EXPECT_EQ(show("q"), 0);
  EXPECT_NE(t.screen.grid.find_row("D\xc3\xa9j\xc3\xa0 vu, na\xc3\xafve fa\xc3\xa7"
                                   "ade."),
            -1);
  EXPECT_EQ(t.screen.grid.find_row("=C3"), -1);

  s.folder.current = 2;
  EXPECT_EQ(show("q"), 0);
  EXPECT_NE(t.screen.grid.find_row("Caf\xc3\xa9 cr\xc3\xa8me"), -1);
  EXPECT_EQ(t.screen.grid.find_row("Q2Fm"), -1);

  s.folder.current = 3;
  EXPECT_EQ(show("  q"), 0);
  EXPECT_NE(t.screen.grid.find_row("l\xc3\xafne 40"), -1);
  // The status line counts the decoded lines: 9 of the header, 41 of the body.
  EXPECT_NE(t.screen.out.find("There are 25 lines left (50%)"), std::string::npos);
}

TEST_F(PagerTest, MarksLine) {
  open(message("Ada <ada@x.org>", "Marks", "x"));
  s.folder.headers[0]->status |= PRIVATE | URGENT | EXPIRED;
  EXPECT_EQ(show("q"), 0);
  EXPECT_NE(
      t.screen.grid.find_row("(** This message is tagged Private, Urgent, and has Expired **)"),
      -1);
}

TEST_F(PagerTest, PagerLevelDeleteMovesOnWithResolve) {
  open(message("Ada <ada@x.org>", "one", "1") + message("Bob <b@x.org>", "two", "2"));
  s.opts.resolve = 1;
  // 'd' at the end prompt deletes message 1 and shows message 2; 'i' there
  // goes back to the index.
  t.screen.type("di");
  read_messages(s, true);
  EXPECT_TRUE(s.folder.headers[0]->status & DELETED);
  EXPECT_EQ(s.folder.current, 2);
  // Without resolve: the message line says so and the prompt waits.
  s.opts.resolve = 0;
  s.folder.current = 1;
  t.screen.type("uti");
  read_messages(s, true);
  EXPECT_FALSE(s.folder.headers[0]->status & DELETED);
  EXPECT_TRUE(s.folder.headers[0]->status & TAGGED);
  EXPECT_NE(t.screen.out.find("Message undeleted. i)ndex, q)uit or Command: "), std::string::npos);
  EXPECT_NE(t.screen.out.find("Message tagged. i)ndex, q)uit or Command: "), std::string::npos);
}

// Save, copy and print from the pager's prompt: the messages land where
// asked, a save with resolve shows the next message, and the prompt keeps
// the outcome in view.
TEST_F(PagerTest, PagerLevelSaveCopyAndPrint) {
  open(message("Ada <ada@x.org>", "one", "body one") + message("Bob <b@x.org>", "two", "body two"));
  s.opts.userlevel = 2;
  s.opts.resolve = 1;
  const std::string copy = (t.dir / "copied").string();
  const std::string saved = (t.dir / "saved").string();
  const std::string printed = (t.dir / "printed").string();
  s.opts.print.written = "cp %s " + printed;
  t.screen.type("C" + copy + "\rp" + " " + "s" + saved + "\ri");  // a key after the print
  read_messages(s, true);
  EXPECT_NE(test::read_file(copy).find("body one"), std::string::npos);
  // The copy's report is shown, then again under the area's prompt.
  const std::string copied = "Message 1 copied to folder";
  const std::size_t first = t.screen.out.find(copied);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(t.screen.out.find(copied, first + 1), std::string::npos);
  EXPECT_NE(test::read_file(printed).find("body one"), std::string::npos);
  EXPECT_NE(t.screen.out.find("Queued for printing."), std::string::npos);
  EXPECT_NE(test::read_file(saved).find("body one"), std::string::npos);
  EXPECT_TRUE(s.folder.headers[0]->status & DELETED);
  EXPECT_FALSE(s.folder.headers[0]->status & TAGGED);
  EXPECT_EQ(s.folder.current, 2);
  // A print without a print command keeps its reason under the prompt.
  s.opts.print.written.clear();
  t.screen.out.clear();
  t.screen.type("pi");
  read_messages(s, true);
  const std::size_t told = t.screen.out.find("option \"printmail\" undefined!");
  ASSERT_NE(told, std::string::npos);
  // ... and shows it again after the area's prompt has cleared the line.
  EXPECT_NE(t.screen.out.find("option \"printmail\" undefined!", told + 1), std::string::npos);
}

TEST_F(PagerTest, LimitSelectsNarrowsAndDrops) {
  open(message("John SMITH <j@x.org>", "lunch", "1") + message("Ada <a@x.org>", "smith", "2") +
       message("Smithers <s@x.org>", "budget", "3"));
  EXPECT_EQ((t.screen.type("from smith\r"), limit_messages(s)), 1);
  EXPECT_EQ(s.folder.selected, 2);
  EXPECT_EQ(s.term.last_message, "2 messages selected.");
  // Narrowing: "y" to add more.
  EXPECT_EQ((t.screen.type("ysubject lunch\r"), limit_messages(s)), 1);
  EXPECT_EQ(s.folder.selected, 1);
  EXPECT_EQ(s.term.last_message, "1 message selected.");
  // Nothing matched: no limit, and the cursor on a real message.
  s.folder.current = 1;
  EXPECT_EQ((t.screen.type("nfrom nobody\r"), limit_messages(s)), 1);
  EXPECT_EQ(s.folder.selected, 0);
  EXPECT_EQ(s.term.last_message, "No messages selected.");
  EXPECT_GE(s.folder.current, 1);
  EXPECT_LE(s.folder.current, s.folder.message_count);
  // "all" without a limit: no change.
  EXPECT_EQ((t.screen.type("all\r"), limit_messages(s)), 0);
  EXPECT_EQ(s.term.last_message, "No messages selected.");
  // Unknown criterion, then help, then an empty answer.
  EXPECT_EQ((t.screen.type("when x\r?\r\r"), limit_messages(s)), 0);
  EXPECT_NE(t.screen.out.find("\"when\" not a valid criterion."), std::string::npos);
}

TEST_F(PagerTest, MarkByPattern) {
  open(message("Ada <a@x.org>", "x", "1") + message("Bob <b@x.org>", "ada's", "2") +
       message("ADA <c@x.org>", "y", "3") + message("Carl <d@x.org>", "z", "4"));
  EXPECT_EQ((t.screen.type("ada\r"), mark_by_pattern(s, DELETED)), 1);
  EXPECT_EQ(s.term.last_message, "Marked for deletion 3 messsages.");
  s.folder.headers[3]->status |= TAGGED;
  s.folder.headers[1]->status |= TAGGED;
  EXPECT_EQ((t.screen.type("ncarl\r"), mark_by_pattern(s, TAGGED)), 0);
  EXPECT_NE(t.screen.out.find("Some messages are already tagged."), std::string::npos);
  EXPECT_NE(t.screen.out.find(" Remove tags? y\bNo."), std::string::npos);
  EXPECT_TRUE(s.folder.headers[1]->status & TAGGED);  // "n": kept
  EXPECT_EQ((t.screen.type("nomatch\r"), mark_by_pattern(s, 0)), 0);
  EXPECT_EQ(s.term.last_message, "No matches. No messages undeleted.");
}

TEST_F(PagerTest, Searches) {
  open(message("Ada <a@x.org>", "x", "needle in one") + message("Bob <b@x.org>", "y", "hay") +
       message("Ada <c@x.org>", "z", "needle in three"));
  // Header search: from the message after the current one.
  EXPECT_EQ((t.screen.type("ada\r"), search_pattern(s)), 1);
  EXPECT_EQ(s.folder.current, 3);
  EXPECT_EQ((t.screen.type("ada\r"), search_pattern(s)), 0);  // no wrap
  // Whole folder ('/' first): the current message itself first.
  s.folder.current = 1;
  EXPECT_EQ((t.screen.type("/NEEDLE\r"), search_pattern(s)), 1);
  EXPECT_EQ(s.folder.current, 1);
  s.folder.current = 2;
  EXPECT_EQ((t.screen.type("/needle in\r"), search_pattern(s)), 1);
  EXPECT_EQ(s.folder.current, 3);
}

}  // namespace
}  // namespace vek
