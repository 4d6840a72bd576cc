// Writing messages out of the open folder from the screen: the save and
// copy commands, the change-folder command, the folder directory screen.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "screen/session.h"

namespace vek {

// The save (`save` true) or copy command on the tagged messages, or on the
// current one when none is tagged.  True when the messages were written;
// *help_shown when a help screen covered the screen (the caller redraws).
bool save_copy(Session& s, bool save, bool from_pager, bool* help_shown);

// The s, > and C commands: the command's name and hint, then save_copy;
// after a save with `resolve` the next undeleted message becomes current.
// True when the caller must redraw the whole screen.
bool save_command(Session& s, bool save);

// The change-folder command; true when the screen must be redrawn.
bool change_folder(Session& s);

// The folder directory screen: `blank_lines`, the help text (when given)
// in the menu colour, and the listing (folders only, or all files).
void show_folder_list(Session& s, int blank_lines, std::string_view help, bool folders_only);

// The user-name part of a message's return address ("fred" of
// "Fred <fred@example.org>"), for saving by name; "" when there is none.
std::string save_by_name(const Session& s, int position);

// The tagged messages (index positions); none tagged: the current one,
// tagged for the command (*tagged_current set).
std::vector<int> command_messages(Session& s, bool* tagged_current);

}  // namespace vek
