// The fold table covers the scripts whose letters have cases and that mail
// in the user's language is likely to hold; each block is either a run of
// pairs (capital at an even or odd code point, small right after it) or a
// fixed distance between the capitals and the smalls.
#include "env/casefold.h"

#include <cstring>

namespace vek {
namespace {

struct Span {
  char32_t first, last;
  int shift;        // small = capital + shift, for a fixed distance
  int pair_parity;  // -1: fixed distance; 0 or 1: capital's parity in a run of pairs
};

constexpr Span SPANS[] = {
    {0x41, 0x5a, 32, -1},   {0xc0, 0xd6, 32, -1},   {0xd8, 0xde, 32, -1},
    {0x100, 0x12f, 1, 0},   {0x132, 0x137, 1, 0},   {0x139, 0x148, 1, 1},
    {0x14a, 0x177, 1, 0},   {0x179, 0x17e, 1, 1},   {0x1cd, 0x1dc, 1, 1},
    {0x1de, 0x1ef, 1, 0},   {0x1f8, 0x21f, 1, 0},   {0x222, 0x233, 1, 0},
    {0x388, 0x38a, 37, -1}, {0x38e, 0x38f, 63, -1}, {0x391, 0x3a1, 32, -1},
    {0x3a3, 0x3ab, 32, -1}, {0x3d8, 0x3ef, 1, 0},   {0x400, 0x40f, 80, -1},
    {0x410, 0x42f, 32, -1}, {0x460, 0x481, 1, 0},   {0x48a, 0x4bf, 1, 0},
    {0x4c1, 0x4ce, 1, 1},   {0x4d0, 0x52f, 1, 0},   {0x531, 0x556, 48, -1},
    {0x1e00, 0x1e95, 1, 0}, {0x1ea0, 0x1eff, 1, 0}, {0xff21, 0xff3a, 32, -1},
};

struct Single {
  char32_t from, to;
};
constexpr Single SINGLES[] = {
    {0x130, 0x69},   // İ: the dotted capital folds to plain i
    {0x178, 0xff},   // Ÿ
    {0x17f, 0x73},   // ſ, long s
    {0x386, 0x3ac},  // Ά
    {0x38c, 0x3cc},  // Ό
    {0x3c2, 0x3c3},  // ς, final sigma
    {0x4c0, 0x4cf},  // Ӏ
    {0x1e9e, 0xdf},  // ẞ
    {0x212a, 0x6b},  // Kelvin sign
    {0x212b, 0xe5},  // Angstrom sign
};

// One UTF-8 character at `i`: its code point and length, or length 0 when
// the bytes there are not a valid character.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t* len) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t n = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
  if (c >= 0xf5 || n == 0 || i + n > s.size()) {
    *len = 0;
    return 0;
  }
  char32_t cp = c & (0x7f >> n);
  for (std::size_t k = 1; k < n; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xc0) != 0x80) {
      *len = 0;
      return 0;
    }
    cp = (cp << 6) | (d & 0x3f);
  }
  static constexpr char32_t LEAST[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < LEAST[n] || (cp >= 0xd800 && cp < 0xe000) || cp > 0x10ffff) {
    *len = 0;
    return 0;
  }
  *len = n;
  return cp;
}

void encode(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xc0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xe0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    *out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    *out += static_cast<char>(0xf0 | (cp >> 18));
    *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    *out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

bool all_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

inline char ascii_fold(char c) {
  return static_cast<unsigned char>(c - 'A') < 26u ? static_cast<char>(c + ('a' - 'A')) : c;
}

}  // namespace

char32_t fold_code_point(char32_t c) {
  if (c < 0x80) return static_cast<unsigned char>(c - 'A') < 26u ? c + 32 : c;
  for (const Single& s : SINGLES)
    if (s.from == c) return s.to;
  for (const Span& s : SPANS) {
    if (c < s.first || c > s.last) continue;
    if (s.pair_parity < 0) return c + s.shift;
    return static_cast<int>(c & 1) == s.pair_parity ? c + 1 : c;
  }
  return c;
}

std::string fold_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += ascii_fold(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t len = 0;
    char32_t cp = decode_at(text, i, &len);
    if (len == 0) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    encode(fold_code_point(cp), &out);
    i += len;
  }
  return out;
}

bool folded_contains(std::string_view text, std::string_view folded_pattern) {
  if (folded_pattern.empty()) return false;
  if (!all_ascii(folded_pattern) || !all_ascii(text)) {
    std::string folded = fold_case(text);
    return ::memmem(folded.data(), folded.size(), folded_pattern.data(), folded_pattern.size()) !=
           nullptr;
  }
  if (folded_pattern.size() > text.size()) return false;
  std::size_t last = text.size() - folded_pattern.size();
  char first = folded_pattern.front();
  for (std::size_t i = 0; i <= last; ++i) {
    if (ascii_fold(text[i]) != first) continue;
    std::size_t k = 1;
    while (k < folded_pattern.size() && ascii_fold(text[i + k]) == folded_pattern[k]) ++k;
    if (k == folded_pattern.size()) return true;
  }
  return false;
}

}  // namespace vek
