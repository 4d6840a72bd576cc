// The decoders on arbitrary bytes: base64 gives at most three bytes for
// every four characters (and base64 of anything decodes back to it),
// quoted-printable never grows the text, and encoded words decode to text
// without control characters.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mime/decode.h"
#include "mime/header_words.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string out;
  vek::decode_base64(in, &out);
  if (out.size() > size / 4 * 3 + 2) std::abort();
  out.clear();
  vek::decode_quoted_printable(in, &out);
  if (out.size() > size) std::abort();
  std::string back;
  vek::decode_base64(vek::encode_base64(in), &back);
  if (back != in) std::abort();
  std::string words = vek::decode_header_words(in, "UTF-8");
  for (char c : words)
    if (static_cast<unsigned char>(c) < 0x20) std::abort();
  return 0;
}
