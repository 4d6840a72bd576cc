// Start-up of PartShowPlayer: the mailcap list, the message file (named on
// the command line or chosen in a file dialog), the parse, and the display
// dialog, which lives until the user is done.
#pragma once
#include <string>
#include <vector>

#include "viewer/context.h"

namespace vek::viewer {

// The mailcap list: without MAILCAPS the viewer's own file first ("mailcap"
// in the current directory, else "c:\mail\partshow\mailcap", the first with
// entries); then, as the terminal helper reads them, the files MAILCAPS
// names (';' between them, the first with entries) or ~/.mailcap and
// /etc/mailcap; the installed default "$E\mailcap" last.
void load_viewer_mailcaps(MailcapList* list, std::vector<std::string>* notes);

// Runs the program over `args` (the program's name first, then the message
// file, if any).  Returns the exit status: 0, or 1 when the message file
// cannot be read (*err-like text goes to cx.notice).
[[nodiscard]] int run_viewer(ViewerContext& cx, const std::vector<std::string>& args);

}  // namespace vek::viewer
