// The name of the command being carried out, shown after "Command: ".
// Defined with the command loop (command_loop.cpp); commands that show
// their name include this alone.
#pragma once
#include <string_view>

#include "screen/session.h"

namespace vek {

// A command's name after "Command: ".
void show_command_name(Session& s, std::string_view name);

}  // namespace vek
