// The shell escape ('!' on the index, the pager level, the Mailing Action
// menu and the header edit screen): one command line typed by the user, run
// through the command runner.
#pragma once
#include "screen/session.h"

namespace vek {

// 1 when a command was run (the caller redraws its screen), 0 when the user
// typed nothing.
int shell_escape(Session& s);

}  // namespace vek
