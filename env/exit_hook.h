// Helpers low in the tree sometimes must end the program "through the normal
// exit" (which leaves the folder and removes temporary files).  That exit
// lives high up, so start-up registers it here.
#pragma once

namespace vek {

using ExitFunction = void (*)(int status);
// Registers the program's normal exit; until then std::exit is used.
void set_normal_exit(ExitFunction f);
// Ends the program through the registered exit; never returns.
[[noreturn]] void normal_exit(int status);

}  // namespace vek
