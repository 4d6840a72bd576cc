// Start-up of PartShowPlayer: the mailcap list, the message file (named on
// the command line or chosen in a file dialog), the parse, and the display
// dialog, which lives until the user is done.
#pragma once
#include <string>
#include <vector>

#include "viewer/context.h"

namespace vek::viewer {

// The mailcap files to try: those MAILCAPS names (';' between them), else
// "mailcap" in the current directory, "c:\mail\partshow\mailcap" and the
// installed default "$E\mailcap".
std::vector<std::string> viewer_mailcap_path();

// Runs the program over `args` (the program's name first, then the message
// file, if any).  Returns the exit status: 0, or 1 when the message file
// cannot be read (*err-like text goes to cx.notice).
[[nodiscard]] int run_viewer(ViewerContext& cx, const std::vector<std::string>& args);

}  // namespace vek::viewer
