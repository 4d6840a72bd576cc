#include "mime/header_words.h"

#include "env/strings.h"
#include "mime/decode.h"
#include "platform/charset.h"

namespace vek {
namespace {

struct Word {
  std::size_t start = 0, end = 0;  // the whole "=?...?=" in the value
  std::string charset;             // lower case, language suffix removed
  std::string bytes;               // decoded, still in `charset`
};

// An encoded word at `pos` ("=?" there), or false.
bool read_word(std::string_view v, std::size_t pos, Word* w) {
  std::size_t q1 = v.find('?', pos + 2);
  if (q1 == std::string_view::npos || q1 + 2 >= v.size() || v[q1 + 2] != '?') return false;
  char enc = ascii_lower(v[q1 + 1]);
  if (enc != 'q' && enc != 'b') return false;
  std::size_t text = q1 + 3;
  std::size_t close = v.find("?=", text);
  if (close == std::string_view::npos) return false;
  std::string_view cs = v.substr(pos + 2, q1 - pos - 2);
  if (cs.empty()) return false;
  std::string_view body = v.substr(text, close - text);
  for (char c : body)
    if (c == ' ' || c == '\t') return false;  // a word holds no blanks
  w->start = pos;
  w->end = close + 2;
  w->charset = lower_copy(cs.substr(0, cs.find('*')));  // RFC 2231 language
  w->bytes.clear();
  if (enc == 'b') {
    decode_base64(body, &w->bytes);
  } else {
    std::string qp(body);
    for (char& c : qp)
      if (c == '_') c = ' ';
    decode_quoted_printable(qp, &w->bytes);
  }
  return true;
}

bool only_blanks(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

}  // namespace

std::string displayable(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\t') {
      out += ' ';
    } else if (c < 0x20 || c == 0x7f) {
      out += '?';
    } else if (utf8 && c == 0xc2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      out += '?';
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string decode_header_words(std::string_view value, std::string_view charset) {
  std::string out;
  std::size_t pos = 0;  // first byte not yet copied
  std::size_t scan = 0;
  // A run of adjacent words in one charset is converted as one piece, since
  // senders split a multi-byte character across two words.
  std::string run_bytes, run_charset;
  std::size_t run_start = 0;
  auto flush = [&](std::size_t run_end) {
    if (run_charset.empty()) return;
    std::string text;
    if (platform::convert_charset(run_charset, charset, run_bytes, &text) == 0)
      out += text;
    else
      out.append(value.substr(run_start, run_end - run_start));  // unknown: as written
    run_bytes.clear();
    run_charset.clear();
  };
  std::size_t last_end = 0;
  while ((scan = value.find("=?", scan)) != std::string_view::npos) {
    Word w;
    if (!read_word(value, scan, &w)) {
      scan += 2;
      continue;
    }
    bool adjacent = !run_charset.empty() && only_blanks(value.substr(last_end, w.start - last_end));
    if (adjacent && w.charset == run_charset) {
      run_bytes += w.bytes;
    } else {
      if (!adjacent) {
        flush(last_end);
        out.append(value.substr(pos, w.start - pos));
      } else {
        flush(last_end);  // blanks between two words are dropped
      }
      run_charset = w.charset;
      run_bytes = w.bytes;
      run_start = w.start;
    }
    last_end = w.end;
    pos = w.end;
    scan = w.end;
  }
  flush(last_end);
  out.append(value.substr(pos));
  std::string cs = lower_copy(charset);
  return displayable(out, cs == "utf-8" || cs == "utf8");
}

}  // namespace vek
