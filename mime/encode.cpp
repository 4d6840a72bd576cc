/*
 * Encodes text for outgoing mail: bodies as quoted-printable, header text as RFC 2047 encoded
 * words, display names and comments inside address lists, and MIME parameters in RFC 2231 form.
 * The header encoders pass plain ASCII through unchanged, so only text with 8-bit or control bytes
 * becomes encoded words. encode_address_names finds the pieces that may be encoded and hands each
 * to encode_header_text along with the column where it starts, so folding keeps to the 76-column
 * line. char_length keeps UTF-8 characters whole where header text is cut into words.
 */
#include "mime/encode.h"

#include <cstdint>

namespace vek {
namespace {

constexpr std::string_view HEX = "0123456789ABCDEF";
constexpr std::size_t QP_LINE = 76;      // RFC 2045: encoded lines at most 76
constexpr std::size_t WORD_MOST = 75;    // RFC 2047: an encoded word at most 75
constexpr std::size_t HEADER_LINE = 76;  // where header text is folded
constexpr std::size_t PARAM_PIECE = 60;  // characters of one RFC 2231 piece
constexpr std::string_view Q_HEAD = "=?UTF-8?Q?";
constexpr std::string_view B_HEAD = "=?UTF-8?B?";
constexpr std::string_view WORD_TAIL = "?=";
constexpr std::string_view BASE64_ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Appends lead and then two upper-case hex digits, so 0xE9 with '=' gives "=E9".
void put_hex(std::string& out, unsigned char c, char lead) {
  out += lead;
  out += HEX[c >> 4];
  out += HEX[c & 15];
}

// Q may carry these as they are in every place an encoded word may stand
// (RFC 2047 section 5, rule 3: phrases are the strictest).
bool q_plain(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' ||
         c == '*' || c == '+' || c == '-' || c == '/';
}

// The byte length of the UTF-8 character starting at `i` (1 for a stray byte).
std::size_t char_length(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte sets the length: below 0xC0 one byte (ASCII or a stray continuation byte), up to
  // 0xDF two, up to 0xEF three, else four. The length is then cut at the end of the string and at
  // the first byte that is not 10xxxxxx, so "\xC3A" counts 1.
  std::size_t n = c < 0xc0 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
  if (i + n > s.size()) n = s.size() - i;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return k;
  return n;
}

// A space becomes '_' as Q allows, and every other unsafe byte becomes =XX, so the UTF-8 bytes C3
// A9 become "=C3=A9".
std::string q_chars(std::string_view chunk) {
  std::string out;
  for (char ch : chunk) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == ' ')
      out += '_';
    else if (q_plain(c))
      out += ch;
    else
      put_hex(out, c, '=');
  }
  return out;
}

