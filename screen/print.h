// The print command: the tagged messages (or the current one) as plain text
// in the print file, handed to the user's print command.
#pragma once
#include "screen/session.h"

namespace vek {

// 1 when the caller must redraw its screen, 0 when nothing was shown.
int print_messages(Session& s);

}  // namespace vek
