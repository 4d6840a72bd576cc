// Text and address helpers shared by every part of the mail client: case
// conversion that touches only ASCII letters, address-list tests, comment
// stripping and folding of address headers.  Results are returned as new strings instead of the
// static buffers the package once used, so no caller can see them change under it.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// printf into a std::string, for the package's own constant formats.
template <typename... Args>
std::string format_text(const char* fmt, Args... args) {
  int n = std::snprintf(nullptr, 0, fmt, args...);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  std::snprintf(out.data(), out.size() + 1, fmt, args...);
  return out;
}

// A blank or a tab.
inline bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
// The text without leading and trailing blanks and tabs.
std::string trim_blanks(std::string_view text);
// The words between blanks and tabs; stops after `most` + 1 words, so the
// caller can tell "more than `most`" without the rest.
std::vector<std::string_view> blank_words(std::string_view text, std::size_t most);
// True when `text` begins with `prefix` (exact case).
inline bool starts_with(std::string_view text, std::string_view prefix) {
  return text.starts_with(prefix);
}
// At most the first `n` bytes of `text`.
inline std::string prefix_copy(std::string_view text, std::size_t n) {
  return std::string(text.substr(0, n));
}

// ASCII-only case conversion; every other byte passes unchanged.
char ascii_lower(char c);
std::string lower_copy(std::string_view text);

// Both in lower case: true when a word of the list (separated by comma,
// blank, tab or newline) equals the address; for an address holding one of
// '!', '@', '%', ':' also when a word ends with it right after one of those.
bool list_contains(std::string_view list, std::string_view address);
bool contains(std::string_view text, std::string_view part);
int index_of(std::string_view text, char c);  // -1 when absent
// Removes trailing blanks and tabs; returns the new length.
int trim_right(std::string& text);
// At most `length` source characters; carriage returns dropped; other
// control characters except tab shown as '^' and the character plus 64.
std::string visible_copy(std::string_view source, int length);

// The user name at the start of the address or after '!', ':' or '%', and
// followed by the end, ':', '%' or '@'.
bool is_user(std::string_view address, std::string_view user);

// The short form of a sender for the index and the pager: the last two
// parts of a bang or '@' path; the recipient instead (and true) when the
// message is the user's own; '%' routes turned into '@' form.
bool name_for_display(std::string_view from, std::string_view to, std::string_view login,
                      std::string_view full_name, std::string* out);

// "a, b,c" -> "a,\n\tb,\n\tc": a folded header continuation.
std::string fold_list(std::string_view list);
void commas_to_spaces(std::string& text);
// Drops every parenthesised comment (nested ones counted).  A backslash pair
// is kept outside comments (so "\(" opens none) and dropped inside.
std::string strip_comments(std::string_view text);
// Blanks skipped; the first word and the rest, both in lower case.
void split_first_word(std::string_view text, std::string* word, std::string* rest);
// A long address shortened for a prompt line (see the .cpp for the two forms).
std::string ellipsis(std::string_view text, int width);
void reverse(std::string& text);
// The next blank-separated word from `position`, a double-quoted part kept
// whole; returns the position after it, or -2 at the end of the text.
int quoted_word(std::string_view text, int position, std::string* word);

}  // namespace vek