// Standard padded base64 without line breaks, because an encoded word must stay on one line.
std::string b_chars(std::string_view in) {
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    std::uint32_t g = (static_cast<unsigned char>(in[i]) << 16) |
                      (static_cast<unsigned char>(in[i + 1]) << 8) |
                      static_cast<unsigned char>(in[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += BASE64_ALPHABET[(g >> shift) & 63];
  }
  if (std::size_t rest = in.size() - i) {
    std::uint32_t g = static_cast<unsigned char>(in[i]) << 16;
    if (rest == 2) g |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += BASE64_ALPHABET[g >> 18];
    out += BASE64_ALPHABET[(g >> 12) & 63];
    out += rest == 2 ? BASE64_ALPHABET[(g >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool plain_ascii(std::string_view s) {
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    // A tab is allowed; any other control byte, DEL, or a byte of 0x80 or more makes the text need
    // encoding.
    if (c >= 0x80 || (c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

// ASCII text passes as it is, even one that holds encoded words already
// (a subject taken over from a message that was never decoded).
bool needs_words(std::string_view s) {
  return !plain_ascii(s);
}

}  // namespace

bool has_8bit(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Lead bytes 0x80-0xC1 and 0xF5-0xFF give n = 0 and fail; for the others, char_length confirms
    // that all n - 1 continuation bytes are present.
    std::size_t n = c >= 0xc2 && c < 0xe0   ? 2
                    : c >= 0xe0 && c < 0xf0 ? 3
                    : c >= 0xf0 && c < 0xf5 ? 4
                                            : 0;
    if (n == 0 || char_length(s, i) != n) return false;
    i += n;
  }
  return true;
}

// A final '\n' closes the last line and does not start an empty one, and a '\r' counts toward the
// length; e.g. "ab\ncde" gives 3.
std::size_t longest_line(std::string_view text) {
  std::size_t most = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t nl = text.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    if (end - start > most) most = end - start;
    start = end + 1;
  }
  return most;
}

// Each line, whether it ends in LF or CR LF, is encoded on its own and ended with a bare '\n';
// text without a final newline gets none added.
std::string encode_quoted_printable(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    bool ended = nl != std::string_view::npos;
    std::string_view line = text.substr(start, (ended ? nl : text.size()) - start);
    start = ended ? nl + 1 : text.size();
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string enc;
    std::size_t col = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      bool last = i + 1 == line.size();
      std::string piece;
      // Printable ASCII other than '=' stays literal, and so do blanks, except as the last byte of
      // a line, where transport may strip them.
      bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last);
      // Hex-encoding the first byte of "From " or of a lone "." keeps mbox readers and SMTP's
      // end-of-data dot from misreading the line.
      if (i == 0 && (line.starts_with("From ") || line == ".")) literal = false;
      if (literal)
        piece = static_cast<char>(c);
      else
        put_hex(piece, c, '=');
      // Room is kept for the soft break's '=' unless this ends the line.
      std::size_t room = last ? QP_LINE : QP_LINE - 1;
      // Example: at col 74, the 3-byte piece "=E9" that does not end the line gives 77 > 75, so
      // "=\n" comes first and the piece starts the next line.
      if (col + piece.size() > room) {
        enc += "=\n";
        col = 0;
      }
      enc += piece;
      col += piece.size();
    }
    out += enc;
    if (ended) out += '\n';
  }
  return out;
}

std::string encode_header_text(std::string_view utf8, std::size_t column) {
  if (!needs_words(utf8)) return std::string(utf8);
  std::size_t special = 0;
  for (char c : utf8)
    if (!q_plain(static_cast<unsigned char>(c)) && c != ' ') ++special;
  // Q is chosen when at most one byte in three needs escaping, since Q spends 3 characters per
  // escaped byte and B 4 per 3 bytes; e.g. 30 bytes with 10 special ones use Q.
  bool use_q = special * 3 <= utf8.size();
  std::string_view head = use_q ? Q_HEAD : B_HEAD;
  std::string out;
  std::size_t col = column;
  const std::size_t overhead = head.size() + WORD_TAIL.size();
  bool fold = false;  // the next word starts a continuation line
  for (std::size_t i = 0; i < utf8.size();) {
    // Words after the first each go on a continuation line of their own;
    // the decoder drops the fold between two encoded words.
    if (fold) {
      out += "\n ";
      col = 1;
    }
    fold = true;
    // room is what is left of the 76-column line, capped at 75 for a single word; a col already
    // past 76 gives 0.
    std::size_t room = HEADER_LINE > col ? HEADER_LINE - col : 0;
    if (room > WORD_MOST) room = WORD_MOST;
    std::size_t end = i;
    std::string body;
    // The chunk grows one whole UTF-8 character at a time and is re-encoded whole at each step,
    // since B padding cannot be extended; it stops before the word plus its 12 characters of head
    // and tail would overflow room.
    while (end < utf8.size()) {
      std::size_t n = char_length(utf8, end);
      std::string next =
          use_q ? q_chars(utf8.substr(i, end + n - i)) : b_chars(utf8.substr(i, end + n - i));
      if (overhead + next.size() > room) break;
      body = std::move(next);
      end += n;
    }
    // Not even one character fit: after a header name (col > 1) the loop goes round again, now
    // with fold set, and retries on a new continuation line at column 1; at column 1 the character
    // is taken anyway, so the loop always advances.
    if (end == i) {
      if (col > 1) continue;  // too little room after the header's name: fold first
      std::size_t n = char_length(utf8, end);
      body = use_q ? q_chars(utf8.substr(i, n)) : b_chars(utf8.substr(i, n));
      end += n;
    }
    out += head;
    out += body;
    out += WORD_TAIL;
    col += overhead + body.size();
    i = end;
  }
  return out;
}

std::string encode_address_names(std::string_view list) {
  if (!needs_words(list)) return std::string(list);
  std::string out;
  std::string phrase;  // text since the last comma or '>' that may be a display name
  // Only a phrase followed by '<' is treated as a display name and encoded, with its surrounding
  // blanks kept outside the word; any other phrase, or one that is plain ASCII, is copied as it
  // is.
  auto flush_phrase = [&](bool is_name) {
    if (phrase.empty()) return;
    if (!is_name || !needs_words(phrase)) {
      out += phrase;
      phrase.clear();
      return;
    }
    std::size_t a = phrase.find_first_not_of(" \t\n");
    std::size_t b = phrase.find_last_not_of(" \t\n");
    std::string lead = phrase.substr(0, a), tail = phrase.substr(b + 1);
    std::string name = phrase.substr(a, b - a + 1);
    // A quoted name is unquoted and its backslash escapes dropped before encoding, since an
    // encoded word cannot stand inside quotes; "A\"B" in quotes becomes A"B.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
      std::string bare;
      for (std::size_t k = 1; k + 1 < name.size(); ++k) {
        if (name[k] == '\\' && k + 2 < name.size()) ++k;
        bare += name[k];
      }
      name = bare;
    }
    // The column is counted from the last newline written to out, or from the start of out, plus
    // the blanks in lead.
    std::size_t line_start = out.rfind('\n');
    std::size_t col = out.size() + lead.size() - (line_start == std::string::npos ? 0 : line_start);
    out += lead + encode_header_text(name, col) + tail;
    phrase.clear();
  };
  bool quoted = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    char c = list[i];
    // Quoted text, escapes included, is gathered into the phrase whole, so commas and '<' inside
    // quotes do not split it.
    if (quoted) {
      phrase += c;
      if (c == '\\' && i + 1 < list.size())
        phrase += list[++i];
      else if (c == '"')
        quoted = false;
      continue;
    }
    if (c == '"') {
      quoted = true;
      phrase += c;
    } else if (c == '<') {
      flush_phrase(true);
      // An angle address is copied untouched up to and including its '>', or to the end of the
      // list when it is not closed.
      std::size_t close = list.find('>', i);
      std::size_t end = close == std::string_view::npos ? list.size() : close + 1;
      out += list.substr(i, end - i);
      i = end - 1;
    } else if (c == '(') {
      flush_phrase(false);
      // A comment, nested ones included, is encoded as one text.
      int depth = 0;
      std::size_t k = i;
      for (; k < list.size(); ++k) {
        if (list[k] == '\\') {
          ++k;
          continue;
        }
        if (list[k] == '(') ++depth;
        if (list[k] == ')' && --depth == 0) break;
      }
      std::string_view inner = list.substr(i + 1, (k < list.size() ? k : list.size()) - i - 1);
      std::size_t line_start = out.rfind('\n');
      // The extra 1 accounts for the '(' written before the encoded text.
      std::size_t col = out.size() + 1 - (line_start == std::string::npos ? 0 : line_start);
      out += '(';
      out += needs_words(inner) ? encode_header_text(inner, col) : std::string(inner);
      if (k < list.size()) out += ')';
      i = k;
    } else if (c == ',') {
      flush_phrase(false);
      out += c;
    } else {
      phrase += c;
    }
  }
  // Trailing text with no '<' after it is copied as it is.
  flush_phrase(false);
  return out;
}

