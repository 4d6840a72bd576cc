// The questions the full-screen interface asks: yes/no with a default, the
// one-line editor, the search-pattern field, the message-number prompt, and
// the "Press return..." wait.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "term/keys.h"
#include "term/terminal.h"

namespace vek {

constexpr int ERASE_CHAR = CTRL_H;
constexpr int KILL_CHAR = CTRL_U;

// Asks at line LINES-3, right-aligned, with the default shown under the
// cursor; returns 'y', 'n', 'q', ESC or the default, and echoes "Yes."/"No.".
int ask_yes_no(Terminal& t, std::string_view question, int default_key);

constexpr int WORD_ERASE_KEY = CTRL_W;
constexpr int REDRAW_KEY = CTRL_R;
constexpr int END_INPUT_KEY = CTRL_D;
constexpr std::size_t FIELD_MAX_CHARS = 255;  // bytes; a field ends by itself when full

// Return values of edit_line.
constexpr int FIELD_DONE = 0;       // Enter, or the field filled up
constexpr int FIELD_END_INPUT = 1;  // control-D or the end of input
constexpr int FIELD_CANCEL = -1;    // ESC or an extended key
constexpr int FIELD_INTERRUPT = 2;  // control-C (edit_line_interruptible only)

// The one-line editor.  The field starts at row/column (negative: where the
// cursor is).  Without `append` the buffer is a default that Enter keeps and
// any other first key replaces; with it, typing extends the text.  In
// `password` mode every character echoes as '#' and there is no editing on
// screen.  The buffer holds what was typed in every case.  On a UTF-8
// terminal a character is taken whole (a bad sequence rings the bell, one
// that would pass the byte limit is refused) and backspace erases it by its
// columns; otherwise a byte above 127 is a character of the locale's set.
// After a resize the field, with the label put_line drew just before it,
// is drawn again (a field on the bottom rows as far from the bottom).
int edit_line(Terminal& t, std::string& buffer, int row, int column, bool append, bool password);
// The same, but an interrupt (control-C) ends the field with FIELD_INTERRUPT
// (the buffer holds what was typed) instead of ringing the bell.
int edit_line_interruptible(Terminal& t, std::string& buffer, int row, int column, bool append);

// The search-pattern field, showing the previous pattern: Enter first keeps
// it (0); '/' first switches to `other_buffer` behind `other_prompt` (1);
// -1 when cancelled.
int enter_pattern_field(Terminal& t, std::string& buffer, std::string& other_buffer, int row,
                        int column, std::string_view other_prompt);

// The prompt after a digit key: the number typed, or `current` on ESC.
int ask_message_number(Terminal& t, int first_digit, int current);

// Writes "\nPress return..." to the error stream and waits for Enter or the
// end of input.
void press_return(Terminal& t);

}  // namespace vek
