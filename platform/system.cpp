#include "platform/system.h"

#include <netdb.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {
volatile sig_atomic_t interrupt_count = 0;
void (*fatal_cleanup)() = nullptr;

void on_interrupt(int) {
  interrupt_count = interrupt_count + 1;
}

void on_fatal(int sig) {
  if (fatal_cleanup) fatal_cleanup();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

constexpr std::string_view SAFE_CHARS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+@:,=%";
}  // namespace

bool get_env(std::string_view name, std::string* value) {
  const char* v = std::getenv(std::string(name).c_str());
  if (!v) return false;
  if (value) *value = v;
  return true;
}

void set_env(std::string_view name, std::string_view value) {
  ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

std::int64_t now_seconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

std::tm local_time(std::int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm out{};
  ::localtime_r(&tt, &out);
  return out;
}

int local_utc_offset_minutes(std::int64_t t) {
  std::tm lt = local_time(t);
  return static_cast<int>(lt.tm_gmtoff / 60);
}

unsigned user_id() {
  return static_cast<unsigned>(::geteuid());
}

int process_number() {
  return static_cast<int>(::getpid());
}

void install_interrupt_handler() {
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked key read returns so the count is seen
  ::sigaction(SIGINT, &sa, nullptr);
}

int pending_interrupts() {
  return interrupt_count;
}
void clear_interrupts() {
  interrupt_count = 0;
}

void set_fatal_signal_cleanup(void (*cleanup)()) {
  fatal_cleanup = cleanup;
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction sa {};
    sa.sa_handler = on_fatal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    ::sigaction(sig, &sa, nullptr);
  }
}

std::string shell_quote(std::string_view value) {
  if (!value.empty() && value.find_first_not_of(SAFE_CHARS) == std::string_view::npos)
    return std::string(value);
  std::string out = "'";
  for (char c : value) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

namespace {
int wait_child(pid_t pid) {
  int status = 0;
  // SIGINT is ignored while the child runs, as the DOS program was suspended.
  struct sigaction ign {
  }, old_int{}, old_quit{};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  ::sigaction(SIGINT, &ign, &old_int);
  ::sigaction(SIGQUIT, &ign, &old_quit);
  pid_t r;
  do {
    r = ::waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  if (r < 0) return -1;
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    return code == 127 ? -1 : code;  // 127: the shell could not find the program
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGQUIT, SIG_DFL);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return wait_child(pid);
}

std::string interpreter() {
  std::string comspec;
  if (get_env("COMSPEC", &comspec) && !comspec.empty()) return comspec;
  return "/bin/sh";
}
}  // namespace

int run_shell(std::string_view command_line) {
  return spawn({interpreter(), "-c", std::string(command_line)});
}

int run_interactive_shell(std::string_view shell) {
  std::string sh = shell.empty() ? interpreter() : std::string(shell);
  return spawn({sh});
}

bool user_login_name(std::string* name) {
  struct passwd* pw = ::getpwuid(::getuid());
  if (!pw || !pw->pw_name || !*pw->pw_name) return false;
  *name = pw->pw_name;
  return true;
}

std::string host_name() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  std::string h = buf;
  auto dot = h.find('.');
  return dot == std::string::npos ? h : h.substr(0, dot);
}

std::string host_domain() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) == 0) {
    std::string h = buf;
    // The canonical name carries the domain after the first dot.
    struct addrinfo hints {
    }, *res = nullptr;
    hints.ai_flags = AI_CANONNAME;
    if (::getaddrinfo(h.c_str(), nullptr, &hints, &res) == 0 && res) {
      if (res->ai_canonname) h = res->ai_canonname;
      ::freeaddrinfo(res);
    }
    auto dot = h.find('.');
    if (dot != std::string::npos && dot + 1 < h.size()) return h.substr(dot + 1);
  }
  if (std::FILE* f = std::fopen("/etc/resolv.conf", "r")) {
    char line[512];
    std::string found;
    while (std::fgets(line, sizeof line, f)) {
      char key[32], val[256];
      if (std::sscanf(line, "%31s %255s", key, val) == 2 &&
          (std::strcmp(key, "domain") == 0 || (std::strcmp(key, "search") == 0 && found.empty())))
        found = val;
    }
    std::fclose(f);
    return found;
  }
  return "";
}

bool stdin_is_terminal() {
  return ::isatty(0) != 0;
}

}  // namespace platform
