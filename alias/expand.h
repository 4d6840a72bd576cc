// Address lists as the user types them: words that are addresses, alias
// names or parenthesised comments, expanded through the alias database into
// the recipient list; the check mode's layout of that list; and the test
// whether an address is one of the user's own.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "alias/aliasdb.h"
#include "env/paths.h"

namespace vek {

// Expands a typed list (commas already turned into blanks by the caller)
// into addresses separated by ", ", comments kept after the address they
// follow.  *had_alias tells whether a word was an alias.  Returns 0, or -1
// when the list would not fit the 2,560 bytes of an expanded list ("Alias
// expansion is too long." in notes->messages; *expanded then holds the part
// that fitted and must not be used as a recipient list).
[[nodiscard]] int expand_address_list(AliasDb& db, std::string_view typed, std::string* expanded,
                                      bool* had_alias, AliasNotes* notes);

// The first word of a typed list that is neither an alias nor an address
// with a domain (an '@' or a '!' route), such as an alias the database
// builder refused; empty when there is none.  Such a word would go to the
// mail server's own domain unseen.  An alias may still expand to a local
// name: that is the user's own choice.
std::string first_bare_name(AliasDb& db, std::string_view typed);

// The check mode's text: "Expands to: " and the expanded list, one address
// a line (split at its commas, one leading blank dropped from each, joined
// by ",\n\t"), with no line end added.
std::string expansion_report(std::string_view expanded);

// The user's own addresses, in the order they are tried: login, host!login,
// full-host!login, login@host, login@full-host, then the alternatives.  The
// forms with a host are left out while the host is unknown.
std::vector<std::string> own_addresses(const Names& names,
                                       const std::vector<std::string>& alternatives);
// True when a token of `text` is one of `own` (list_contains rules).
bool is_own_address(std::string_view text, const std::vector<std::string>& own);
// True when the address is neither the return address nor one of `own`.
bool not_my_address(std::string_view address, std::string_view return_address,
                    const std::vector<std::string>& own);

}  // namespace vek
