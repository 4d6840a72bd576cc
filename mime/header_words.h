// RFC 2047 encoded words ("=?UTF-8?Q?caf=C3=A9?=") in header values, decoded
// for display only: stored files always keep the header as it came.
#pragma once
#include <string>
#include <string_view>

namespace vek {

// The header value with its encoded words decoded and converted into
// `charset` (the terminal's).  The blanks between two encoded words go; a
// word in a charset nobody knows, or that is malformed, stays as written.
// Control characters (and the C1 controls of a UTF-8 result) become '?', so
// a header can never send the terminal a command.
std::string decode_header_words(std::string_view value, std::string_view charset);

// Control characters of a text for display made harmless: tab becomes a
// blank, other C0 controls, DEL and (for UTF-8) the C1 controls become '?'.
std::string displayable(std::string_view text, bool utf8);

}  // namespace vek
