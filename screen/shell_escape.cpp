// The command the user types is his own and runs as given (no quoting): it
// is the whole point of the escape.
#include <cstdio>
#include <string>

#include "screen/shell.h"
#include "term/prompts.h"
#include "term/runner.h"

namespace vek {
namespace {
constexpr std::string_view SHELL_HINT = "(Use the shell name for a shell.)";
constexpr std::string_view SHELL_PROMPT = "Shell command: ";
constexpr std::string_view RETURN_PROMPT = "\n\nPress any key to return to VEK: ";
constexpr std::string_view RETURN_CODE = "Return code was %d.";
constexpr int HINT_FROM_RIGHT = 40;  // the hint starts this far from the right edge
}  // namespace

int shell_escape(Session& s) {
  Terminal& t = s.term;
  bool hint = s.opts.userlevel == 0;
  if (hint) put_line(t, t.lines - 3, t.columns - HINT_FROM_RIGHT, SHELL_HINT);
  put_line(t, t.lines - 2, 0, SHELL_PROMPT);
  clear_to_eos(t);
  std::string command;
  int r = edit_line(t, command, t.lines - 2, static_cast<int>(SHELL_PROMPT.size()), false, false);
  if (r != FIELD_DONE || command.find_first_not_of(' ') == std::string::npos) {
    if (hint) {
      move_cursor(t, t.lines - 3, t.columns - HINT_FROM_RIGHT);
    } else {
      move_cursor(t, t.lines - 2, 0);
    }
    clear_to_eos(t);
    return 0;
  }
  move_cursor(t, t.lines, 0);
  clear_to_eol(t);
  bool was_raw = is_raw(t);
  if (was_raw) raw(t, false);
  int status = run_command(t, command);
  wait_after_command(s);
  if (!was_raw) raw(t, false);
  if (status != 0) {
    char msg[64];
    std::snprintf(msg, sizeof msg, RETURN_CODE.data(), status);
    put_message(t, msg);
  }
  return 1;
}

void wait_after_command(Session& s) {
  Terminal& t = s.term;
  if (is_raw(t)) raw(t, false);  // the line ends as the command's own did
  write_raw(t, RETURN_PROMPT);
  flush(t);
  // Where the output left the cursor is unknown: the next move is absolute.
  t.wrap_pending = true;
  raw(t, true);
  read_char(t);
}

}  // namespace vek
