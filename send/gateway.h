// The gateway side of vekprog: the outside programs that know the network.
// Here: the identity helper's command line and the file it writes.
#pragma once
#include <string>
#include <string_view>

namespace vek {

// The fetch command's template, stored into `popcommand` at the first
// fetch, and the error file the fetch program leaves behind.
inline constexpr std::string_view DEFAULT_POP_TEMPLATE = "%b\\pop3 -u%u -d -p%p %F %h";
inline constexpr std::string_view POP_ERROR_FILE = "pop.err";
// The password as it reaches the fetch program's command line: "-" (it is
// read from standard input), so it never shows in a process list.
inline constexpr std::string_view PASSWORD_ON_INPUT = "-";

// The `popsignature` form of the password and back: a fixed substitution
// of the printable characters that is its own inverse; other bytes stay.
void scramble_pop_password(std::string& text);

// Name of the file the identity program writes, in the current directory.
inline constexpr std::string_view WHOAMI_FILE = "whoami.$$$";

// The command line that runs the identity helper from the bin directory.
std::string whoami_command(std::string_view bin_dir);

// Parses one line of the identity file; exposed for tests.
void parse_whoami_line(std::string_view line, std::string* user, std::string* host,
                       std::string* domain);

}  // namespace vek
