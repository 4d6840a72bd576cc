// The argument list the DOS interpreter got held at most 17 words of the
// command line; longer lines lost their tail, and we keep that limit so a
// command behaves the same.  The words are rejoined by single blanks for the
// POSIX shell.
#include "term/runner.h"

#include <string>

#include "platform/fs.h"
#include "platform/system.h"

namespace vek {
namespace {
constexpr int MAX_WORDS = 17;
constexpr std::string_view NONZERO_STATUS = "The command returned exit status %d.\n";
}  // namespace

int run_command(Terminal& t, std::string_view command_line) {
  clear_screen(t);
  std::string joined;
  int words = 0;
  std::size_t i = 0;
  while (i < command_line.size() && words < MAX_WORDS) {
    while (i < command_line.size() && command_line[i] == ' ') ++i;
    if (i >= command_line.size()) break;
    std::size_t j = command_line.find(' ', i);
    if (j == std::string_view::npos) j = command_line.size();
    if (!joined.empty()) joined += ' ';
    joined.append(command_line.substr(i, j - i));
    ++words;
    i = j;
  }
  // Program paths from the settings were expanded into the package's own
  // form ("\bin\ed", "c:\vek\bin\x"); the shell needs the host path.
  std::size_t first_end = joined.find(' ');
  std::string first = joined.substr(0, first_end);
  if (first.find('\\') != std::string::npos || (first.size() > 1 && first[1] == ':'))
    joined.replace(0, first.size(), platform::host_path(first));
  // The child gets the terminal in its normal mode.
  bool was_raw = is_raw(t);
  if (was_raw) raw(t, false);
  int status = platform::run_shell(joined);
  if (was_raw) raw(t, true);
  if (status != 0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, NONZERO_STATUS.data(), status);
    put_message(t, buf);
  }
  return status;
}

}  // namespace vek
