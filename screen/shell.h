// The shell escape ('!' on the index, the pager level, the Mailing Action
// menu and the header edit screen): one command line typed by the user, run
// through the command runner.
#pragma once
#include "screen/session.h"

namespace vek {

// 1 when a command was run (the caller redraws its screen), 0 when the user
// typed nothing.
int shell_escape(Session& s);

// After an outside command wrote to the screen: "Press any key to return to
// VEK: " below its last line of output (not over it), one key, and the
// driver told that the cursor is somewhere it cannot know.  The caller
// redraws its screen afterwards.
void wait_after_command(Session& s);

}  // namespace vek
