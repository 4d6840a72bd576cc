// The identity lookup at start-up: runs the `whoami` helper through the
// command runner and reads the file it leaves.
#include "screen/whoami.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "env/paths.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "platform/tty.h"
#include "send/gateway.h"
#include "term/runner.h"

namespace vek {
namespace {
constexpr std::string_view FORK_FAILED = "forklp";
constexpr std::string_view NOT_FOUND = "Whoami.$$$ not found\nPress a key...";

// Waits for one key after an error message, through the terminal when it has a key source or
// standard input is a terminal, so the message can be read before start-up goes on.
void wait_for_key(Session& s) {
  if (s.term.key_source || platform::is_terminal(platform::StdStream::input)) {
    read_char(s.term);
  } else {
    std::getchar();  // batch runs read one character of standard input
  }
}
}  // namespace

int whoami_lookup(Session& s, std::string* user) {
  std::string env_user;
  bool have_env_user = platform::get_env("USER", &env_user);
  // A name already supplied ends the lookup with 1 before the helper runs; USER has been read
  // either way.
  if (!user->empty()) return 1;

  std::string bin = to_backslashes(s.names.bin_dir);
  int status = run_command(s.term, whoami_command(s.names.bin_dir));
  if (status != 0) {
    // errno is saved before fprintf, which may change it.
    int e = errno;
    std::fprintf(stderr, "%s: %s\n", FORK_FAILED.data(), std::strerror(e));
    wait_for_key(s);
    *user = "unknown";
    s.names.host = "unknown";
    return 0;
  }
  std::FILE* f = platform::open_file(WHOAMI_FILE, "r");
  if (!f) {
    std::fprintf(stderr, "%s\\whoami\n%s", bin.c_str(), NOT_FOUND.data());
    std::fflush(stderr);
    wait_for_key(s);
    return 0;
  }
  std::string line;
  platform::read_text_line(f, &line);
  std::fclose(f);
  (void)platform::remove_file(WHOAMI_FILE);
  std::string host, domain;
  parse_whoami_line(line, user, &host, &domain);
  s.names.host = host;
  // The domain from before is kept when the file names none.
  if (!domain.empty()) s.names.domain = domain;
  // A user name beginning with "unknown" or "uid" gives way to USER when that is set.
  if ((user->starts_with("unknown") || user->starts_with("uid")) && have_env_user) *user = env_user;
  return 1;
}

}  // namespace vek
