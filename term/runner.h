// The one way vekprog starts an outside program: through the command
// interpreter, waiting for it to end.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "term/terminal.h"

namespace vek {

// Clears the screen (unless the caller has put a heading there), runs the
// command line and waits.  Returns the exit status, or -1 when the program
// cannot be started; a non-zero status is shown as "The command returned
// exit status %d.\n".
int run_command(Terminal& t, std::string_view command_line, bool clear_first = true);

// The words of a command line, at most `most` of them: runs of non-blanks,
// where a quoted stretch ('...' or "...") is part of its word byte for byte,
// blanks included.
std::vector<std::string> command_words(std::string_view line, std::size_t most);

}  // namespace vek
