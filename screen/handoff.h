// Where the pager hands messages it cannot show as text to the outside
// display programs.  Today every message is shown as text here; the
// multi-media question and the de-enhance command plug in behind these two.
#pragma once
#include "screen/session.h"

namespace vek {

// Display kinds, kept from the display to the de-enhance command.
constexpr int DISPLAY_PLAIN = 0;
constexpr int DISPLAY_MIME = 1;
constexpr int DISPLAY_PGP = 2;
constexpr int DISPLAY_PEM = 3;

// How the message about to be shown is displayed.  PGP and PEM messages
// offer the de-enhance command; multi-media ones are shown as text until
// the outside display is built.
int display_kind(Session& s, const MessageHeader& h);

// The de-enhance command ('e' at the end of a message): 0 when an outside
// program was run (the pager stays on the message), or 32 (a space) when
// nothing was shown.
int show_enhanced(Session& s, int kind);

}  // namespace vek
