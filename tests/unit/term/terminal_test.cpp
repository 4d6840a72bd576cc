#include "term/terminal.h"

#include <gtest/gtest.h>

#include <clocale>

#include "tests/support/screen_grid.h"
#include "tests/support/scripted_terminal.h"

namespace vek {
namespace {

TEST(MoveCursor, ShortestMotion) {
  struct Case {
    int from_row, from_col, row, col;
    const char* want;
    int end_row, end_col;
  };
  const Case cases[] = {
      {3, 10, 3, 10, "", 3, 10},                          // already there
      {3, 10, 3, 14, "\033[C\033[C\033[C\033[C", 3, 14},  // right, under 5
      {3, 10, 3, 15, "\033[4;16H", 3, 15},                // 5 apart: absolute
      {3, 10, 3, 7, "\b\b\b", 3, 7},                      // left by backspaces
      {3, 10, 4, 0, "\r\n", 4, 0},                        // start of next line
      {3, 0, 4, 0, "\n", 4, 0},                           // already at column 0
      {3, 10, 6, 10, "\033[B\033[B\033[B", 6, 10},        // down, same column
      {9, 10, 5, 10, "\033[A\033[A\033[A\033[A", 5, 10},  // up, same column
      {9, 10, 4, 10, "\033[5;11H", 4, 10},                // 5 rows: absolute
      {0, 0, 10, 20, "\033[11;21H", 10, 20},
      {0, 0, 2, 200, "\033[3;80H", 2, 79},          // column clipped
      {0, 0, -3, -1, "", 0, 0},                     // negatives clipped to 0,0
      {20, 5, 27, 0, "\033[25;1H\r\n\n\n", 24, 0},  // below LINES at col 0: scroll
      {20, 5, 27, 3, "\033[25;4H", 24, 3},          // not column 0: no scroll
  };
  for (const auto& c : cases) {
    test::TestTerminal r;
    set_position(r.t, c.from_row, c.from_col);
    EXPECT_EQ(move_cursor(r.t, c.row, c.col), 0);
    EXPECT_EQ(r.take(), c.want) << c.from_row << "," << c.from_col << " -> " << c.row << ","
                                << c.col;
    EXPECT_EQ(r.t.row, c.end_row);
    EXPECT_EQ(r.t.col, c.end_col);
  }
}

TEST(WriteChar, TracksTheCursor) {
  struct Case {
    int col;
    int c;
    const char* want;
    int end_col;
  };
  const Case cases[] = {
      {75, '\t', "\t", 79}, {70, '\t', "\t", 72}, {0, '\t', "\t", 8}, {9, '\t', "\t", 16},
      {5, 8, "\b", 4},      {0, 8, "\b", 0},      {5, 7, "\a", 5},    {5, 200, "?", 6},
      {5, 1, "?", 6},       {5, '\r', "\r", 0},   {5, 'x', "x", 6},
  };
  for (const auto& c : cases) {
    test::TestTerminal r;
    set_position(r.t, 3, c.col);
    write_char(r.t, c.c);
    flush(r.t);
    EXPECT_EQ(r.take(), c.want) << "char " << c.c << " at " << c.col;
    EXPECT_EQ(r.t.col, c.end_col) << "char " << c.c << " at " << c.col;
  }
}

TEST(WriteChar, FullLineSwallowsTheFollowingNewline) {
  test::TestTerminal r;
  set_position(r.t, 2, 0);
  write_text(r.t, std::string(80, 'a'));
  EXPECT_EQ(r.t.row, 3);
  EXPECT_EQ(r.t.col, 0);
  EXPECT_TRUE(r.t.wrap_pending);
  r.take();
  write_text(r.t, "\r\n");
  EXPECT_EQ(r.take(), "\r\n");  // the terminal's deferred wrap done by hand: no blank line
  EXPECT_EQ(r.t.row, 3);
  EXPECT_FALSE(r.t.wrap_pending);
  write_text(r.t, "\n");
  EXPECT_EQ(r.take(), "\n");
  EXPECT_EQ(r.t.row, 4);

  // The help file's order, LF then CR, keeps the next line below the full one.
  test::TestTerminal help;
  set_position(help.t, 2, 0);
  help.grid.feed("\033[3;1H");  // the grid's cursor where the driver has it
  write_text(help.t, std::string(80, 'a') + "\n\rnext");
  EXPECT_EQ(help.grid.row(2), std::string(80, 'a'));
  EXPECT_EQ(help.grid.row(3), "next");

  test::TestTerminal last;  // on the last line the row stays put
  set_position(last.t, 24, 79);
  write_char(last.t, 'z');
  EXPECT_EQ(last.t.row, 24);
  EXPECT_EQ(last.t.col, 0);
}

// On a UTF-8 terminal whole printable characters pass and count their
// columns; 8-bit controls (even encoded) and broken bytes stay '?', as
// every byte >= 0x80 does on another terminal.
TEST(WriteText, Utf8PassesWholeCharactersOnly) {
  struct Case {
    bool utf8;
    std::string text, want;
    int end_col;
    bool eight_bit = false;
  };
  const Case cases[] = {
      {true, "caf\xC3\xA9", "caf\xC3\xA9", 14},
      {false, "caf\xE9\x9B", "caf\xE9?", 15, true},  // an 8-bit set's letter, not its controls
      {false, "caf\xC3\xA9", "caf??", 15},
      {true, "\xE6\x97\xA5x", "\xE6\x97\xA5x", 13},  // a wide character: two columns
      {true, "e\xCC\x81", "e\xCC\x81", 11},          // a combining mark: none
      {true,
       "\xC2\x9B"
       "2J",
       "??2J", 14},  // CSI as UTF-8
      {true,
       "\x9B"
       "2J\xC3",
       "?2J?", 14},                    // a lone byte, a cut character
      {true, "\xE9t\xE9", "?t?", 13},  // Latin-1 bytes
  };
  for (const auto& c : cases) {
    test::TestTerminal r;
    r.t.utf8 = c.utf8;
    r.t.eight_bit = c.eight_bit;
    set_position(r.t, 3, 10);
    write_text(r.t, c.text);
    EXPECT_EQ(r.take(), c.want) << c.text;
    EXPECT_EQ(r.t.col, c.end_col) << c.text;
  }
  test::TestTerminal edge;  // a character into the last column leaves the wrap pending
  edge.t.utf8 = true;
  set_position(edge.t, 3, 78);
  write_text(edge.t, "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(edge.t.row, 4);
  EXPECT_EQ(edge.t.col, 0);
  EXPECT_TRUE(edge.t.wrap_pending);
}

TEST(ReadChar, ExtendedKeysBecomeAnsiSequences) {
  struct Case {
    int scan;
    const char* seq;
  };
  const Case cases[] = {{0x47, "\033[H"}, {0x48, "\033[A"}, {0x49, "\033[D"}, {0x4B, "\033[D"},
                        {0x4D, "\033[C"}, {0x4F, "\033[E"}, {0x50, "\033[B"}, {0x51, "\033[C"}};
  for (const auto& c : cases) {
    test::TestTerminal r;
    r.keys = {0, c.scan, 'q'};
    std::string got;
    for (int i = 0; i < 3; ++i) got.push_back(static_cast<char>(read_char(r.t)));
    EXPECT_EQ(got, c.seq) << c.scan;
    EXPECT_EQ(read_char(r.t), 'q');
  }
  test::TestTerminal other;  // an extended key we do not know is skipped
  other.keys = {0, 0x3B, 'k'};
  EXPECT_EQ(read_char(other.t), 'k');
  EXPECT_EQ(read_char(other.t), KEY_END_OF_INPUT);
}

TEST(ReadChar, PendingInterruptIsControlC) {
  test::TestTerminal r;
  int pending = 1;
  r.t.take_interrupt = [&] { return pending-- > 0; };
  r.keys = {'a'};
  EXPECT_EQ(read_char(r.t), 3);
  EXPECT_EQ(read_char(r.t), 'a');
}

TEST(MessageLine, CentredOnTheLastLineOrToStdout) {
  test::TestTerminal r;
  put_message(r.t, "Hello");
  EXPECT_EQ(r.take(), "\033[25;1H\033[K\033[25;38HHello");
  EXPECT_EQ(r.t.last_message, "Hello");
  r.t.has_terminal = false;
  put_message(r.t, "Batch");
  EXPECT_EQ(r.take(), "Batch\n\r");
  EXPECT_EQ(get_capability(r.t, "so"), "\033[7m");
  EXPECT_EQ(get_capability(r.t, "se"), "\033[m\033[1;37m");
  EXPECT_EQ(get_capability(r.t, "ku"), "");
  EXPECT_EQ(start_bold(r.t), -1);
}

TEST(BottomRow, NothingScrollsTheScreen) {
  // Text running past the bottom-right cell is dropped; a message longer
  // than the row takes the rows above the last, whole.
  test::TestTerminal r;
  r.resize(r.t, 24, 80);
  const test::ScreenGrid& grid = r.grid;
  put_line(r.t, 0, 0, "top");
  put_line(r.t, 23, 70, "0123456789overflow");
  EXPECT_EQ(grid.row(0), "top");
  EXPECT_EQ(grid.row(23), std::string(70, ' ') + "0123456789");
  const std::string long_message = std::string(80, 'a') + "[ENOSPC].";
  put_message(r.t, long_message);
  EXPECT_EQ(grid.row(0), "top");
  EXPECT_EQ(grid.row(22), std::string(80, 'a'));
  EXPECT_EQ(grid.row(23), "[ENOSPC].");
}

TEST(Resize, SizeThenTheScreensRedraw) {
  test::TestTerminal r;
  int rows = 24, cols = 80, redraws = 0;
  r.t.size_source = [&](int* r_, int* c_) {
    *r_ = rows;
    *c_ = cols;
  };
  update_size(r.t);
  EXPECT_EQ(r.t.lines, 23);
  r.keys = {KEY_RESIZED, 'x'};
  {
    ResizeHook hook(r.t, [&] {
      ++redraws;
      EXPECT_EQ(r.t.lines, 39);
      EXPECT_EQ(r.t.columns, 132);
    });
    rows = 40;
    cols = 132;
    EXPECT_EQ(read_char(r.t), 'x');  // the resize is taken on the way
  }
  EXPECT_EQ(redraws, 1);
  EXPECT_FALSE(r.t.on_resize);  // the hook before it is back
  // A screen that starts itself again gets the resize as a key.
  r.keys.push_back(KEY_RESIZED);
  rows = 20;
  cols = 60;
  EXPECT_EQ(read_char_or_resize(r.t), KEY_RESIZED);
  EXPECT_EQ(r.t.lines, 19);
  EXPECT_EQ(r.t.columns, 60);
}

// What the terminal shows follows the locale's codeset alone; the display
// flags only when the screens are to be drawn.
TEST(LocaleCharset, TakenFromTheCodeset) {
  struct Case {
    const char* locale;
    bool full_screen;
    std::string charset;
    bool utf8;
  } cases[] = {
      {"C.UTF-8", true, "UTF-8", true},
      {"C.UTF-8", false, "UTF-8", false},
      {"C", true, "ANSI_X3.4-1968", false},
  };
  for (const Case& c : cases) {
    ASSERT_NE(std::setlocale(LC_CTYPE, c.locale), nullptr) << c.locale;
    Terminal t;
    take_locale_charset(t, c.full_screen);
    EXPECT_EQ(t.charset, c.charset) << c.locale;
    EXPECT_EQ(t.utf8, c.utf8) << c.locale << c.full_screen;
    EXPECT_FALSE(t.eight_bit) << c.locale;
    EXPECT_EQ(display_charset(t), c.charset) << c.locale;
  }
  std::setlocale(LC_CTYPE, "C");
}

}  // namespace
}  // namespace vek
