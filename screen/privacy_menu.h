// The privacy menu of a send: three privacy types, each a name and a
// command template the user may edit here, and the run of the chosen
// command on the message file.  The send goes on with the command's output
// only when the command succeeded and wrote it; anything else returns the
// user to the Mailing Action menu with the text kept.
#pragma once
#include <string>

#include "screen/session.h"

namespace vek {

// Draws the menu.
void privacy_menu(Session& s);

// The menu dialogue: the chosen type (0, 1 or 2) or -1 for no privacy.
int select_privacy(Session& s);

enum class PrivacyResult {
  none,       // no privacy wanted: the message goes as it is
  applied,    // *path now names the command's output
  unchanged,  // the command succeeded and names no output: it changed the file itself
  failed,     // nothing may be sent; the user was told why
};

// Asks for the type and runs its command on the message file *path; the
// command's output file is `output` (in the composer's own directory).
PrivacyResult apply_privacy(Session& s, std::string* path, const std::string& output);

}  // namespace vek
