// The one way vekprog starts an outside program: through the command
// interpreter, waiting for it to end.
#pragma once
#include <string_view>

#include "term/terminal.h"

namespace vek {

// Clears the screen, runs the command line and waits.  Returns the exit
// status, or -1 when the program cannot be started; a non-zero status is
// shown as "The command returned exit status %d.\n".
int run_command(Terminal& t, std::string_view command_line);

}  // namespace vek
