// Outside programs that share the screen: the terminal is handed to them in
// its normal mode and put back after.  A program that leaves the screen
// alone (its output to files) is run by platform/spawn.h directly.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/spawn.h"
#include "term/terminal.h"

namespace vek {

// Runs `command` and waits, the terminal in its normal mode meanwhile when it
// was raw (whatever was drawn is flushed first).  Nothing is cleared and no
// status is shown.  Returns what platform::run returns.
[[nodiscard]] int run_with_terminal(Terminal& t, const platform::Command& command);

// Clears the screen (unless the caller has put a heading there), runs the
// command line and waits.  Returns the exit status, or -1 when the program
// cannot be started; a non-zero status is shown as "The command returned
// exit status %d.\n".
int run_command(Terminal& t, std::string_view command_line, bool clear_first = true);

// The words of a command line, at most `most` of them: runs of non-blanks,
// where a quoted stretch ('...' or "...") is part of its word byte for byte,
// blanks included.
std::vector<std::string> command_words(std::string_view line, std::size_t most);

// Whether a command's first word is a program path in the package's form
// that the shell needs in host form.  Never a quoted word: paths are put in
// host form before they are quoted, so converting after would turn the
// quote escape's backslash into a '/' and let the path's text out as shell
// syntax.
bool needs_host_form(std::string_view word);

}  // namespace vek
