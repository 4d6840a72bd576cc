// The "h" action of the Mailing Action menu: a full screen on which the
// header fields of the message being sent are changed.
#pragma once
#include <string>
#include <string_view>

#include "screen/session.h"

namespace vek {

// Runs the screen until the user leaves it; always 0.  The caller redraws.
int header_edit_screen(Session& s);

// Expands a typed address list (commas as blanks) into *expanded through
// the user's aliases.  False when a word could not be expanded (an alias
// loop, a list too long); the reason is then in *why and *expanded must not
// be used.
bool expand_typed_list(Session& s, std::string_view typed, std::string* expanded, bool* had_alias,
                       std::string* why);

// Checks a user header line; empty when it is good, else the refusal.
std::string check_user_header(std::string_view line, bool* centred);

}  // namespace vek
