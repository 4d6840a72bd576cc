// The alias menu of the index's "a" command: make an alias (typed, or from
// the current message's sender), delete one, look up a person, expand an
// alias fully, list the alias text.  Aliases made here are written to
// aliastxt at once; the database is rebuilt from it when the user leaves
// the menu after making some, and at once after a deletion.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "screen/session.h"

namespace vek {

// Runs the menu until the user leaves; non-zero when the index must be
// redrawn.
int alias_menu(Session& s);

// 1 when an alias line was added to aliastxt, else 0.
int make_alias(Session& s);
int alias_current_message(Session& s);
// 1 when lines were removed from aliastxt, else 0.
int delete_alias(Session& s);

// Runs mkaddrdb over aliastxt and rereads the table; the outcome is the
// pending message.  0, or -1 when mkaddrdb failed.
int rebuild_aliases(Session& s);

// The menu's help: a key gets its one-line description; '?' shows the help
// file and returns 1 (the menu was redrawn); '.' returns 0.
int alias_help(Session& s);
std::string_view alias_key_description(int key);

// What a visit of the menu keeps between its commands.
struct AliasVisit {
  int made = 0;     // aliases added, not yet built into the database
  int redraws = 0;  // non-zero: the index must be redrawn
  bool done = false;
};
// A key of the menu (folded to lower case): its line in the help mode (""
// where the help does not know it) and its command (none: "Invalid input!").
struct AliasKey {
  int key;
  std::string_view help;
  void (*run)(Session& s, AliasVisit& v);
};
// The menu's keys, each once: the menu and its help read them.
std::span<const AliasKey> alias_keys();

// The user's database, pointed at the home directory.
AliasDb& user_aliases(Session& s);

}  // namespace vek
