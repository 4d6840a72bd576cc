/*
 * Keeps process-wide signal state and small host queries. An interrupt only bumps a counter that
 * callers poll. The fatal handler, installed by set_fatal_signal_cleanup, forwards an ending
 * signal to the child named by note_waiting_for, appends the saved file, removes the registered
 * names, runs the caller's cleanup and re-raises the signal. The registration functions change the
 * fixed tables only with those signals blocked, so the handler sees whole entries.
 */
#include "platform/system.h"

#include <fcntl.h>
#include <netdb.h>
#include <pwd.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace platform {
namespace {
volatile sig_atomic_t interrupt_count = 0;
void (*fatal_cleanup)() = nullptr;

void on_interrupt(int) {
  interrupt_count = interrupt_count + 1;
}

// The names to remove when a signal ends us.  Changed only with those
// signals blocked, so the handler never reads half a name.
struct CleanupName {
  char path[4096];
  volatile sig_atomic_t used;
  volatile sig_atomic_t on_crash;
};
// A fixed table: when all 16 slots are taken, a further name is not registered.
constexpr int CLEANUP_NAMES = 16;
CleanupName cleanup_names[CLEANUP_NAMES];
volatile sig_atomic_t waiting_for = 0;  // the child being waited for, 0 when none
CleanupName save_from, save_to;         // the file an ending appends elsewhere first

constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGHUP, SIGQUIT};
constexpr int FATAL_SIGNALS[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                 SIGBUS,  SIGFPE, SIGILL,  SIGABRT};

bool is_ending_signal(int sig) {
  return sig == SIGTERM || sig == SIGHUP || sig == SIGQUIT;
}

// A flat directory's files, then the directory; async-signal-safe.
void remove_flat_dir(const char* dir) {
  int dfd = ::open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (dfd >= 0) {
    alignas(8) char buf[4096];
    for (;;) {
      // The raw system call reads entries into a stack buffer and allocates nothing, as code run
      // from a signal handler must.
      long n = ::syscall(SYS_getdents64, dfd, buf, sizeof buf);
      if (n <= 0) break;
      for (long off = 0; off < n;) {
        // Matches the kernel's linux_dirent64 record; reclen steps to the next record.
        struct Entry {
          unsigned long long ino;
          long long off;
          unsigned short reclen;
          unsigned char type;
          char name[1];
        };
        auto* e = reinterpret_cast<Entry*>(buf + off);
        // Skips "." and ".."; only plain entries can be unlinked, so a subdirectory makes the
        // final rmdir fail.
        if (!(e->name[0] == '.' && (e->name[1] == 0 || (e->name[1] == '.' && e->name[2] == 0))))
          ::unlinkat(dfd, e->name, 0);
        off += e->reclen;
      }
    }
    ::close(dfd);
  }
  ::rmdir(dir);
}

// Appends save_from to save_to; async-signal-safe.
void save_file() {
  int in = ::open(save_from.path, O_RDONLY | O_NOFOLLOW);
  if (in < 0) return;
  char buf[4096];
  long n = ::read(in, buf, sizeof buf);
  if (n > 0) {
    int out = ::open(save_to.path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0600);
    if (out >= 0) {
      while (n > 0) {
        // A short or failed write stops the copy; what was appended is still synced.
        if (::write(out, buf, static_cast<std::size_t>(n)) != n) break;
        n = ::read(in, buf, sizeof buf);
      }
      ::fsync(out);
      ::close(out);
    }
  }
  ::close(in);
}

