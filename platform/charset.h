// Character sets: what the terminal shows (from the locale) and conversion
// between sets (iconv), for mail text written in a set the terminal lacks.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// Takes the character set of the user's locale (LC_ALL, LC_CTYPE, LANG) for
// this program.  Program mains call it once before terminal_charset.
void use_locale_charset();

// The terminal's character set as iconv names it ("UTF-8", "ANSI_X3.4-1968"
// for plain ASCII...).
std::string terminal_charset();

// Converts `in` from the set `from` into `to`.  Characters `to` lacks become
// '?', and bytes that are not valid in `from` become '?' too, so the text is
// never cut short.  Returns 0, or -1 when iconv knows no such set (*out is
// then untouched).
[[nodiscard]] int convert_charset(std::string_view from, std::string_view to, std::string_view in,
                                  std::string* out);

}  // namespace platform
