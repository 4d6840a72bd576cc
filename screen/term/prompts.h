// The questions the full-screen interface asks: yes/no with a default, the
// one-line editor, the search-pattern field, the message-number prompt, and
// the "Press return..." wait.
#pragma once
#include <string>
#include <string_view>

#include "screen/term/terminal.h"

namespace vek {

constexpr int ERASE_CHAR = 8;   // backspace
constexpr int KILL_CHAR = 21;   // control-U
constexpr int ESCAPE_KEY = 27;  // cancels a question or a field

// Asks at line LINES-3, right-aligned, with the default shown under the
// cursor; returns 'y', 'n', 'q', ESC or the default, and echoes "Yes."/"No.".
int ask_yes_no(Terminal& t, std::string_view question, int default_key);

// Writes "\nPress return..." to the error stream and waits for Enter or the
// end of input.
void press_return(Terminal& t);

}  // namespace vek
