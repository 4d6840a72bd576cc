// The gateway side of vekprog: the outside programs that know the network.
// Here: the identity lookup through the `whoami` helper.
#pragma once
#include <string>

#include "env/session.h"

namespace vek {

// Name of the file the identity program writes, in the current directory.
inline constexpr std::string_view WHOAMI_FILE = "whoami.$$$";

// Runs "<bin>\whoami whoami.$$$" and reads "user host domain" from the file.
// Sets *user, s.names.host and s.names.domain.  Returns 1 when a user name
// is known, 0 on failure (start-up then falls back to USER).
int whoami_lookup(Session& s, std::string* user);

// Parses one line of the identity file; exposed for tests.
void parse_whoami_line(std::string_view line, std::string* user, std::string* host,
                       std::string* domain);

}  // namespace vek
