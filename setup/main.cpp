// veksetup [-i] [drive]: installs the package for the user who runs it.
// "-i" first checks that the terminal understands the screen sequences.
// The login name comes from the system's user database.
#include <cstdio>
#include <string>

#include "platform/system.h"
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
  t.has_terminal = platform::stdin_is_terminal();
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
  vek::setup::init_form(f, drive, path, login);
  t.monochrome = true;
  vek::setup_colours(t);
  vek::setup::run_form(t, f);

  vek::clear_screen(t);
  vek::flush(t);
  vek::raw(t, false);
  std::fputs(vek::setup::report(f).c_str(), stdout);
  return 0;
}
