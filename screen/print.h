// The print command: the tagged messages (or the current one) as plain text
// in the print file, handed to the user's print command.
#pragma once
#include "screen/session.h"

namespace vek {

// 1 when the caller must redraw its screen, 0 when nothing was shown;
// *printed (when given) tells whether the print command ran and succeeded.
int print_messages(Session& s, bool* printed = nullptr);

}  // namespace vek
