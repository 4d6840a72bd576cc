/*
 * Emulates the terminal the driver writes to, for tests: feed() parses output bytes into a grid of
 * cells, sending control sequences to sequence() and printable characters to put(), and tracking
 * the cursor, the current pen and a deferred wrap the way a real terminal does. row(), text() and
 * find_row() read the result back as plain text with trailing blanks dropped, so tests can compare
 * screens with strings.
 */
#include "tests/support/screen_grid.h"

#include <algorithm>
#include <cstdlib>

namespace vek::test {

ScreenGrid::ScreenGrid(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)) {}

void ScreenGrid::clear_range(int from, int to) {
  // Both ends are clamped to the grid, so a range that runs past the last cell is cut short
  // instead of writing out of bounds.
  for (int k = std::max(from, 0); k < std::min(to, rows_ * columns_); ++k) cells_[k] = Cell{};
}

void ScreenGrid::line_feed() {
  if (row_ < rows_ - 1) {
    ++row_;
    return;
  }
  // On the bottom row a line feed scrolls: the top row is dropped and resize() appends one row of
  // default cells at the bottom.
  cells_.erase(cells_.begin(), cells_.begin() + columns_);
  cells_.resize(static_cast<std::size_t>(rows_ * columns_));
}

void ScreenGrid::put(char c, std::string_view glyph) {
  // A character written into the last column leaves the cursor there; only the next character
  // wraps, scrolling if it is on the bottom row.
  if (wrap_pending_) {
    wrap_pending_ = false;
    col_ = 0;
    line_feed();
  }
  Cell cell = pen_;
  cell.ch = c;
  cell.glyph.assign(glyph);
  cells_[row_ * columns_ + col_] = cell;
  if (col_ == columns_ - 1)
    wrap_pending_ = true;
  else
    ++col_;
}

void ScreenGrid::sequence(char final, std::string_view params) {
  std::vector<int> n;
  std::size_t i = 0;
  // An empty field counts as 0, which arg() turns into the default: "\033[;H" gives {0,0} and
  // homes the cursor, and "5;10" gives {5,10}, which 'H' turns into row 4, column 9.
  while (i <= params.size()) {
    std::size_t j = params.find(';', i);
    if (j == std::string_view::npos) j = params.size();
    n.push_back(j > i ? std::atoi(std::string(params.substr(i, j - i)).c_str()) : 0);
    i = j + 1;
  }
  auto arg = [&](std::size_t k, int dflt) { return k < n.size() && n[k] > 0 ? n[k] : dflt; };
  wrap_pending_ = false;
  switch (final) {
    case 'H':
    case 'f':
      row_ = std::clamp(arg(0, 1) - 1, 0, rows_ - 1);
      col_ = std::clamp(arg(1, 1) - 1, 0, columns_ - 1);
      break;
    case 'A': row_ = std::max(0, row_ - arg(0, 1)); break;
    case 'B': row_ = std::min(rows_ - 1, row_ + arg(0, 1)); break;
    case 'C': col_ = std::min(columns_ - 1, col_ + arg(0, 1)); break;
    case 'D': col_ = std::max(0, col_ - arg(0, 1)); break;
    case 'J':
      // n always holds at least one value, since even empty params push a 0.
      if (n[0] == 2)
        clear_range(0, rows_ * columns_);
      else
        clear_range(row_ * columns_ + col_, rows_ * columns_);
      break;
    case 'K': clear_range(row_ * columns_ + col_, (row_ + 1) * columns_); break;
    case 'm':
      for (int v : n) {
        // 0 resets the pen, so "\033[m\033[1;37m" first clears every attribute, then sets bold and
        // foreground 7.
        if (v == 0)
          pen_ = Cell{};
        else if (v == 1)
          pen_.attr |= ATTR_BOLD;
        else if (v == 4)
          pen_.attr |= ATTR_UNDERLINE;
        else if (v == 5)
          pen_.attr |= ATTR_BLINK;
        else if (v == 7)
          pen_.attr |= ATTR_REVERSE;
        else if (v >= 30 && v <= 37)
          pen_.fg = static_cast<std::uint8_t>(v - 30);
        else if (v >= 40 && v <= 47)
          pen_.bg = static_cast<std::uint8_t>(v - 40);
      }
      break;
    default: break;
  }
}

void ScreenGrid::feed(std::string_view bytes) {
  for (char c : bytes) {
    if (!pending_.empty()) {
      pending_ += c;
      // A two-byte escape such as "\033=" or "\033>" is dropped; only ESC [ goes on to collect
      // parameters until a final byte in 0x40..0x7e.
      if (pending_.size() == 2 && c != '[') {
        pending_.clear();  // ESC = and the like: no effect on the grid
      } else if (pending_.size() > 2 && c >= 0x40 && c <= 0x7e) {
        std::string_view body(pending_);
        body.remove_prefix(2);
        body.remove_suffix(1);
        // Private "?" sequences, such as the keypad switch, do not touch the grid.
        if (!body.starts_with('?')) sequence(c, body);
        pending_.clear();
      }
      continue;
    }
    unsigned char u = static_cast<unsigned char>(c);
    if (utf8_need_ > 0 && (u & 0xC0) == 0x80) {
      utf8_ += c;
      // The whole UTF-8 sequence goes into one cell as its glyph, so row() shows the character,
      // and '?' is its ch.
      if (--utf8_need_ == 0) put('?', utf8_);
      continue;
    }
    // The byte that broke the sequence is still handled below as a fresh byte.
    if (utf8_need_ > 0) {  // a broken character shows as one '?'
      utf8_need_ = 0;
      put('?');
    }
    if (u >= 0xC2 && u <= 0xF4) {
      utf8_.assign(1, c);
      utf8_need_ = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : 1;
      continue;
    }
    switch (c) {
      case '\033': pending_.assign(1, c); break;
      case '\r':
        col_ = 0;
        wrap_pending_ = false;
        break;
      case '\n':
        line_feed();
        wrap_pending_ = false;
        break;
      case '\b':
        if (col_ > 0) --col_;
        wrap_pending_ = false;
        break;
      case '\t': col_ = std::min(columns_ - 1, (col_ / 8 + 1) * 8); break;
      case '\a': break;
      default:
        if (static_cast<unsigned char>(c) >= 32) put(c);
    }
  }
}

std::string ScreenGrid::row(int r) const {
  std::string s;
  for (int c = 0; c < columns_; ++c) {
    const Cell& cell = at(r, c);
    if (cell.glyph.empty())
      s += cell.ch;
    else
      s += cell.glyph;
  }
  // With find_last_not_of returning npos on an all-blank row, npos + 1 wraps to 0 and the row
  // becomes empty.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string ScreenGrid::text() const {
  std::string all;
  int last = rows_ - 1;
  while (last >= 0 && row(last).empty()) --last;
  for (int r = 0; r <= last; ++r) all += row(r) + "\n";
  return all;
}

int ScreenGrid::find_row(std::string_view needle) const {
  for (int r = 0; r < rows_; ++r)
    if (row(r).find(needle) != std::string::npos) return r;
  return -1;
}

}  // namespace vek::test
