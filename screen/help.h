// The help mode of the index and of the pager level: a key gets a one-line
// description of what it does there, '?' shows the longer key list from the
// help file ("$E/vek-help.0" or "$E/vek-help.3"), '.' leaves.
#pragma once
#include <string_view>

#include "screen/session.h"

namespace vek {

constexpr int HELP_INDEX = 0;  // the index screen
constexpr int HELP_PAGER = 1;  // after a message was shown by the pager

// The one-line description of a key in a context.
std::string_view key_description(int context, int key);
// Runs the help mode; 1 when a help file was shown (the caller redraws the
// screen), 0 when the user left with '.' (only the bottom needs redrawing).
int help(Session& s, int context);
// Shows a text file a screenful at a time; 0 after "Couldn't open file %s.".
int show_help_file(Session& s, std::string_view path);

}  // namespace vek
