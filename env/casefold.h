// Case folding of UTF-8 text for matching and sorting: a letter and its
// capital compare equal in Latin, Greek, Cyrillic and Armenian, not only in
// ASCII.  A simple fold (one character for one): "ß" stays "ß".  Bytes that
// are not valid UTF-8 pass through unchanged, so 8-bit text folds its ASCII.
#pragma once
#include <string>
#include <string_view>

namespace vek {

// The small letter a code point folds to (itself when it has none).
char32_t fold_code_point(char32_t c);

// `text` with every letter folded.
std::string fold_case(std::string_view text);

// Whether `text`, folded, contains `folded_pattern` (already folded); an
// empty pattern matches nothing.  Pure ASCII is compared without copying.
bool folded_contains(std::string_view text, std::string_view folded_pattern);

}  // namespace vek
