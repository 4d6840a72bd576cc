/*
 * Holds two process-wide hooks that start-up sets. Each exit calls its hook if one is set, then
 * flushes every stream and calls std::exit, so a hook that returns still ends the program.
 */
#include "env/exit_hook.h"

#include <cstdio>
#include <cstdlib>

namespace vek {
namespace {
ExitFunction registered = nullptr;
EmergencyFunction registered_emergency = nullptr;
}  // namespace

void set_normal_exit(ExitFunction f) {
  registered = f;
}

void normal_exit(int status) {
  if (registered) registered(status);
  std::fflush(nullptr);
  std::exit(status);
}

void set_emergency_exit(EmergencyFunction f) {
  registered_emergency = f;
}

void emergency_exit_message(const char* message) {
  if (registered_emergency) registered_emergency(message);
  std::fflush(nullptr);
  std::fputs(message, stderr);
  std::fputs("\n", stderr);
  std::exit(1);
}

}  // namespace vek
