/*
 * Two terminal prompts. The yes/no question is drawn near the bottom right with its default under
 * the cursor, and loops until a key it knows or the end of input. The wait prints its prompt on
 * the error stream and swallows keys until Enter.
 */
#include "screen/term/prompts.h"

#include <cctype>
#include <cstdio>

namespace vek {
namespace {
constexpr std::string_view YES_TEXT = "Yes.";
constexpr std::string_view NO_TEXT = "No.";
constexpr std::string_view PRESS_RETURN = "\nPress return...";
}  // namespace

int ask_yes_no(Terminal& t, std::string_view question, int default_key) {
  // With 80 columns and a 20-character question it starts at column 55, leaving five columns for
  // the default key and the echoed answer.
  move_cursor(t, t.lines - 3, t.columns - static_cast<int>(question.size()) - 5);
  clear_to_eol(t);
  write_text(t, question);
  write_char(t, default_key);
  write_char(t, '\b');
  flush(t);
  int answer;
  for (;;) {
    int c = read_char(t);
    if (c == KEY_END_OF_INPUT) {
      answer = default_key;  // no more keys will come: take the default
      break;
    }
    c = std::tolower(c);
    if (c == '\n' || c == '\r') {
      answer = default_key;
      break;
    }
    if (c == ESCAPE_KEY || c == 'n' || c == 'q' || c == 'y') {
      answer = c;
      break;
    }
  }
  write_text(t, std::tolower(answer) == 'y' ? YES_TEXT : NO_TEXT);
  return answer;
}

void press_return(Terminal& t) {
  flush(t);
  std::fputs(PRESS_RETURN.data(), stderr);
  std::fflush(stderr);
  for (;;) {
    int c = read_char(t);
    if (c == '\n' || c == '\r' || c == KEY_END_OF_INPUT) break;
  }
  std::fputs("\n", stderr);
  std::fflush(stderr);
}

}  // namespace vek
