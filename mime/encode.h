// The MIME forms text takes on its way out: quoted-printable bodies, RFC 2047
// encoded words for header text that is not plain ASCII, and RFC 2231
// parameter values for file names.  Every result is 7-bit and safe inside a
// header (no line end but the folds these functions make themselves).
#pragma once
#include <string>
#include <string_view>

namespace vek {

// True when some byte is above 127.
bool has_8bit(std::string_view text);
// True when the text is well-formed UTF-8 (plain ASCII is).
bool is_valid_utf8(std::string_view text);
// The length of the longest line (LF ends a line; a CR before it counts).
std::size_t longest_line(std::string_view text);

// Quoted-printable of a text whose lines end in LF: lines of at most 76
// characters (soft breaks "=" where longer), '=' and bytes outside 33..126
// as "=XX" except blanks inside a line; a blank at a line's end, a "From "
// and a lone "." at a line's start are encoded too, so no mailbox or SMTP
// server changes the text.  A last line without LF keeps none.
std::string encode_quoted_printable(std::string_view text);

// Header text made 7-bit: unchanged when it is printable ASCII (tabs
// allowed); else
// encoded words in UTF-8 (Q when most of it is ASCII, B otherwise), none
// longer than 75 characters and never splitting a character, folded with
// "\n " so that no line passes 76 columns when the text starts at `column`.
// The text must be UTF-8.
std::string encode_header_text(std::string_view utf8, std::size_t column);

// An address list ("Ann <a@x>, b@y (Bob)") with each non-ASCII display
// name (the phrase before '<') and comment encoded as above; the addresses
// themselves are left as they are.
std::string encode_address_names(std::string_view list);

// `name="value"` for a plain ASCII value, else the RFC 2231 form
// `name*=UTF-8''%E2%82%AC.pdf` (continued as name*0*, name*1*... on folded
// lines when long).  The value must be UTF-8.
std::string mime_parameter(std::string_view name, std::string_view utf8);

}  // namespace vek
