// Whether a message's Content-Type lets the pager show it as text.  The
// folder reader marks messages by it, and the pager asks before handing
// the others to the multi-media display.
#pragma once
#include <string_view>

namespace vek {

// True when a Content-Type value needs an outside display: anything but
// "text" and "text/plain..." (letter case and blanks around it ignored).
// Parameters after the first ';' are never looked at, so a charset does
// not matter; no value at all needs one.
bool needs_partshow(std::string_view value);

}  // namespace vek
