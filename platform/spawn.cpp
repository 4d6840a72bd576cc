#include "platform/spawn.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/private_file.h"
#include "platform/system.h"

namespace platform {
namespace {

std::string interpreter() {
  std::string comspec;
  if (get_env("COMSPEC", &comspec) && !comspec.empty()) return comspec;
  return "/bin/sh";
}

// Waits for the child with SIGINT and SIGQUIT ignored here, as run_shell does:
// control-C belongs to the program in front.
int wait_for(pid_t pid) {
  struct sigaction ign {
  }, old_int{}, old_quit{};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  ::sigaction(SIGINT, &ign, &old_int);
  ::sigaction(SIGQUIT, &ign, &old_quit);
  int status = 0;
  pid_t r;
  note_waiting_for(pid);
  do {
    r = ::waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  note_waiting_for(0);
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  if (r < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// In the child: points fd `target` at `fd` (or leaves it), exits on failure.
void put_fd(int fd, int target) {
  if (fd < 0) return;
  if (::dup2(fd, target) < 0) ::_exit(127);
  ::close(fd);
}

// Files for the child's streams are opened before fork, so a failure is the
// caller's error and not a silent exit of the child.
struct Streams {
  int in = -1, out = -1, err = -1;
  ~Streams() {
    for (int fd : {in, out, err})
      if (fd >= 0) ::close(fd);
  }
};

int open_streams(const Redirect& r, Streams* s) {
  if (!r.input.empty() && (s->in = ::open(r.input.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)) < 0)
    return -1;
  std::string err;
  if (!r.output.empty() && (s->out = create_private_file(r.output, &err)) < 0) return -1;
  if (r.quiet_errors && (s->err = ::open("/dev/null", O_WRONLY | O_CLOEXEC)) < 0) return -1;
  if (!r.quiet_errors && !r.errors.empty() && (s->err = create_private_file(r.errors, &err)) < 0)
    return -1;
  return 0;
}

int spawn(const std::vector<std::string>& argv, Streams& s, int pipe_out) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGQUIT, SIG_DFL);
    put_fd(s.in, 0);
    put_fd(pipe_out >= 0 ? pipe_out : s.out, 1);
    put_fd(s.err, 2);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace

int run_shell_redirected(std::string_view command_line, const Redirect& redirect) {
  return run_program({interpreter(), "-c", std::string(command_line)}, redirect);
}

int run_shell_input(std::string_view command_line, std::string_view input) {
  if (input.size() > 4096) return -1;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  // The text fits the pipe's buffer, so it is written before the start:
  // a child that never reads can neither block us nor end us with SIGPIPE.
  std::size_t done = 0;
  while (done < input.size()) {
    ssize_t n = ::write(fds[1], input.data() + done, input.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fds[1]);
  Streams s;
  s.in = fds[0];
  if (done != input.size()) return -1;
  int pid = spawn({interpreter(), "-c", std::string(command_line)}, s, -1);
  if (pid < 0) return -1;
  return wait_for(pid);
}

int run_program(const std::vector<std::string>& argv, const Redirect& redirect) {
  Streams s;
  if (open_streams(redirect, &s) != 0) return -1;
  int pid = spawn(argv, s, -1);
  if (pid < 0) return -1;
  return wait_for(pid);
}

int run_program_output(const std::vector<std::string>& argv, std::string* output, bool quiet_errors,
                       std::size_t limit) {
  Redirect r;
  r.quiet_errors = quiet_errors;
  Streams s;
  if (open_streams(r, &s) != 0) return -1;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  int pid = spawn(argv, s, fds[1]);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return -1;
  }
  output->clear();
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::size_t room = limit > output->size() ? limit - output->size() : 0;
    output->append(buf, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
  }
  ::close(fds[0]);
  return wait_for(pid);
}

int make_scratch_dir(std::string_view prefix, std::string* dir, std::string* err) {
  std::string base;
  if (!get_env("TMPDIR", &base) || base.empty()) base = "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string tmpl = base + "/" + std::string(prefix) + "XXXXXX";
  // mkdtemp makes the directory with mode 0700 under a name nobody had.
  if (!::mkdtemp(tmpl.data())) {
    *err = tmpl + ": " + std::strerror(errno);
    return -1;
  }
  *dir = tmpl;
  return 0;
}

void remove_tree(const std::string& host_dir) {
  int dfd = ::open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dfd < 0) {
    ::unlink(host_dir.c_str());
    return;
  }
  DIR* d = ::fdopendir(dfd);
  if (!d) {
    ::close(dfd);
    return;
  }
  std::vector<std::string> subdirs;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
      subdirs.push_back(name);
    else
      ::unlinkat(dfd, name.c_str(), 0);
  }
  ::closedir(d);
  for (const auto& s : subdirs) remove_tree(host_dir + "/" + s);
  ::rmdir(host_dir.c_str());
}

int create_new_private(const std::string& host_path) {
  int fd;
  do {
    fd = ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int read_whole_file(const std::string& host_path, std::string* out, std::string* err) {
  int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *err = host_path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) out->reserve(st.st_size);
  out->clear();
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = host_path + ": " + std::strerror(errno);
      ::close(fd);
      return -1;
    }
    if (n == 0) break;
    out->append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return 0;
}

}  // namespace platform

namespace platform {
namespace {
std::string fatal_dir;  // the scratch directory a fatal signal removes
}  // namespace

void remove_dir_on_fatal_signal(const std::string& host_dir) {
  if (!fatal_dir.empty()) forget_on_signal(fatal_dir);
  fatal_dir = host_dir;
  if (!fatal_dir.empty()) remove_on_signal(fatal_dir, true);
}

}  // namespace platform

namespace platform {
bool stdout_is_terminal() {
  return ::isatty(1) == 1;
}
}  // namespace platform

namespace platform {

int start_shell(std::string_view command_line, std::string* err) {
  std::string shell = interpreter();
  std::string cmd(command_line);
  int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (devnull < 0) {
    *err = std::string("/dev/null: ") + std::strerror(errno);
    return -1;
  }
  // The child writes errno here when exec fails; a successful exec closes it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    *err = std::strerror(errno);
    ::close(devnull);
    return -1;
  }
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGQUIT, SIG_DFL);
    ::dup2(devnull, 0);
    const char* args[] = {shell.c_str(), "-c", cmd.c_str(), nullptr};
    ::execvp(args[0], const_cast<char* const*>(args));
    int e = errno;
    ssize_t ignored = ::write(report[1], &e, sizeof e);
    (void)ignored;
    ::_exit(127);
  }
  int fork_errno = errno;
  ::close(devnull);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    *err = std::strerror(fork_errno);
    return -1;
  }
  int child_errno = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == sizeof child_errno) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    *err = shell + ": " + std::strerror(child_errno);
    return -1;
  }
  return pid;
}

bool process_ended(int pid, int* status) {
  int st = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &st, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  if (r < 0) {
    *status = -1;
    return true;
  }
  if (WIFEXITED(st))
    *status = WEXITSTATUS(st);
  else
    *status = WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
  return true;
}

}  // namespace platform
