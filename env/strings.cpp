// The string and address helpers.  Addresses arrive in every shape mail has
// known: bang paths (a!b!user), '@' addresses, '%' routes (user%host@relay)
// and DECnet-style "host::user"; the helpers look at the separators only and
// never try to parse an address fully.
#include "env/strings.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace vek {
namespace {

// Word separators for list_contains.
constexpr std::string_view LIST_SEPARATORS = ", \t\n";
// An address holding any of these counts as routed. One of them must also stand just before a
// suffix match.
constexpr std::string_view ROUTE_CHARS = "!@%:";
// Placed between items by fold_list, making a header continuation.
constexpr std::string_view FOLD_JOIN = ",\n\t";
constexpr std::string_view ELLIPSIS = "...";

// The end of an address from its last character back to (not including)
// the second '!', '@' or ':' from the end: "a!b!user" -> "b!user".
std::string last_two_parts(std::string_view address) {
  int seen = 0;
  for (std::size_t i = address.size(); i-- > 0;) {
    char c = address[i];
    if (c == '!' || c == '@' || c == ':') {
      if (++seen == 2) return std::string(address.substr(i + 1));
    }
  }
  return std::string(address);
}

}  // namespace

std::string trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// With most = 2, "a b c d" gives a, b and c: three words.
std::vector<std::string_view> blank_words(std::string_view s, std::size_t most) {
  std::vector<std::string_view> w;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_blank(s[i])) ++i;
    std::size_t b = i;
    while (i < s.size() && !is_blank(s[i])) ++i;
    if (i > b) {
      w.push_back(s.substr(b, i - b));
      if (w.size() > most) break;  // one too many: the caller only needs to know that
    }
  }
  return w;
}

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string lower_copy(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool list_contains(std::string_view list, std::string_view address) {
  const std::string l = lower_copy(list);
  const std::string a = lower_copy(address);
  // Only the address decides routing. For "a!joe", the word "b!a!joe" matches because '!' precedes
  // the suffix, while "xa!joe" does not.
  const bool routed = a.find_first_of(ROUTE_CHARS) != std::string::npos;
  std::size_t i = 0;
  while (i < l.size()) {
    std::size_t start = l.find_first_not_of(LIST_SEPARATORS, i);
    if (start == std::string::npos) break;
    std::size_t end = l.find_first_of(LIST_SEPARATORS, start);
    if (end == std::string::npos) end = l.size();
    std::string_view word(l.data() + start, end - start);
    if (word == a) return true;
    if (routed && word.size() > a.size() && word.ends_with(a) &&
        ROUTE_CHARS.find(word[word.size() - a.size() - 1]) != std::string_view::npos)
      return true;
    i = end;
  }
  return false;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

int index_of(std::string_view text, char c) {
  std::size_t p = text.find(c);
  return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

int trim_right(std::string& text) {
  while (!text.empty() && is_blank(text.back())) text.pop_back();
  return static_cast<int>(text.size());
}

// `length` counts source bytes, dropped carriage returns included; a negative length gives an
// empty copy. DEL and bytes from 128 up pass unchanged.
std::string visible_copy(std::string_view source, int length) {
  std::string out;
  const std::size_t n = std::min(source.size(), static_cast<std::size_t>(std::max(length, 0)));
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(source[i]);
    if (c == '\r') continue;
    if (c < 32 && c != '\t') {
      out += '^';
      // Byte 1 becomes "^A" and byte 27 becomes "^[".
      out += static_cast<char>(c + 64);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Every occurrence is tried. In "host!joe@relay", "joe" matches, but "joey" does not. '@' may end
// the name but not start it, so "a@joe" does not match.
bool is_user(std::string_view address, std::string_view user) {
  if (user.empty()) return false;
  for (std::size_t p = address.find(user); p != std::string_view::npos;
       p = address.find(user, p + 1)) {
    const bool starts =
        p == 0 || address[p - 1] == '!' || address[p - 1] == ':' || address[p - 1] == '%';
    const std::size_t after = p + user.size();
    const bool ends = after == address.size() || address[after] == ':' || address[after] == '%' ||
                      address[after] == '@';
    if (starts && ends) return true;
  }
  return false;
}

// Returns true only when the recipient is shown. "a!b!c%d@relay" becomes "c%d@relay" through
// last_two_parts, then "c@d" once '%' turns into '@' and the relay is cut off.
bool name_for_display(std::string_view from, std::string_view to, std::string_view login,
                      std::string_view full_name, std::string* out) {
  const bool to_is_other = !to.empty() && !is_user(to, login);
  std::string name = last_two_parts(from);
  // An empty From, the user's full name, or the user's login all count as the user's own message.
  if (name.empty() || name == full_name || is_user(name, login)) {
    // The user's own message: show whom it went to, when that is someone else.
    if (to_is_other) {
      *out = last_two_parts(to);
      return true;
    }
    *out = std::string(full_name);
    // No other recipient: the full name is shown, and false is returned.
    return false;
  }
  out->clear();
  bool routed = false;
  for (char c : name) {
    if (c == '%') {
      routed = true;
      c = '@';
    } else if (c == '@' && routed) {
      break;  // user%host@relay: the relay is of no interest
    }
    *out += c;
  }
  return false;
}

// Empty items between commas are skipped. Only one leading blank of each item is removed, and
// trailing blanks stay.
std::string fold_list(std::string_view list) {
  std::string out;
  std::size_t i = 0;
  while (i < list.size()) {
    std::size_t start = list.find_first_not_of(',', i);
    if (start == std::string_view::npos) break;
    std::size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view item = list.substr(start, end - start);
    if (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    if (!out.empty()) out += FOLD_JOIN;
    out += item;
    i = end;
  }
  return out;
}

void commas_to_spaces(std::string& text) {
  std::replace(text.begin(), text.end(), ',', ' ');
}

// A ')' with no open comment is kept as text. An unclosed '(' drops everything after it.
std::string strip_comments(std::string_view text) {
  std::string out;
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      if (i + 1 == text.size()) {
        if (depth == 0) out += c;  // a final lone backslash stays
        break;
      }
      if (depth == 0) {
        out += c;
        out += text[i + 1];
      }
      ++i;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
    } else if (depth == 0) {
      out += c;
    }
  }
  return out;
}

// The rest starts at the next non-blank and keeps its trailing blanks.
void split_first_word(std::string_view text, std::string* word, std::string* rest) {
  std::size_t p = 0;
  while (p < text.size() && is_blank(text[p])) ++p;
  std::size_t e = p;
  while (e < text.size() && !is_blank(text[e])) ++e;
  *word = lower_copy(text.substr(p, e - p));
  while (e < text.size() && is_blank(text[e])) ++e;
  *rest = lower_copy(text.substr(e));
}

// A text whose first word fits keeps its start: the first width - 2
// characters and "..."; a single over-long word keeps its end instead
// ("..." and its last width - 3 characters), where the host name is.
std::string ellipsis(std::string_view text, int width) {
  std::string_view word = text.substr(0, std::min(text.find(' '), text.size()));
  if (static_cast<int>(word.size()) < width) {
    std::string out(text.substr(0, static_cast<std::size_t>(std::max(width - 2, 0))));
    return out += ELLIPSIS;
  }
  const std::size_t keep = static_cast<std::size_t>(std::max(width - 3, 0));
  std::string out(ELLIPSIS);
  return out += word.substr(word.size() - std::min(keep, word.size()));
}

void reverse(std::string& text) {
  std::reverse(text.begin(), text.end());
}

// Only ' ' is skipped, not tabs. The quote marks stay in the word, and an unclosed quote runs to
// the end of the text.
int quoted_word(std::string_view text, int position, std::string* word) {
  word->clear();
  std::size_t p = static_cast<std::size_t>(std::max(position, 0));
  while (p < text.size() && text[p] == ' ') ++p;
  if (p >= text.size()) return -2;
  bool quoted = false;
  for (; p < text.size(); ++p) {
    char c = text[p];
    if (c == '"') quoted = !quoted;
    if (c == ' ' && !quoted) break;
    *word += c;
  }
  // The returned position is the blank that stopped the word. For 'say "a b" c', a call at 0 gives
  // "say" and 3, and a call at 3 gives '"a b"' and 9.
  return static_cast<int>(p);
}

}  // namespace vek
