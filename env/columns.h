// How many screen columns text takes, and cutting text to columns, the same
// way for the terminal driver, the pager and the index.  On a UTF-8
// terminal a whole, printable character takes the columns the screen gives
// it (two for wide East Asian ones, none for combining marks); anything
// else, and every byte on another terminal, is one column.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace vek {

// A whole, shortest-form UTF-8 character at the front of `s`: its length in
// bytes (the code point in *cp), or 0 when the bytes are not one.
std::size_t utf8_sequence(std::string_view s, char32_t* cp);

// Columns a character takes on a UTF-8 terminal.
int char_columns(char32_t cp);

// Bytes of the unit at the front of `s` as the terminal driver writes it,
// and its columns in *width: a printable UTF-8 character (U+00A0 on) on a
// UTF-8 terminal, else one byte of one column.
std::size_t next_display_unit(std::string_view s, bool utf8, int* width);

// Columns `text` takes.
int text_columns(std::string_view text, bool utf8);

// Text gathered unit by unit up to a number of columns: where text is cut
// and how it is padded is decided here alone.  A unit is what the caller
// shows as one (a character, or a form such as "^A" for a control byte)
// and is never split.
class ColumnFit {
 public:
  explicit ColumnFit(int columns) : columns_(columns) {}
  // Appends `unit` of `width` columns; false, appending nothing, when it
  // would pass the limit (the text is then complete).
  bool add(std::string_view unit, int width);
  int used() const { return used_; }
  // The text, padded with blanks to exactly the limit when `pad` is set.
  std::string take(bool pad);

 private:
  int columns_;
  int used_ = 0;
  std::string text_;
};

// `text` cut to at most `columns` columns, never inside a character, and
// padded with blanks to exactly `columns` when `pad` is set.
std::string fit_text(std::string_view text, int columns, bool utf8, bool pad);

}  // namespace vek
