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

// The same for the emergency exit (keeps every temporary file, status 1),
// for helpers below the folder engine; the message is shown first.
// Until one is registered the message goes to the error stream and the
// program ends with status 1.
using EmergencyFunction = void (*)(const char* message);
void set_emergency_exit(EmergencyFunction f);
[[noreturn]] void emergency_exit_message(const char* message);

}  // namespace vek
