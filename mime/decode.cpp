/*
 * Decodes MIME transfer encodings and encodes base64 for outgoing parts. encoding_named maps a
 * header value to an encoding, and decode_body hands the body to decode_base64 or
 * decode_quoted_printable, or copies it as it is. Every decoder appends to the caller's string and
 * never clears it, so a body can be built from several pieces. BASE64_VALUES is built at compile
 * time from the alphabet and maps each byte to its 6-bit value, or to NOT_BASE64.
 */
#include "mime/decode.h"

#include <array>
#include <cstdint>

#include "env/strings.h"

namespace vek {
namespace {

constexpr std::string_view BASE64_ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t NOT_BASE64 = 0xff;
constexpr std::size_t BASE64_LINE = 76;  // characters per encoded line (RFC 2045)

// Every byte starts as NOT_BASE64 and only the 64 alphabet characters get 0-63, so '=' and line
// ends fall to decode_base64's non-alphabet branch.
constexpr std::array<std::uint8_t, 256> base64_values() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = NOT_BASE64;
  for (std::size_t i = 0; i < BASE64_ALPHABET.size(); ++i)
    t[static_cast<unsigned char>(BASE64_ALPHABET[i])] = static_cast<std::uint8_t>(i);
  return t;
}
constexpr auto BASE64_VALUES = base64_values();

// -1 marks a character that is not a hex digit; upper and lower case letters both count.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Line-end characters left after trimming are dropped, and comparison is in lower case, so
// "Base64\r\n" is base64; an empty value is known and means none.
TransferEncoding encoding_named(std::string_view value, bool* known) {
  std::string v = lower_copy(trim_blanks(value));
  while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.pop_back();
  *known = true;
  if (v == "base64") return TransferEncoding::base64;
  if (v == "quoted-printable") return TransferEncoding::quoted_printable;
  if (!(v == "7bit" || v == "8bit" || v == "binary" || v == "none" || v.empty())) *known = false;
  return TransferEncoding::none;
}

void decode_base64(std::string_view in, std::string* out) {
  // Each 4 characters give 3 bytes; the extra 3 cover a short last group.
  out->reserve(out->size() + in.size() / 4 * 3 + 3);
  std::uint32_t group = 0;  // the bits of the characters read so far
  int count = 0;            // characters in `group`, 0..3
  int pads = 0;             // '=' seen since the group began
  for (char ch : in) {
    std::uint8_t v = BASE64_VALUES[static_cast<unsigned char>(ch)];
    if (v != NOT_BASE64) {
      if (pads) break;  // data after a pad: the encoded text has ended
      // Each character adds 6 bits at the bottom; after four, the 24 bits split into three bytes,
      // e.g. values 0,0,0,1 give bytes 0,0,1.
      group = (group << 6) | v;
      if (++count == 4) {
        out->push_back(static_cast<char>(group >> 16));
        out->push_back(static_cast<char>(group >> 8));
        out->push_back(static_cast<char>(group));
        group = 0;
        count = 0;
      }
      continue;
    }
    // A pad counts only after two characters of a group; enough pads to
    // fill the group end the text.
    if (ch == '=' && count >= 2 && count + ++pads >= 4) break;
  }
  // Leftover bits: 2 characters hold 12 bits, whose top 8 make one byte (group >> 4); 3 hold 18
  // bits, giving two bytes (>> 10 and >> 2, with the char cast keeping the low 8 bits).
  if (count == 2) {
    out->push_back(static_cast<char>(group >> 4));
  } else if (count == 3) {
    out->push_back(static_cast<char>(group >> 10));
    out->push_back(static_cast<char>(group >> 2));
  }
}

void decode_quoted_printable(std::string_view in, std::string* out) {
  out->reserve(out->size() + in.size());
  std::size_t i = 0;
  const std::size_t n = in.size();
  while (i < n) {
    // Runs without '=' are copied whole with a single find and append.
    std::size_t eq = in.find('=', i);
    if (eq == std::string_view::npos) {
      out->append(in.substr(i));
      break;
    }
    out->append(in.substr(i, eq - i));
    i = eq + 1;
    if (i < n) {
      int hi = hex_value(in[i]);
      int lo = i + 1 < n ? hex_value(in[i + 1]) : -1;
      // Example: "=3D" gives 3 * 16 + 13 = 61, which is the byte '='.
      if (hi >= 0 && lo >= 0) {
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    // A soft line break: "=" then blanks (added in transit) then the line end.
    std::size_t j = i;
    while (j < n && (in[j] == ' ' || in[j] == '\t')) ++j;
    if (j < n && in[j] == '\n') {
      i = j + 1;
      continue;
    }
    if (j + 1 < n && in[j] == '\r' && in[j + 1] == '\n') {
      i = j + 2;
      continue;
    }
    // This also covers '=' followed only by blanks at the very end of the text.
    if (j == n) {  // "=" at the very end: a soft break with nothing after
      i = n;
      continue;
    }
    // In a broken sequence such as "=G1" only the '=' is written here; i still points at 'G', so
    // the next pass copies the rest as plain text.
    out->push_back('=');
  }
}

void decode_body(TransferEncoding encoding, std::string_view in, std::string* out) {
  switch (encoding) {
    case TransferEncoding::base64: decode_base64(in, out); break;
    case TransferEncoding::quoted_printable: decode_quoted_printable(in, out); break;
    case TransferEncoding::none: out->append(in); break;
  }
}

// The reserve is 4 characters per 3 bytes, plus one newline per 57 input bytes (57 bytes make 76
// characters), plus a small margin.
std::string encode_base64(std::string_view in) {
  std::string out;
  out.reserve(in.size() / 3 * 4 + in.size() / 57 + 8);
  std::size_t col = 0;
  // put breaks the line after every 76th character, even in the middle of a group.
  auto put = [&](char c) {
    out.push_back(c);
    if (++col == BASE64_LINE) {
      out.push_back('\n');
      col = 0;
    }
  };
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    std::uint32_t g = (static_cast<unsigned char>(in[i]) << 16) |
                      (static_cast<unsigned char>(in[i + 1]) << 8) |
                      static_cast<unsigned char>(in[i + 2]);
    put(BASE64_ALPHABET[g >> 18]);
    put(BASE64_ALPHABET[(g >> 12) & 63]);
    put(BASE64_ALPHABET[(g >> 6) & 63]);
    put(BASE64_ALPHABET[g & 63]);
  }
  // Example: one byte 0x41 left over gives g = 0x410000, characters 16 and 16 ("QQ"), then "==".
  if (std::size_t rest = in.size() - i) {
    std::uint32_t g = static_cast<unsigned char>(in[i]) << 16;
    if (rest == 2) g |= static_cast<unsigned char>(in[i + 1]) << 8;
    put(BASE64_ALPHABET[g >> 18]);
    put(BASE64_ALPHABET[(g >> 12) & 63]);
    put(rest == 2 ? BASE64_ALPHABET[(g >> 6) & 63] : '=');
    put('=');
  }
  // This closes a partial last line; output that fills its last line exactly already ends in '\n',
  // and empty input gives an empty string.
  if (col != 0) out.push_back('\n');
  return out;
}

}  // namespace vek