std::string mime_parameter(std::string_view name, std::string_view utf8) {
  bool simple = plain_ascii(utf8) && utf8.find('\t') == std::string_view::npos;
  // A short plain value becomes a quoted-string with '"' and '\' escaped, e.g. filename="a.txt";
  // tabs, 8-bit bytes, control bytes, or a name and value of 70 or more characters take the RFC
  // 2231 form.
  if (simple && name.size() + utf8.size() < PARAM_PIECE + 10) {
    std::string out = std::string(name) + "=\"";
    for (char c : utf8) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  }
  // The prefix gives charset UTF-8 and an empty language; attribute characters stay as they are,
  // and every other byte becomes %XX.
  std::string value = "UTF-8''";
  for (char ch : utf8) {
    unsigned char c = static_cast<unsigned char>(ch);
    bool attr = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::string_view("!#$&+-.^_`|~").find(ch) != std::string_view::npos;
    if (attr)
      value += ch;
    else
      put_hex(value, c, '%');
  }
  if (value.size() <= PARAM_PIECE) return std::string(name) + "*=" + value;
  // Continuations; a piece never cuts a "%XX".
  std::string out;
  int n = 0;
  // Example: a 130-character value becomes name*0*, name*1* and name*2* with 60, 60 and 10
  // characters, each after ";\n "; if a piece would end on a '%' or one character after it, it
  // ends before that '%' instead.
  for (std::size_t i = 0; i < value.size(); ++n) {
    std::size_t end = i + PARAM_PIECE < value.size() ? i + PARAM_PIECE : value.size();
    if (end < value.size()) {
      if (value[end - 1] == '%')
        end -= 1;
      else if (end >= 2 && value[end - 2] == '%')
        end -= 2;
    }
    if (n > 0) out += ";\n ";
    out += std::string(name) + "*" + std::to_string(n) + "*=" + value.substr(i, end - i);
    i = end;
  }
  return out;
}

}  // namespace vek
