// The composer's working directory ("compose-PID" in the private
// directory) and what lives in it: the working files, the commands run
// there, the files attached.  Defined in compose.cpp; the editor, forms,
// replies, the fetch and the exits use these without the composer itself.
#pragma once
#include <string>
#include <string_view>

#include "screen/session.h"

namespace vek {

// The path of a working file of this run's composer ("tmpmail",
// "deadmail", ...); makes the directory on first use.  Empty with *err when
// it cannot be made.
std::string compose_file(Session& s, std::string_view name, std::string* err);

// At the end of a run: the texts still kept in the composer's directory
// (the kept message, older ones moved aside) are added to "dead.mai" in the
// home directory, then the directory goes.  Returns the exit text that
// names "dead.mai", or empty when nothing was kept.
std::string finish_compose_dir(Session& s);

// A template's expanded command line as the shell gets it: run in this
// run's composer directory, so the error file it leaves is this run's.
std::string command_in_compose_dir(Session& s, const std::string& line);

// Adds a file (a path as the user types it) to the message being sent;
// false with *why when it is not a plain file that can be read.
bool add_attachment(Session& s, std::string_view name, std::string* why);

}  // namespace vek
