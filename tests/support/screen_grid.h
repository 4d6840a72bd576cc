// The bytes the terminal driver wrote, replayed onto an 80x25 grid the way
// an ANSI console shows them, so screen tests assert rows and attributes
// instead of escape sequences.  Understands what the package sends: cursor
// addressing and motions, clears, SGR attributes, CR, LF, BS and tabs;
// anything else is dropped.  A line feed on the last row scrolls the grid
// up; bytes of a UTF-8 character fill one cell.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vek::test {

// Cell attributes (SGR).
enum : std::uint8_t { ATTR_BOLD = 1, ATTR_UNDERLINE = 2, ATTR_REVERSE = 4, ATTR_BLINK = 8 };

struct Cell {
  char ch = ' ';
  std::string glyph;      // a UTF-8 character of more than one byte (ch is then '?')
  std::uint8_t attr = 0;  // ATTR_* bits
  std::uint8_t fg = 7;    // colour 0..7
  std::uint8_t bg = 0;
};

class ScreenGrid {
 public:
  explicit ScreenGrid(int rows = 25, int columns = 80);
  // Feeds more output; sequences may be split across calls.
  void feed(std::string_view bytes);
  // A row's text with trailing blanks removed.
  std::string row(int r) const;
  // Every row joined by '\n', trailing blank rows dropped.
  std::string text() const;
  const Cell& at(int r, int c) const { return cells_[r * columns_ + c]; }
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  // The first row holding `needle`, or -1.
  int find_row(std::string_view needle) const;

 private:
  void put(char c, std::string_view glyph = {});
  void line_feed();
  void sequence(char final, std::string_view params);
  void clear_range(int from, int to);
  int rows_, columns_;
  std::vector<Cell> cells_;
  int row_ = 0, col_ = 0;
  bool wrap_pending_ = false;
  Cell pen_;
  std::string pending_;  // an escape sequence not yet complete
  std::string utf8_;     // a UTF-8 character not yet complete
  std::size_t utf8_need_ = 0;
};

}  // namespace vek::test
