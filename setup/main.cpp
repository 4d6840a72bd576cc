// veksetup [-i] [drive]: installs the package for the user who runs it.
// "-i" first checks that the terminal understands the screen sequences.
// The login name comes from the system's user database.
#include <cstdio>
#include <string>

#include "platform/fs.h"
#include "platform/system.h"
#include "platform/tty.h"
#include "setup/setup_form.h"
#include "term/colours.h"

int main(int argc, char** argv) {
  bool check_ansi = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const std::string option = argv[i];
    if (option == "-i" || option == "-I") check_ansi = true;
  }
  const std::string drive = i < argc ? argv[i] : "";

  vek::Terminal t;
  vek::init_terminal(t);
  vek::update_size(t);
  t.has_terminal = platform::is_terminal(platform::StdStream::input);
  platform::install_interrupt_handler();
  vek::raw(t, true);
  if (check_ansi && !vek::setup::ansi_check(t)) {
    vek::raw(t, false);
    return 1;
  }

  vek::setup::SetupForm f;
  std::string path, login;
  (void)platform::get_env("PATH", &path);
  (void)platform::user_login_name(&login);
  // A user installs into ~/vek and a script directory he may write; the
  // system installation (root) keeps the package's own place.
  vek::setup::SetupDefaults defaults;
  if (platform::user_id() != 0) (void)platform::get_env("HOME", &defaults.home);
  if (!platform::get_env("VISUAL", &defaults.editor) || defaults.editor.empty())
    (void)platform::get_env("EDITOR", &defaults.editor);
  defaults.writable = [](const std::string& dir) { return platform::access_path(dir, 2) == 0; };
  vek::setup::init_form(f, drive, path, login, defaults);
  t.monochrome = true;
  vek::setup_colours(t);
  vek::setup::run_form(t, f);

  vek::clear_screen(t);
  vek::flush(t);
  vek::raw(t, false);
  std::fputs(vek::setup::report(f).c_str(), stdout);
  return 0;
}
