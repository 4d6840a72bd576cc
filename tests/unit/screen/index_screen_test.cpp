/*
 * Tests for the index screen: formatting one header line, the title, folder display names, paging,
 * list drawing, moving the current mark and the command menu. Each test builds a Fixture, a
 * session on an 80x25 terminal whose output is kept both as a raw string and as a grid of rows.
 * The Msg entries become MessageHeaders in the session's folder. The screen functions are then
 * called directly, and the result is checked as a returned string, as a row found in the grid, or
 * as the exact escape sequences written. The mark test draws the list first, so its output holds
 * only the mark's own rewrites.
 */
#include "screen/index_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "term/colours.h"
#include "tests/support/screen_grid.h"
#include "tests/support/session.h"

namespace vek {
namespace {

// One test message; status and content keep FOLDER_STATUS and CONTENT_PLAIN unless a case gives
// them, as the status-letter cases do.
struct Msg {
  const char* from;
  const char* to;
  const char* subject;
  int lines;
  std::uint16_t status = FOLDER_STATUS;
  int content = CONTENT_PLAIN;
};

// A session on an 80x25 terminal whose output is kept, with a folder of
// the given messages (all dated Dec 5).
struct Fixture : test::TestSession {
  // Alias for the raw terminal output, so tests can clear it between calls and match exact escape
  // sequences.
  std::string& out = screen.out;
  explicit Fixture(const std::vector<Msg>& msgs, bool bar = false) {
    s.term.monochrome = true;
    s.names.user = "me";
    s.names.home = "/home/me";
    s.names.folder_dir = "/home/me/folders";
    s.names.version = "IBM-PC v2.1 PL63";
    s.highlight_bar = bar;
    FolderState& f = s.folder;
    f.folder_path = "/home/me/folders/inbox";
    f.folder_type = ORDINARY_FOLDER;
    // Eleven headers per page matches what an 80x25 window with the menu leaves (see the 25x80
    // case in LaysOutFromTheWindowSize).
    f.headers_per_page = 11;
    for (const auto& m : msgs) {
      auto h = std::make_unique<MessageHeader>();
      h->from = m.from;
      h->to = m.to;
      h->subject = m.subject;
      h->lines = m.lines;
      h->status = m.status;
      h->content = m.content;
      h->month = "December";
      h->day = "5";
      f.headers.push_back(std::move(h));
    }
    f.message_count = static_cast<std::int32_t>(msgs.size());
    // Message numbers are 1-based; current is 0 only when the folder is empty.
    f.current = f.message_count > 0 ? 1 : 0;
  }
};

// The line has fixed columns: six status columns (arrow in the first two), the number, "Dec 5", an
// 18-column name plus a space, and the line count in parentheses padded to 7 columns ("(7)    ",
// "(100)  ", "(1234) "). That puts the subject at column 43, so a 50-character subject is cut to
// 37 and the line ends at 80. A kept name is its first 18 characters, or its last 18 for the
// dotted path.
TEST(FormatHeaderLine, Columns) {
  const std::string long_subject(50, 'x');
  struct Case {
    const char* name;
    Msg msg;
    bool current, bar;
    std::string want;
  };
  const Case cases[] = {
      {"plain",
       {"Ann Smith", "me", "Hello", 7},
       false,
       false,
       "      1   Dec 5  Ann Smith          (7)    Hello  "},
      {"arrow on current",
       {"Ann Smith", "me", "Hello", 7},
       true,
       false,
       "->    1   Dec 5  Ann Smith          (7)    Hello  "},
      {"fillers 10",
       {"Ann", "me", "s", 10},
       false,
       false,
       "      1   Dec 5  Ann                (10)   s  "},
      {"fillers 100",
       {"Ann", "me", "s", 100},
       false,
       false,
       "      1   Dec 5  Ann                (100)  s  "},
      {"no filler 1234",
       {"Ann", "me", "s", 1234},
       false,
       false,
       "      1   Dec 5  Ann                (1234) s  "},
      {"status letters and tag",
       {"Ann", "me", "s", 7, static_cast<std::uint16_t>(NEW | URGENT | TAGGED), CONTENT_MIME},
       false,
       false,
       "  MNU+1   Dec 5  Ann                (7)    s  "},
      {"deleted wins",
       {"Ann", "me", "s", 7, static_cast<std::uint16_t>(DELETED | NEW | ACTION)},
       false,
       false,
       "   DA 1   Dec 5  Ann                (7)    s  "},
      {"to line",
       {"me", "Bob Jones", "Report", 7},
       false,
       false,
       "      1   Dec 5  To Bob Jones       (7)    Report  "},
      {"long name cut at its end",
       {"Annabelle Longname-Smithers", "me", "s", 7},
       false,
       false,
       "      1   Dec 5  Annabelle Longname (7)    s  "},
      {"dotted path shows its end",
       {"host.example.org!very-long-user", "me", "s", 7},
       false,
       false,
       "      1   Dec 5  org!very-long-user (7)    s  "},
      {"long subject cut",
       {"Ann", "me", long_subject.c_str(), 7},
       false,
       false,
       "      1   Dec 5  Ann                (7)    " + std::string(37, 'x')},
      {"bar pads to the margin",
       {"Ann", "me", "Hi", 7},
       true,
       true,
       "      1   Dec 5  Ann                (7)    Hi" + std::string(35, ' ')},
  };
  for (const auto& c : cases) {
    Fixture fx({c.msg}, c.bar);
    std::string got = format_header_line(fx.s, 0, c.current);
    EXPECT_EQ(got, c.want) << c.name;
    // Only a current line drawn with the bar is padded to the full 80 columns; other lines end two
    // spaces after the subject.
    if (c.bar && c.current) {
      EXPECT_EQ(got.size(), 80u) << c.name;
    }
  }
}

// Encoded header words are decoded for the line; on a UTF-8 terminal the
// fields are cut and padded by columns, so the columns line up as they do
// for ASCII, and a bar still fills the row.
TEST(FormatHeaderLine, DecodedWordsCountByColumns) {
  // Adjacent encoded words separated only by a space are joined with no space between them once
  // decoded, as the expected subject shows.
  const std::string cafe_wide = "=?UTF-8?B?5pel5pys6Kqe?= =?UTF-8?Q?caf=C3=A9?=";  // 日本語café
  struct Case {
    const char* name;
    Msg msg;
    bool utf8, current, bar;
    std::string want;
  };
  // The wide case gives three two-column characters plus "café", 10 columns. The bar case gives 43
  // + 3 columns of "été" + 34 spaces = 80. In the escape case the ESC and BEL bytes become '?'.
  const Case cases[] = {
      {"decoded subject and name",
       {"=?UTF-8?Q?Ren=C3=A9e_Dupr=C3=A9?=", "me", "=?utf-8?q?Caf=C3=A9_cr=C3=A8me?=", 7},
       true,
       false,
       false,
       "      1   Dec 5  Ren\u00e9e Dupr\u00e9        (7)    Caf\u00e9 cr\u00e8me  "},
      {"wide characters take two columns",
       {"Ann", "me", cafe_wide.c_str(), 7},
       true,
       false,
       false,
       "      1   Dec 5  Ann                (7)    \u65e5\u672c\u8a9ecaf\u00e9  "},
      {"bar by columns",
       {"Ann", "me", "=?UTF-8?Q?=C3=A9t=C3=A9?=", 7},
       true,
       true,
       true,
       "      1   Dec 5  Ann                (7)    \u00e9t\u00e9" + std::string(34, ' ')},
      {"latin-1 word on a UTF-8 terminal",
       {"Ann", "me", "=?ISO-8859-1?Q?na=EFve?=", 7},
       true,
       false,
       false,
       "      1   Dec 5  Ann                (7)    na\u00efve  "},
      {"an escape in a word never reaches the terminal",
       {"Ann", "me", "=?UTF-8?Q?a=1B]0;x=07b?=", 7},
       true,
       false,
       false,
       "      1   Dec 5  Ann                (7)    a?]0;x?b  "},
  };
  for (const auto& c : cases) {
    Fixture fx({c.msg}, c.bar);
    // The fixture leaves utf8 unset, so each case sets it before the line is formatted.
    fx.s.term.utf8 = c.utf8;
    std::string got = format_header_line(fx.s, 0, c.current);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// n copies of the same message, for tests that care only about counts and pages.
std::vector<Msg> many(int n) {
  return std::vector<Msg>(static_cast<std::size_t>(n), Msg{"Ann", "me", "Hello", 7});
}

// Rows touched by output: every absolute move's row (1-based in the sequence).
int absolute_moves(const std::string& out) {
  int n = 0;
  // Each CSI introducer is scanned up to its first H, K, m or J; only H sequences count, and the
  // home sequence "\033[;H" is excluded. For "\033[5;1H  \033[9;1H->" this gives 2.
  for (std::size_t i = out.find("\033["); i != std::string::npos; i = out.find("\033[", i + 1)) {
    std::size_t end = out.find_first_of("HKmJ", i + 2);
    if (end != std::string::npos && out[end] == 'H' && out.compare(i, 4, "\033[;H") != 0) ++n;
  }
  return n;
}

// "1 message" is singular. A nonzero selected count switches to "N shown out of M". A spool folder
// is titled "Mailbox", an ordinary folder "Folder".
TEST(IndexScreen, Titles) {
  struct Case {
    int count, selected, type;
    std::string want;
  };
  const Case cases[] = {
      {0, 0, SPOOL_FOLDER, "Mailbox is '=inbox' with 0 messages [VEK IBM-PC v2.1 PL63]"},
      {1, 0, SPOOL_FOLDER, "Mailbox is '=inbox' with 1 message [VEK IBM-PC v2.1 PL63]"},
      {12, 0, ORDINARY_FOLDER, "Folder is '=inbox' with 12 messages [VEK IBM-PC v2.1 PL63]"},
      {12, 3, ORDINARY_FOLDER, "Folder is '=inbox' with 3 shown out of 12 [VEK IBM-PC v2.1 PL63]"},
  };
  for (const auto& c : cases) {
    Fixture fx(many(c.count));
    fx.s.folder.folder_type = c.type;
    fx.s.folder.selected = c.selected;
    show_title(fx.s);
    EXPECT_EQ(fx.screen.grid.find_row(c.want), 1) << fx.screen.grid.text();
  }
}

TEST(IndexScreen, DisplayName) {
  Names n;
  n.home = "/home/me";
  n.folder_dir = "/home/me/folders";
  struct Case {
    const char* path;
    const char* want;
  };
  // A path under folder_dir becomes "=name" and one under home becomes "~/name", with backslashes
  // accepted as separators. Any other path keeps only its last two parts ("c/d", "mail/me").
  constexpr Case CASES[] = {
      {"/home/me/folders/inbox", "=inbox"}, {"/home/me/folders\\inbox", "=inbox"},
      {"/home/me\\received", "~/received"}, {"c:\\a\\b\\c\\d", "c/d"},
      {"/var/mail/me", "mail/me"},
  };
  for (const auto& c : CASES) EXPECT_EQ(display_name(n, c.path), c.want) << c.path;
}

TEST(IndexScreen, MoreLineOnlyAfterAFullPageWithMore) {
  struct Case {
    int count, per_page;
    bool menu, want_more;
  };
  // The More line needs messages beyond a full page and the menu shown: 12 messages at 11 per page
  // show it, exactly 11 do not, and 20 at 16 per page without the menu do not.
  constexpr Case CASES[] = {
      {12, 11, true, true},
      {11, 11, true, false},
      {20, 16, false, false},
  };
  for (const auto& c : CASES) {
    Fixture fx(many(c.count));
    fx.s.opts.menu = c.menu;
    fx.s.folder.headers_per_page = c.per_page;
    ASSERT_EQ(draw_index_list(fx.s), 1);
    EXPECT_EQ(fx.screen.grid.find_row("     More....") >= 0, c.want_more) << c.count;
  }
}

TEST(IndexScreen, LaysOutFromTheWindowSize) {
  // The page holding the current message in as many rows as the window
  // leaves, the menu cut to the width; a window too small for the index
  // gets the notice alone.
  struct Case {
    int rows, columns;
    bool menu;
    int per_page;  // -1: too small
  };
  // With the menu, 14 rows go to other lines (24 → 10, 40 → 26, 20 → 6); without it only 9 do (20
  // → 11). A 14-row window with the menu, or 49 columns, is too small.
  constexpr Case CASES[] = {
      {24, 80, true, 10},  {25, 80, true, 11}, {40, 132, true, 26}, {20, 60, true, 6},
      {20, 60, false, 11}, {14, 80, true, -1}, {24, 49, true, -1},
  };
  for (const auto& c : CASES) {
    Fixture fx(many(60));
    fx.screen.resize(fx.s.term, c.rows, c.columns);
    const test::ScreenGrid& grid = fx.screen.grid;
    fx.s.opts.menu = c.menu;
    fx.s.folder.current = 25;
    compute_page(fx.s, 25);
    show_screen(fx.s);
    const std::string what = std::to_string(c.columns) + "x" + std::to_string(c.rows);
    if (c.per_page < 0) {
      EXPECT_EQ(grid.text(), "Terminal too small\n") << what;
      continue;
    }
    EXPECT_EQ(fx.s.folder.headers_per_page, c.per_page) << what;
    // The page holding message 25, whole, with the title above it.
    const int first = 24 / c.per_page * c.per_page + 1;
    EXPECT_EQ(grid.find_row("Folder is '=inbox'"), 1) << what;
    EXPECT_NE(grid.row(FIRST_INDEX_ROW).find(" " + std::to_string(first) + " "), std::string::npos)
        << what << ": " << grid.row(FIRST_INDEX_ROW);
    const int last_row = FIRST_INDEX_ROW + c.per_page - 1;
    EXPECT_NE(grid.row(last_row).find("Dec"), std::string::npos) << what;
    EXPECT_EQ(grid.row(last_row + 1).find("Dec"), std::string::npos) << what;
    if (c.menu) {
      const std::string menu =
          "You can use any of the following commands by pressing the first character;";
      // The menu's first line sits at rows-8, cut to columns-1 characters (59 at 60 columns).
      EXPECT_EQ(grid.row(c.rows - 8), menu.substr(0, static_cast<std::size_t>(c.columns - 1)))
          << what;
    }
  }
}

// 30 messages at 11 per page make pages 0 to 2, so the out-of-range page 7 is drawn as page 2. A
// repeat call on an unchanged page returns 0.
TEST(IndexScreen, ListDrawnOncePerPage) {
  Fixture fx(many(30));
  EXPECT_EQ(draw_index_list(fx.s), 1);
  EXPECT_EQ(draw_index_list(fx.s), 0);  // same page: nothing to do
  fx.s.folder.header_page = 7;          // out of range: the last page is drawn
  EXPECT_EQ(draw_index_list(fx.s), 1);
  EXPECT_EQ(fx.s.folder.header_page, 2);
}

// Message 1 sits at terminal row 5, so moving from 1 to 5 touches rows 5 and 9. Without the bar,
// two spaces erase the old arrow and "->" is written at the new row. With the bar, the new line is
// redrawn in reverse video.
TEST(IndexScreen, MarkRewritesAtMostTwoLines) {
  for (bool bar : {false, true}) {
    Fixture fx(many(20), bar);
    ASSERT_EQ(draw_index_list(fx.s), 1);
    fx.out.clear();
    fx.s.folder.current = 5;
    draw_current_mark(fx.s);
    EXPECT_EQ(absolute_moves(fx.out), 2) << bar << fx.out;
    if (bar) {
      EXPECT_NE(fx.out.find("\033[9;1H\033[7m      5 "), std::string::npos) << fx.out;
    } else {
      EXPECT_EQ(fx.out, "\033[5;1H  \033[9;1H->");
    }
    fx.out.clear();
    draw_current_mark(fx.s);  // nothing moved
    EXPECT_EQ(fx.out, "");
  }
}

// With 11 per page, message 12 lands on page 1 and message 30 on page 2.
TEST(IndexScreen, ComputePage) {
  Fixture fx(many(30));
  EXPECT_EQ(compute_page(fx.s, 11), 1);
  EXPECT_EQ(compute_page(fx.s, 12), 2);
  EXPECT_EQ(fx.s.folder.header_page, 1);
  EXPECT_EQ(compute_page(fx.s, 30), 2);
  EXPECT_EQ(fx.s.folder.header_page, 2);
  // Under a limit the visible number counts: only every third message shows.
  for (int i = 0; i < 30; ++i) fx.s.folder.headers[i]->status = i % 3 == 0 ? VISIBLE : 0;
  fx.s.folder.selected = 10;
  fx.s.folder.header_page = 0;
  EXPECT_EQ(compute_page(fx.s, 28), 1);  // visible number 10: page 0
  EXPECT_FALSE(on_page(fx.s, 1));        // hidden
  EXPECT_TRUE(on_page(fx.s, 27));
}

// A terminal whose output is kept, with its colour texts built.
struct MenuScreen {
  Terminal t;
  std::string out;
  explicit MenuScreen(bool monochrome) {
    init_terminal(t);
    t.monochrome = monochrome;
    t.out = [this](std::string_view s) { out.append(s); };
    // The colour texts are built after monochrome is set, so the monochrome screen gets none.
    setup_colours(t);
  }
};

// The output with each cursor motion and clear-to-end-of-line shown as '|',
// so only text and colour changes remain whatever motion the driver picks.
std::string text_and_colours(const std::string& out) {
  // CSI sequences ending in H or K, and CRLF pairs, each become '|'; colour sequences ending in m
  // stay.
  static const std::regex motion("\033\\[[0-9;]*[HK]|\r\n");
  return std::regex_replace(out, motion, "|");
}

TEST(IndexMenu, ExpertMonochromeHasNoColour) {
  MenuScreen s(true);
  s.t.lines = 24;
  index_menu(s.t, 2);
  EXPECT_EQ(text_and_colours(s.out),
            "||!)=run DOS command, ?)=help, n)=set current to message n, /)=search pattern"
            "||a)lias, C)opy, c)hange folder, d)elete, e)dit, f)orward, g)roup reply, m)ail,"
            "||n)ext, o)ptions, p)rint, q)uit, r)eply, s)ave, t)ag, u)ndelete, e(x)it");
  // No text is followed directly by an escape after a colour sequence, and no "\033[1;" sequence
  // appears, so the monochrome menu writes no colour changes.
  EXPECT_EQ(s.out.find("m\033"), std::string::npos);
  EXPECT_EQ(s.out.find("\033[1;"), std::string::npos);
  EXPECT_NE(s.out.find("\033[18;1H"), std::string::npos);  // row LINES-7
}

TEST(IndexMenu, BeginnerInColour) {
  MenuScreen s(false);
  s.t.lines = 24;
  index_menu(s.t, 0);
  const std::string& n = s.t.normal_colour;
  const std::string& m = s.t.menu_colour;
  const std::string got = text_and_colours(s.out);
  // The beginner menu opens with the menu colour before any motion. Key letters are switched to
  // the normal colour and back, and the output ends in the normal colour (checked at 394).
  EXPECT_EQ(got.substr(0, m.size() + 2), m + "||");
  EXPECT_NE(got.find("||You can use any of the following commands by pressing the first "
                     "character;||" +
                     n + "d" + m + "elete or "),
            std::string::npos);
  EXPECT_NE(got.find(m + "ptions, To read a message, press " + n + "return" + m + ".       " + n +
                     "?" + m + " = help" + n),
            std::string::npos);
  EXPECT_EQ(got.substr(got.size() - n.size()), n);
}

}  // namespace
}  // namespace vek
