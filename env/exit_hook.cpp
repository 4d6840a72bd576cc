#include "env/exit_hook.h"

#include <cstdio>
#include <cstdlib>

namespace vek {
namespace {
ExitFunction registered = nullptr;
}

void set_normal_exit(ExitFunction f) {
  registered = f;
}

void normal_exit(int status) {
  if (registered) registered(status);
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace vek
