// The content transfer encodings of MIME bodies: base64 and quoted-printable
// decoding (and base64 encoding for parts being sent).  Decoding never fails:
// mail in the wild breaks every rule, and a reader must still show it.
#pragma once
#include <string>
#include <string_view>

namespace vek {

enum class TransferEncoding {
  none,              // 7bit, 8bit, binary, or a value we do not know
  base64,            // RFC 2045 section 6.8
  quoted_printable,  // RFC 2045 section 6.7
};

// The encoding a Content-Transfer-Encoding value names (blanks around it and
// letter case ignored); *known is false for a value that is none of base64,
// quoted-printable, 7bit, 8bit, binary or none.
TransferEncoding encoding_named(std::string_view value, bool* known);

// Appends the decoded bytes.  Characters outside the alphabet (line ends,
// blanks, stray punctuation) are skipped; decoding ends after the padding
// that closes a group; a last group without padding gives the bytes its
// characters hold (a single dangling character gives none).
void decode_base64(std::string_view in, std::string* out);

// Appends the decoded bytes: "=XX" (hexadecimal, either case) is that byte,
// "=" at a line end (LF or CR LF, blanks before it allowed) joins the lines,
// and anything else, a broken "=" sequence included, is copied as it is.
void decode_quoted_printable(std::string_view in, std::string* out);

// Appends `in` decoded by `encoding`.
void decode_body(TransferEncoding encoding, std::string_view in, std::string* out);

// Base64 of `in` in lines of 76 characters, each ending in "\n".
std::string encode_base64(std::string_view in);

}  // namespace vek
