// Expansion of typed address lists and the ownership test.
#include "alias/expand.h"

#include "env/strings.h"

namespace vek {
namespace {

constexpr std::string_view LIST_SEPARATOR = ", ";
constexpr std::string_view REPORT_START = "Expands to: ";
constexpr std::string_view REPORT_JOIN = ",\n\t";
constexpr std::string_view TOO_LONG_TEXT = "Alias expansion is too long.";

}  // namespace

int expand_address_list(AliasDb& db, std::string_view typed, std::string* expanded, bool* had_alias,
                        AliasNotes* notes) {
  expanded->clear();
  *had_alias = false;
  int comment_depth = 0;
  std::string word, alias;
  auto append = [&](std::string_view text) {
    // The separator goes only between addresses; comment words skip it and add one blank instead.
    if (!expanded->empty()) *expanded += LIST_SEPARATOR;
    *expanded += text;
  };
  // quoted_word gives the next position, or -2 once no word is left.
  for (int pos = 0; (pos = quoted_word(typed, pos, &word)) != -2;) {
    // A word opening with '(' starts or nests a comment; a word ending in ')' closes one level,
    // and each comment word, the closing one too, is appended after a blank.
    if (word.starts_with('(')) ++comment_depth;
    if (comment_depth > 0) {
      if (word.ends_with(')')) --comment_depth;
      *expanded += ' ';
      *expanded += word;
    } else if (word.find_first_of("!@:") != std::string::npos) {
      // Words with '!', '@' or ':' are addresses and are never looked up as aliases.
      append(word);
    } else if (get_alias_address(db, word, true, &alias, notes)) {
      *had_alias = true;
      // An alias expanding to nothing still sets *had_alias but adds no address.
      if (!alias.empty()) append(alias);
    } else if (!word.empty()) {
      append(word);
    }
    // Checked after each word is appended, so the list ends with the word that reached the limit.
    if (expanded->size() >= static_cast<std::size_t>(ALIAS_EXPANSION_BUFFER)) {
      notes->messages.emplace_back(TOO_LONG_TEXT);
      return -1;
    }
  }
  return 0;
}

std::string expansion_report(std::string_view expanded) {
  std::string out(REPORT_START);
  std::size_t i = 0;
  bool first = true;
  // The <= makes an empty text, or one with no comma, still give one item; "a, b" becomes "Expands
  // to: a,\n\tb", and a trailing comma gives an empty last line.
  while (i <= expanded.size()) {
    std::size_t comma = expanded.find(',', i);
    if (comma == std::string_view::npos) comma = expanded.size();
    std::string_view item = expanded.substr(i, comma - i);
    if (item.starts_with(' ')) item.remove_prefix(1);
    if (!first) out += REPORT_JOIN;
    out += item;
    first = false;
    i = comma + 1;
  }
  return out;
}

std::vector<std::string> own_addresses(const Names& names,
                                       const std::vector<std::string>& alternatives) {
  const std::string& login = names.user;
  std::vector<std::string> own;
  // With no login only the alternatives are returned; each host form also needs its host name.
  if (!login.empty()) {
    own.push_back(login);
    if (!names.host.empty()) own.push_back(names.host + "!" + login);
    if (!names.full_host.empty()) own.push_back(names.full_host + "!" + login);
    if (!names.host.empty()) own.push_back(login + "@" + names.host);
    if (!names.full_host.empty()) own.push_back(login + "@" + names.full_host);
  }
  for (const std::string& a : alternatives) own.push_back(a);
  return own;
}

bool is_own_address(std::string_view text, const std::vector<std::string>& own) {
  for (const std::string& a : own)
    if (!a.empty() && list_contains(text, a)) return true;
  return false;
}

bool not_my_address(std::string_view address, std::string_view return_address,
                    const std::vector<std::string>& own) {
  // A return-address match makes the result false before own is checked.
  if (!return_address.empty() && list_contains(address, return_address)) return false;
  return !is_own_address(address, own);
}

std::string first_bare_name(AliasDb& db, std::string_view typed) {
  std::string text(typed);
  commas_to_spaces(text);
  text = strip_comments(text);
  std::string word;
  for (int pos = 0; (pos = quoted_word(text, pos, &word)) != -2;) {
    // Only '@' and '!' are skipped here, so a word with ':' alone reaches the expansion, is not
    // looked up as an alias there, and is returned.
    if (word.empty() || word.find_first_of("@!") != std::string::npos) continue;
    std::string expanded;
    bool alias = false;
    AliasNotes notes;
    if (expand_address_list(db, word, &expanded, &alias, &notes) != 0 || !alias) return word;
  }
  return "";
}

}  // namespace vek
