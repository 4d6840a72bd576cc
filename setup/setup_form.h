// veksetup's screen: the ANSI check, the one form with its eight values,
// and the report after it.  Everything goes through the terminal driver,
// so tests script the keys and read the screen.
#pragma once
#include <string>
#include <vector>

#include "setup/install.h"
#include "term/terminal.h"

namespace vek::setup {

struct SetupForm {
  SetupValues values;
  std::vector<std::string> path_dirs;  // PATH split at ':'
  int path_index = -1;                 // the one option D shows; -1 before the first drawing
  bool installed = false;
  std::string destination;  // after installing: the destination and the
  std::string script_dir;   // script's directory, for the report
};

// What the defaults are made from besides the command line.
struct SetupDefaults {
  std::string home;    // HOME; empty for the system installation (root)
  std::string editor;  // VISUAL, else EDITOR; empty for the builtin editor
  // Whether the user may write a directory (option D starts at the first
  // such PATH entry); null: every one.
  bool (*writable)(const std::string& dir) = nullptr;
};

// Initial values: the drive argument (else the home directory, so that the
// package goes into ~/vek, or "C:" for the system), its domain file, the
// PATH directories, the user's editor (else "builtin"), the login name.
void init_form(SetupForm& f, const std::string& drive_argument, const std::string& path,
               const std::string& login, const SetupDefaults& defaults = {});

// The ANSI check of "-i": true when the user sees the screen working (or
// chooses to go on without it).
bool ansi_check(Terminal& t);

// Runs the form until an installation succeeded or the user quit.
void run_form(Terminal& t, SetupForm& f);

// The closing lines: what was installed where, or "No changes made".
std::string report(const SetupForm& f);

}  // namespace vek::setup
