// Who the user is, asked of the network identity helper at start-up.
#pragma once
#include <string>

#include "screen/session.h"

namespace vek {

// Runs "<bin>\\whoami whoami.$$$" and reads "user host domain" from the file.
// Sets *user, s.names.host and s.names.domain.  Returns 1 when a user name
// is known, 0 on failure (start-up then falls back to USER).
int whoami_lookup(Session& s, std::string* user);

}  // namespace vek
