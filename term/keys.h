// The keys the screens name: control keys by their letter, ESC, and the
// cursor keys told from the sequence that follows ESC.
#pragma once
#include "term/terminal.h"

namespace vek {

// Control keys as the key reader hands them out.
constexpr int CTRL_C = 3;
constexpr int CTRL_D = 4;
constexpr int CTRL_H = 8;  // also the Backspace key
constexpr int CTRL_L = 12;
constexpr int CTRL_Q = 17;
constexpr int CTRL_R = 18;
constexpr int CTRL_T = 20;
constexpr int CTRL_U = 21;
constexpr int CTRL_W = 23;
constexpr int ESCAPE_KEY = 27;  // cancels a question or a field; starts a key sequence

// The cursor key named by the terminal's key sequences.
enum class CursorKey { NONE, UP, DOWN, LEFT, RIGHT };

struct EscapeSequence {
  CursorKey cursor = CursorKey::NONE;
  // The last character read: the final character of an ESC '[' or ESC 'O'
  // sequence, else the key typed after ESC (KEY_END_OF_INPUT at the end).
  int last = 0;
};

// Reads what follows an ESC the caller already read: one character, or the
// character after '[' or 'O'.  An arrow key is told by that character
// alone, as the last one of the terminal's sequence for it.
EscapeSequence read_escape_sequence(Terminal& t);

}  // namespace vek
