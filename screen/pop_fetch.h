// Fetching new mail from the POP server through the outside `pop3`
// program: the set-up screen that asks for the server and the password,
// the fetch with its error file, and the `z` command.  The password lives
// in the Session only (or comes from `passwordcommand`, see passwords.h);
// it reaches `pop3` on its standard input, never in a command line.
#pragma once
#include <string>

#include "screen/session.h"

namespace vek {

// Runs the fetch into the mailbox `mailbox`.  `silent` (the -z check):
// nothing on the screen, the program's status returned.  Otherwise 1 when
// the fetch failed (the error shown, a key waited for), 0 on success or
// when the set-up was abandoned.
int pop_fetch(Session& s, const std::string& mailbox, bool silent);

}  // namespace vek
