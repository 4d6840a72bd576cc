// The entry of vekprog: options, run mode, names and directories, terminal,
// settings, the first folder, then the command loop.  Everything here runs
// once, in a fixed order.
#pragma once
#include "screen/session.h"

namespace vek {

// Runs start-up and then the chosen path; returns only the exit status of a
// path that ends without going through the exits (usage, errors).
int vekprog_main(Session& s, int argc, char** argv);

}  // namespace vek
