// The print file lives in the user's private directory and is made afresh
// (exclusively, mode 0600): the temporary directory may be shared, and the
// file holds mail.  The print command is the user's own setting and runs as
// written; only the file name put into it is quoted.
#include "screen/print.h"

#include <string>
#include <vector>

#include "env/paths.h"
#include "env/strings.h"
#include "folder/leave.h"
#include "platform/fdfile.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "screen/save_copy.h"
#include "screen/shell.h"
#include "term/prompts.h"
#include "term/runner.h"

namespace vek {
namespace {

constexpr std::string_view NO_PRINT_COMMAND =
    "Don't know how to print - option \"printmail\" undefined!";
constexpr std::string_view PRINT_FILE = "vekprint.tmp";
constexpr std::string_view OVERWRITE = "\nPrint file already exists. Overwrite? y/n (n):";
constexpr std::string_view CANT_WRITE = "Couldn't write to print file %s!";
constexpr std::string_view PRINT_FAILED = "Printout failed with return code %d.";
constexpr std::string_view SENT = "Message%s sent to print.";

std::string print_file(const Session& s) {
  std::string dir = s.names.private_dir.empty() ? s.names.tmpdir : s.names.private_dir + "/";
  return dir + std::string(PRINT_FILE);
}

// The print command with the file in place of its first "%s", or after it.
std::string print_command_line(std::string_view command, const std::string& path) {
  std::string file = command_line_path(path);
  std::string line(command);
  std::size_t at = line.find("%s");
  if (at == std::string::npos) return line + " " + file;
  return line.replace(at, 2, file);
}

// The settings reader expands the setting as a path, which writes '\' for
// every separator; a shell reads those as escapes.  The command as written
// serves unless it names $ variables or ~, and then the expansion with its
// separators put back.
std::string print_command(const RcPath& p) {
  if (p.written.find_first_of("$~") == std::string::npos) return p.written;
  std::string c = p.expanded;
  for (char& ch : c)
    if (ch == '\\') ch = '/';
  return c;
}

}  // namespace

int print_messages(Session& s, bool* printed) {
  FolderState& f = s.folder;
  Terminal& t = s.term;
  if (printed) *printed = false;
  const std::string command = print_command(s.opts.print);
  if (command.empty()) {
    put_message(t, NO_PRINT_COMMAND);
    return 1;
  }
  if (f.current < 1 || f.current > f.message_count) return 0;
  const std::uint16_t noted = f.headers[f.current - 1]->status;
  bool tagged_current = false;
  std::vector<int> messages = command_messages(s, &tagged_current);
  const std::string path = print_file(s);
  auto put_back = [&] { f.headers[f.current - 1]->status = noted; };

  if (platform::file_exists(path)) {
    write_raw(t, OVERWRITE);
    flush(t);
    int c;
    do {
      c = read_char(t);
    } while (c != 'y' && c != 'n' && c != '\r' && c != '\n' && c != KEY_END_OF_INPUT);
    if (c != 'y') {
      put_back();
      return 1;
    }
    (void)platform::remove_file(path);
  }
  int fd = platform::create_exclusive(path, 0600);
  if (fd < 0) {
    put_message(t, format_text(CANT_WRITE.data(), display_path(path).c_str()));
    put_back();
    return 1;
  }
  (void)platform::close_descriptor(fd);
  platform::remove_on_signal(platform::host_path(path));  // a full message: never left behind
  AppendSetup setup;
  setup.folder = false;
  setup.separator = s.opts.printsep.value_or("");
  setup.now = s.now();
  bool appended = false;
  std::string why;
  if (append_messages(f, messages, path, setup, &appended, &why) != 0) {
    put_message(t, format_text(CANT_WRITE.data(), display_path(path).c_str()) + " (" + why + ")");
    put_back();
    return 1;
  }
  for (int i : messages)
    f.headers[static_cast<std::size_t>(i)]->status &= static_cast<std::uint16_t>(~TAGGED);
  f.last_header_page = -1;
  int status = run_command(t, print_command_line(command, path));
  wait_after_command(s);  // what the print command said stays until a key
  if (status != 0) {
    put_message(t, format_text(PRINT_FAILED.data(), status));
    return 1;
  }
  const int n = static_cast<int>(messages.size());
  put_message(t, format_text(SENT.data(), n > 1 ? "s" : ""));
  if (printed) *printed = true;
  return 1;
}

}  // namespace vek
