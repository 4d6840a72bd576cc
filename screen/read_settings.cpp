// Start-up's side of the settings: the first-run dialogue that creates the
// home directory, the settings file and the incoming mailbox; reading the
// file line by line with its reports on the screen; the folder directory
// check; and handing the folder settings on to the path helpers.
#include "screen/read_settings.h"

#include <cstdio>
#include <string>

#include "config/settings.h"
#include "env/strings.h"
#include "platform/fdfile.h"
#include "platform/fs.h"
#include "screen/exitprog.h"
#include "term/colours.h"

namespace vek {
namespace {

constexpr std::string_view PRESS_A_KEY = "Press a key to continue:";
constexpr const char* COULD_NOT_OPEN_NEW = "Warning: could not open new \"%s\"";
constexpr const char* COULD_NOT_OPEN = "\nWarning: could not open \"%s\"";
constexpr std::string_view USING_DEFAULTS = "\nUsing default parameters.\n\r";

constexpr std::string_view FIRST_RUN_BATCH =
    "\n\rNotice:\n\r"
    "This version of VEK requires the use of an vek directory to store your\n"
    "\rvek.rc and alias files. I'd like to create the directory vek for you\n"
    "\rand set it up, but I can't in \"batch mode\".\n"
    "\rPlease run VEK in \"normal mode\" first.\n\r";
constexpr const char* FIRST_RUN_1 =
    "\n\rNotice:\n\rThis version of VEK requires the use of a vek.rc file in (%s)\n\r";
constexpr std::string_view FIRST_RUN_2 =
    "directory to store your vek.rc and alias files. Shall I create the\n\r";
constexpr const char* FIRST_RUN_3 = "directory %s for you and set it up (y/n)? y%c";
constexpr std::string_view ANSWER_NO =
    "No.\n\rVery well. I won't create it.\n\rBut, you may run into difficulties later.\n\r";
constexpr std::string_view ANSWER_YES = "Yes.\n\rGreat! I'll do it now.\n\r";
constexpr std::string_view INIT_RC = "# init vek.rc file\neditor=edit\n\n";
constexpr const char* CANT_WRITE_RC = "Failed to open %s for writing!\n";

constexpr std::string_view FOLDERS_BATCH_1 =
    "\n\rNotice:\n\rVEK requires the use of a folders directory to store your mail folders "
    "in.\n\r";
constexpr const char* FOLDERS_BATCH_2 =
    "I'd like to create the directory %s for you,\n\rbut I can't in";
constexpr std::string_view FOLDERS_BATCH_3 =
    " \"batch mode\". Please run VEK in \"normal mode\" first.\n\r";
constexpr const char* FOLDERS_1 =
    "\n\rNotice:\n\rVEK requires the use of a folders directory (%s) to store your mail "
    "folders in.\n\r";
constexpr const char* FOLDERS_2 = "Shall I create the directory %s for you (y/n)? y%c";
constexpr std::string_view FOLDERS_NO =
    "No.\n\rVery well. I won't create it.\n\rBut, you may run into difficulties later.\n\r";

constexpr std::string_view RC_NAME = "/vek.rc";
constexpr std::string_view RC_NAME_DOS = "\\vek.rc";
constexpr std::string_view DEFAULT_RC = "$E\\vekrc.def";
constexpr std::string_view DEFAULT_RC_FALLBACK = "$E/vekrc.def";
constexpr int RC_FILE_MODE = 0600;  // the file holds the POP password
constexpr int MAILBOX_MODE = 0600;  // nobody else reads the user's mail
constexpr int BACKSPACE = '\b';
// Ending without a settings file in batch mode: nothing was done, so the
// run must not look successful to the script that started it.
constexpr int BATCH_REFUSED_STATUS = 1;

// Creates the directory and every missing one above it; failures are left
// for later code to meet.
void make_directories(std::string_view path) {
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/' && path[i] != '\\') continue;
    if (path[i - 1] == ':' || path[i - 1] == '/' || path[i - 1] == '\\') continue;
    (void)platform::make_directory(path.substr(0, i));
  }
  if (!path.empty()) (void)platform::make_directory(path);
}

// Any answer but 'n' is yes; the end of input takes the default, yes.
bool answer_is_no(Terminal& t) {
  const int c = read_char(t);
  return c == 'n' || c == 'N';
}

// Writes `data` to a new file that only the user can read.
int create_private_file(std::string_view path, std::string_view data, int mode) {
  const int fd = platform::create_exclusive(path, mode);
  if (fd < 0) return -1;
  const int wrote = platform::write_all_at(fd, data.data(), data.size());
  return (platform::close_descriptor(fd) == 0 && wrote == 0) ? 0 : -1;
}

void create_settings_file(Session& s, const std::string& rc) {
  if (std::FILE* f = platform::open_file(rc, "r")) {
    std::fclose(f);
    return;
  }
  std::string data;
  const std::string def = expand_config_path(s.names, DEFAULT_RC);
  if (std::FILE* f = platform::open_file(def, "r")) {
    std::string line;
    while (platform::read_text_line(f, &line)) (data += line) += '\n';
    std::fclose(f);
  } else {
    data = INIT_RC;
  }
  if (create_private_file(rc, data, RC_FILE_MODE) != 0) {
    std::fputs(format_text(CANT_WRITE_RC, display_path(rc).c_str()).c_str(), stderr);
    std::fflush(stderr);
  }
}

void first_run(Session& s, const std::string& home) {
  Terminal& t = s.term;
  if (s.flags.batch_input) {
    write_text(t, FIRST_RUN_BATCH);
    flush(t);
    fatal_exit(s, BATCH_REFUSED_STATUS);
  }
  write_text(t, format_text(FIRST_RUN_1, display_path(home).c_str()));
  write_text(t, FIRST_RUN_2);
  write_text(t, format_text(FIRST_RUN_3, display_path(home).c_str(), BACKSPACE));
  if (answer_is_no(t)) {
    write_text(t, ANSWER_NO);
    return;
  }
  write_text(t, ANSWER_YES);
  make_directories(home);
  create_settings_file(s, home + std::string(RC_NAME_DOS));
  if (!s.names.incoming.empty() && !platform::file_exists(s.names.incoming))
    (void)create_private_file(s.names.incoming, "", MAILBOX_MODE);
}

void read_file(Session& s, const std::string& rc, SettingsReader& r) {
  Terminal& t = s.term;
  std::FILE* f = platform::open_file(rc, "r");
  if (f == nullptr) {
    write_text(t, format_text(COULD_NOT_OPEN_NEW, display_path(rc).c_str()));
    const std::string def = expand_config_path(s.names, DEFAULT_RC_FALLBACK);
    f = platform::open_file(def, "r");
    if (f == nullptr) {
      write_text(t, format_text(COULD_NOT_OPEN, display_path(def).c_str()));
      write_text(t, USING_DEFAULTS);
      return;
    }
  }
  std::string line, messages;
  while (platform::read_text_line(f, &line)) {
    messages.clear();
    const LineStatus status = read_settings_line(s.opts, s.names, r, line, &messages);
    write_text(t, messages);
    if (status == LineStatus::FATAL) {
      std::fclose(f);
      fatal_exit(s, 1);
    }
    if (status == LineStatus::NOT_UNDERSTOOD) {
      write_text(t, PRESS_A_KEY);
      // Without a terminal the standard input holds the message to send:
      // waiting for a key would eat its first character.
      if (t.has_terminal) (void)read_char(t);
      write_text(t, "\n");
    }
  }
  std::fclose(f);
}

void check_folder_directory(Session& s) {
  Terminal& t = s.term;
  const std::string& dir = s.opts.maildir.expanded;
  if (platform::is_directory(dir)) return;
  if (s.flags.batch_input) {
    write_text(t, FOLDERS_BATCH_1);
    write_text(t, format_text(FOLDERS_BATCH_2, display_path(dir).c_str()));
    write_text(t, FOLDERS_BATCH_3);
    flush(t);
    fatal_exit(s, BATCH_REFUSED_STATUS);
  }
  write_text(t, format_text(FOLDERS_1, display_path(dir).c_str()));
  write_text(t, format_text(FOLDERS_2, display_path(dir).c_str(), BACKSPACE));
  if (answer_is_no(t)) {
    write_text(t, FOLDERS_NO);
    return;
  }
  write_text(t, ANSWER_YES);
  make_directories(dir);
  make_directories(s.opts.tmpdir);
}

}  // namespace

void read_settings(Session& s) {
  RcOptions& o = s.opts;
  set_default_settings(o, s.names);
  const std::string home = expand_config_path(s.names, s.names.home);
  const std::string rc = expand_config_path(s.names, home + std::string(RC_NAME));
  if (!platform::file_exists(rc)) first_run(s, home);

  SettingsReader r;
  read_file(s, rc, r);
  check_folder_directory(s);
  finish_folder_settings(o, s.names, r);

  Names& n = s.names;
  n.folder_dir = o.maildir.expanded;
  n.received = o.receivedmail.expanded;
  n.sent = o.sentmail.expanded;
  n.tmpdir = o.tmpdir;
  n.has_messagesep = o.messagesep.has_value();
  n.messagesep = o.messagesep.value_or("");

  s.term.monochrome = o.monochrome != 0;
  setup_colours(s.term);
}

}  // namespace vek
