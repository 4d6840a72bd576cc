// Sorting the open folder's index from the command loop and the reader.
#pragma once
#include "screen/session.h"

namespace vek {

// The command form: shows "Sorting messages by %s..." for more than 30
// messages when `show_progress`, sorts by the session's `sortby`, then
// clears the message line.
void sort_index(Session& s, int count, bool show_progress);

}  // namespace vek
