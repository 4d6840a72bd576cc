/*
 * Measures and cuts text by screen columns. utf8_sequence decodes one strict UTF-8 character,
 * char_columns gives its width from fixed code point ranges, and next_display_unit joins the two
 * into the unit the terminal writes, falling back to one byte of one column. text_columns adds up
 * those units, and fit_text feeds them one by one into a ColumnFit, which alone decides where the
 * text stops and how it is padded.
 */
#include "env/columns.h"

#include <utility>

namespace vek {
namespace {

bool between(char32_t c, char32_t lo, char32_t hi) {
  return c >= lo && c <= hi;
}

}  // namespace

std::size_t utf8_sequence(std::string_view s, char32_t* out) {
  if (s.empty()) return 0;
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  std::size_t n;
  char32_t cp;
  // Leads 0xC0 and 0xC1 can only start overlong two-byte forms, so the range begins at 0xC2; for
  // example C3 A9 gives (0x03 << 6) | 0x29 = U+00E9 in two bytes.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // Overlong three- and four-byte forms, values past U+10FFFF and surrogates are refused, so only
  // the shortest form of a real code point is accepted.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      between(cp, 0xD800, 0xDFFF))
    return 0;
  *out = cp;
  return n;
}

int char_columns(char32_t c) {
  if (between(c, 0x0300, 0x036F) || between(c, 0x1AB0, 0x1AFF) || between(c, 0x1DC0, 0x1DFF) ||
      between(c, 0x20D0, 0x20FF) || between(c, 0xFE20, 0xFE2F) || c == 0x200B || c == 0x200D)
    return 0;
  if (between(c, 0x1100, 0x115F) || between(c, 0x2E80, 0x303E) || between(c, 0x3041, 0x33FF) ||
      between(c, 0x3400, 0x4DBF) || between(c, 0x4E00, 0x9FFF) || between(c, 0xA000, 0xA4CF) ||
      between(c, 0xAC00, 0xD7A3) || between(c, 0xF900, 0xFAFF) || between(c, 0xFE30, 0xFE4F) ||
      between(c, 0xFF00, 0xFF60) || between(c, 0xFFE0, 0xFFE6) || between(c, 0x1F300, 0x1F64F) ||
      between(c, 0x1F900, 0x1F9FF) || between(c, 0x20000, 0x3FFFD))
    return 2;
  return 1;
}

std::size_t next_display_unit(std::string_view s, bool utf8, int* width) {
  *width = 1;
  if (!utf8 || s.empty() || static_cast<unsigned char>(s[0]) < 0x80) return 1;
  char32_t cp = 0;
  std::size_t n = utf8_sequence(s, &cp);
  // C1 controls (U+0080..U+009F) and malformed bytes advance by one byte only, so each byte after
  // them is measured as a unit of its own.
  if (n == 0 || cp < 0xA0) return 1;
  *width = char_columns(cp);
  return n;
}

int text_columns(std::string_view text, bool utf8) {
  int total = 0;
  for (std::size_t i = 0; i < text.size();) {
    int w = 0;
    i += next_display_unit(text.substr(i), utf8, &w);
    total += w;
  }
  return total;
}

bool ColumnFit::add(std::string_view unit, int width) {
  // A zero-width unit still fits on a full line; the first unit that is too wide ends the text
  // even if a narrower one follows.
  if (width > columns_ - used_) return false;
  text_.append(unit);
  used_ += width;
  return true;
}

std::string ColumnFit::take(bool pad) {
  if (pad && used_ < columns_) text_.append(static_cast<std::size_t>(columns_ - used_), ' ');
  return std::move(text_);
}

std::string fit_text(std::string_view text, int columns, bool utf8, bool pad) {
  ColumnFit fit(columns);
  for (std::size_t i = 0; i < text.size();) {
    int w = 0;
    std::size_t n = next_display_unit(text.substr(i), utf8, &w);
    // In 3 columns, "ab" followed by a wide character stops after "ab", and with pad set the
    // result is "ab ".
    if (!fit.add(text.substr(i, n), w)) break;
    i += n;
  }
  return fit.take(pad);
}

}  // namespace vek
