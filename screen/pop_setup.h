// The POP set-up screen.  Defined in pop_fetch.cpp; the password step
// opens it too.
#pragma once
#include "screen/session.h"

namespace vek {

// The "POP Server Setup" screen.
void pop_setup(Session& s);

}  // namespace vek
