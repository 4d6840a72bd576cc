#include "screen/handoff.h"

namespace vek {

int display_kind(Session&, const MessageHeader& h) {
  if (h.content == CONTENT_PGP) return DISPLAY_PGP;
  if (h.content == CONTENT_PRIVACY) return DISPLAY_PEM;
  return DISPLAY_PLAIN;
}

int show_enhanced(Session&, int) {
  return ' ';
}

}  // namespace vek
