/*
 * Reads what follows an ESC, skipping a '[' or 'O', and names a cursor key by matching the final
 * character against the last character of each terminal key string.
 */
#include "term/keys.h"

#include <string>

namespace vek {

EscapeSequence read_escape_sequence(Terminal& t) {
  EscapeSequence e;
  int c = read_char(t);
  if (c == '[' || c == 'O') c = read_char(t);
  e.last = c;
  if (c == KEY_END_OF_INPUT) return e;
  // An empty key string never matches; up is checked first, then down, right and left.
  auto ends = [c](const std::string& seq) { return !seq.empty() && c == seq.back(); };
  if (ends(t.key_up)) {
    e.cursor = CursorKey::UP;
  } else if (ends(t.key_down)) {
    e.cursor = CursorKey::DOWN;
  } else if (ends(t.key_right)) {
    e.cursor = CursorKey::RIGHT;
  } else if (ends(t.key_left)) {
    e.cursor = CursorKey::LEFT;
  }
  return e;
}

}  // namespace vek
