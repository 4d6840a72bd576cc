// The argument list the DOS interpreter got held at most 17 words of the
// command line; longer lines lost their tail, and we keep that limit so a
// command behaves the same.  The words are rejoined by single blanks for the
// POSIX shell.
#include "term/runner.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fs.h"

namespace vek {
namespace {
constexpr int MAX_WORDS = 17;
constexpr std::string_view NONZERO_STATUS = "The command returned exit status %d.\n";
}  // namespace

std::vector<std::string> command_words(std::string_view line, std::size_t most) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (words.size() < most) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ') {
      char q = line[i++];
      if (q != '\'' && q != '"') continue;
      // A quoted stretch belongs to the word whatever it holds; an
      // unclosed one runs to the end of the line.
      while (i < line.size() && line[i] != q) i += (q == '"' && line[i] == '\\') ? 2 : 1;
      if (i < line.size()) ++i;
    }
    words.emplace_back(line.substr(start, std::min(i, line.size()) - start));
  }
  return words;
}

bool needs_host_form(std::string_view word) {
  // A quoted word was made from a host path already; its quote escape '\''
  // holds a backslash that must stay one.
  if (word.find_first_of("'\"") != std::string_view::npos) return false;
  return word.find('\\') != std::string_view::npos || (word.size() > 1 && word[1] == ':');
}

int run_with_terminal(Terminal& t, const platform::Command& command) {
  bool was_raw = is_raw(t);
  if (was_raw) raw(t, false);
  flush(t);
  int status = platform::run(command);
  if (was_raw) raw(t, true);
  return status;
}

int run_command(Terminal& t, std::string_view command_line, bool clear_first) {
  if (clear_first) clear_screen(t);
  std::string joined;
  for (const std::string& w : command_words(command_line, MAX_WORDS)) {
    if (!joined.empty()) joined += ' ';
    joined += w;
  }
  // Program paths from the settings were expanded into the package's own
  // form ("\bin\ed", "c:\vek\bin\x"); the shell needs the host path.
  std::size_t first_end = joined.find(' ');
  std::string first = joined.substr(0, first_end);
  if (needs_host_form(first)) joined.replace(0, first.size(), platform::host_path(first));
  // The clear reaches the screen before the child writes to it.
  int status = run_with_terminal(t, platform::shell_command(joined));
  if (status != 0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, NONZERO_STATUS.data(), status);
    // Below the program's last output, never over it; the screen that is
    // drawn next shows it again on the message line.
    if (t.has_terminal) {
      write_raw(t, std::string("\r\n") + buf + "\r");
      flush(t);
      t.wrap_pending = true;  // the cursor is where the output left it
      t.last_message = buf;
    } else {
      put_message(t, buf);
    }
  }
  return status;
}

}  // namespace vek
