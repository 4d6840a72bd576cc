// The options editor of the index's `o` command: thirteen settings on one
// screen, each picked by its letter or digit and edited in place, cycled or
// toggled; a one-line description per key; '>' saves every setting to the
// settings file.  Changes take effect in the running program at once.
#pragma once
#include "screen/session.h"

namespace vek {

// -1 when the user left with 'x' (the caller ends the program), 1 when the
// sort order changed during the visit (the caller recomputes the page of
// the current message), 0 otherwise.  The caller redraws the index.
int options_editor(Session& s);

// The save command: "Options saved in file %s." or why nothing was saved,
// on the message line.
void save_options(Session& s);

}  // namespace vek
