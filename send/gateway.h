// The gateway side of vekprog: the outside programs that know the network.
// Here: the identity helper's command line and the file it writes.
#pragma once
#include <string>
#include <string_view>

namespace vek {

// Name of the file the identity program writes, in the current directory.
inline constexpr std::string_view WHOAMI_FILE = "whoami.$$$";

// The command line that runs the identity helper from the bin directory.
std::string whoami_command(std::string_view bin_dir);

// Parses one line of the identity file; exposed for tests.
void parse_whoami_line(std::string_view line, std::string* user, std::string* host,
                       std::string* domain);

}  // namespace vek
