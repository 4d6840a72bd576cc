// Header text as the user reads and types it: RFC 2047 words decoded into
// the terminal's character set for showing, and into UTF-8, case-folded,
// for searching, limiting and sorting.  Only values that hold "=?" (or, on
// an 8-bit terminal, bytes above 127) are decoded, so the common ASCII
// header costs one scan.  The folder's bytes are never changed.
#pragma once
#include <string>
#include <string_view>

#include "folder/header_text.h"
#include "term/terminal.h"

namespace vek {

// A header value as the screen shows it (controls made harmless).
std::string shown_header(const Terminal& t, std::string_view raw);

// An address (list) value with its encoded words decoded for editing at a
// prompt: a decoded name that holds a comma, '<' or another special is put
// in quotes, so the address still parses as one.
std::string shown_address(const Terminal& t, std::string_view raw);

// How header values read for matching and sorting on this terminal.
HeaderReader header_reader(const Terminal& t);

// A pattern the user typed, as selection compares it: in UTF-8, folded.
std::string typed_pattern(const Terminal& t, std::string_view typed);

}  // namespace vek
