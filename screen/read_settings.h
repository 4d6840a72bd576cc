// Reading the settings at start-up, with the first-run dialogue.
#pragma once
#include "screen/session.h"

namespace vek {

// Start-up: defaults, the first-run dialogue and set-up, the file, the
// folder directory check, the received and sent folders, the screen colours.
// Copies the settings the path helpers need into s.names.  May end the
// program (batch mode without a settings file, an unexpandable '$' name,
// too many weed headers).
void read_settings(Session& s);

}  // namespace vek
