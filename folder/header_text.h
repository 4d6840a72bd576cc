// Header values as people read them, for matching and sorting: the index
// keeps each value as the folder holds it (RFC 2047 words and all), and the
// screen, which knows the terminal, says how a value reads.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace vek {

// Puts the readable UTF-8 text of a raw header value into *out and returns
// true, or returns false when the raw bytes already are that text (the
// common case: no encoded word).  An empty reader takes every value as it is.
using HeaderReader = std::function<bool(std::string_view raw, std::string* out)>;

// The readable text of `raw`.
inline std::string read_header(const HeaderReader& read, std::string_view raw) {
  std::string text;
  if (read && read(raw, &text)) return text;
  return std::string(raw);
}

}  // namespace vek