void on_fatal(int sig) {
  bool ending = is_ending_signal(sig);
  pid_t child = static_cast<pid_t>(waiting_for);
  // SIGQUIT is passed on as SIGTERM; the wait then polls up to 20 times, 50 ms apart, about one
  // second in all, and goes on whether or not the child has ended.
  if (ending && child > 0) {
    ::kill(child, sig == SIGQUIT ? SIGTERM : sig);
    // Let an editor write its file before it is saved.
    int status;
    for (int k = 0; k < 20 && ::waitpid(child, &status, WNOHANG) == 0; ++k) {
      struct timespec pause = {0, 50 * 1000 * 1000};
      ::nanosleep(&pause, nullptr);
    }
  }
  if (ending && save_from.used && save_to.used) save_file();
  for (CleanupName& c : cleanup_names) {
    // A crash signal removes only the names marked on_crash; an ending signal removes every
    // registered name.
    if (!c.used || (!ending && !c.on_crash)) continue;
    // A name that unlink refuses as a directory is emptied and removed as a flat directory.
    if (::unlink(c.path) != 0 && (errno == EISDIR || errno == EPERM)) remove_flat_dir(c.path);
  }
  // Afterwards the default action is restored and the signal raised again, so the process ends as
  // that signal would have ended it.
  if (fatal_cleanup) fatal_cleanup();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Blocks the ending signals for the life of the object.
struct BlockEnding {
  sigset_t old;
  BlockEnding() {
    sigset_t set;
    sigemptyset(&set);
    // All fatal signals are blocked, not only the ending ones, because the handler also reads the
    // tables on a crash.
    for (int sig : FATAL_SIGNALS) sigaddset(&set, sig);
    ::sigprocmask(SIG_BLOCK, &set, &old);
  }
  ~BlockEnding() { ::sigprocmask(SIG_SETMASK, &old, nullptr); }
};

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
  // tm_gmtoff is in seconds east of UTC, e.g. 19800 gives 330 minutes.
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
  for (int sig : FATAL_SIGNALS) {
    struct sigaction sa {};
    sa.sa_handler = on_fatal;
    // One ending at a time: a SIGTERM after the SIGHUP waits for it.
    sigemptyset(&sa.sa_mask);
    for (int other : ENDING_SIGNALS) sigaddset(&sa.sa_mask, other);
    // SA_RESETHAND makes a second delivery of the same signal take the default action.
    sa.sa_flags = SA_RESETHAND;
    ::sigaction(sig, &sa, nullptr);
  }
}

void remove_on_signal(std::string_view host_path, bool on_crash_too) {
  // An empty name, or one of 4096 bytes or more that leaves no room for the NUL, is not
  // registered.
  if (host_path.empty() || host_path.size() >= sizeof cleanup_names[0].path) return;
  BlockEnding block;
  for (CleanupName& c : cleanup_names)
    if (c.used && host_path == c.path) {
      c.on_crash = on_crash_too;
      return;
    }
  for (CleanupName& c : cleanup_names)
    if (!c.used) {
      std::memcpy(c.path, host_path.data(), host_path.size());
      c.path[host_path.size()] = 0;
      c.on_crash = on_crash_too;
      c.used = 1;
      return;
    }
}

void forget_on_signal(std::string_view host_path) {
  BlockEnding block;
  for (CleanupName& c : cleanup_names)
    if (c.used && host_path == c.path) c.used = 0;
}

void keep_files_on_signal() {
  BlockEnding block;
  for (CleanupName& c : cleanup_names) c.used = 0;
}

void save_on_signal(std::string_view from_host, std::string_view to_host) {
  BlockEnding block;
  save_from.used = 0;
  save_to.used = 0;
  if (from_host.empty() || to_host.empty() || from_host.size() >= sizeof save_from.path ||
      to_host.size() >= sizeof save_to.path)
    return;
  std::memcpy(save_from.path, from_host.data(), from_host.size());
  save_from.path[from_host.size()] = 0;
  std::memcpy(save_to.path, to_host.data(), to_host.size());
  save_to.path[to_host.size()] = 0;
  // The used flags are cleared first and set last, so the handler sees either no pair or a whole
  // one.
  save_from.used = 1;
  save_to.used = 1;
}

void note_waiting_for(int pid) {
  waiting_for = pid;
}

std::string shell_quote(std::string_view value) {
  // Words made only of listed characters go bare; anything else, the empty string included, is
  // single-quoted, with each quote written as '\'', e.g. it's becomes 'it'\''s'.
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
  // Only the first label is kept, e.g. mail.example.org gives mail.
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
    // There must be text after the dot; otherwise resolv.conf is tried.
    if (dot != std::string::npos && dot + 1 < h.size()) return h.substr(dot + 1);
  }
  if (std::FILE* f = std::fopen("/etc/resolv.conf", "r")) {
    char line[512];
    std::string found;
    while (std::fgets(line, sizeof line, f)) {
      char key[32], val[256];
      // A domain line replaces whatever was found, so the last one counts; a search line counts
      // only while nothing is found yet, and then only its first word.
      if (std::sscanf(line, "%31s %255s", key, val) == 2 &&
          (std::strcmp(key, "domain") == 0 || (std::strcmp(key, "search") == 0 && found.empty())))
        found = val;
    }
    std::fclose(f);
    return found;
  }
  return "";
}

}  // namespace platform
