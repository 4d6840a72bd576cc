#include "platform/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/private_file.h"
#include "platform/system.h"

namespace platform {
namespace {

constexpr std::size_t MAX_INPUT_TEXT = 4096;  // what a pipe is sure to hold
constexpr int NOT_FOUND = 127;                // the interpreter's "no such program"

void close_fd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

// The descriptors the child's streams come from, opened before the fork so
// that a failure is the caller's error and not a silent exit of the child.
// Each is close-on-exec here; the child puts it in place with dup2.
struct Streams {
  int in = -1, out = -1, err = -1;
  int out_pipe = -1;  // our end of the pipe that carries the output to *output
  ~Streams() {
    for (int* fd : {&in, &out, &err, &out_pipe}) close_fd(fd);
  }
};

std::string reason(std::string_view name, int e) {
  return std::string(name) + ": " + std::strerror(e);
}

// A pipe already holding `text`: it fits the pipe's buffer, so it is written
// before the start and a child that never reads can neither block us nor end
// us with SIGPIPE.
int text_pipe(std::string_view text, int* read_end) {
  if (text.size() > MAX_INPUT_TEXT) return EMSGSIZE;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  std::size_t done = 0;
  int e = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      e = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fds[1]);
  if (e != 0) {
    ::close(fds[0]);
    return e;
  }
  *read_end = fds[0];
  return 0;
}

int open_streams(const Command& c, Streams* s, std::string* err) {
  if (c.input_text) {
    if (int e = text_pipe(*c.input_text, &s->in)) {
      *err = reason("standard input", e);
      return -1;
    }
  } else if (!c.input_file.empty()) {
    s->in = ::open(c.input_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (s->in < 0) {
      *err = reason(c.input_file, errno);
      return -1;
    }
  }
  if (c.output) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      *err = reason("standard output", errno);
      return -1;
    }
    s->out_pipe = fds[0];
    s->out = fds[1];
  } else if (!c.output_file.empty() && (s->out = create_private_file(c.output_file, err)) < 0) {
    return -1;
  }
  if (c.quiet_errors) {
    if ((s->err = ::open("/dev/null", O_WRONLY | O_CLOEXEC)) < 0) {
      *err = reason("/dev/null", errno);
      return -1;
    }
  } else if (!c.errors_file.empty() && (s->err = create_private_file(c.errors_file, err)) < 0) {
    return -1;
  }
  return 0;
}

// In the child: points stream `target` at `fd` (or leaves it).
void put_fd(int fd, int target) {
  if (fd < 0) return;
  // dup2 onto itself would leave the close-on-exec flag set.
  int r = fd == target ? ::fcntl(fd, F_SETFD, 0) : ::dup2(fd, target);
  if (r < 0) ::_exit(NOT_FOUND);
}

// Forks and execs.  The child writes errno on a pipe when the exec fails; a
// successful exec closes it, so the answer is known before we go on.
// Returns the process id, or -1 with *err.
int fork_exec(const Command& c, const Streams& s, std::string* err) {
  if (c.argv.empty()) {
    *err = "no program";
    return -1;
  }
  std::vector<char*> args;
  for (const auto& a : c.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    *err = std::strerror(errno);
    return -1;
  }
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGQUIT, SIG_DFL);
    put_fd(s.in, 0);
    put_fd(s.out, 1);
    put_fd(s.err, 2);
    ::execvp(args[0], args.data());
    int e = errno;
    ssize_t ignored = ::write(report[1], &e, sizeof e);
    (void)ignored;
    ::_exit(NOT_FOUND);
  }
  int fork_errno = errno;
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
    *err = reason(c.argv[0], child_errno);
    return -1;
  }
  return pid;
}

int exit_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Control-C and SIGQUIT belong to the program in front while we wait for it,
// as the DOS program was suspended; an ending signal reaches it through
// note_waiting_for.
struct Waiting {
  struct sigaction old_int {
  }, old_quit{};
  Waiting() {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    ::sigaction(SIGINT, &ign, &old_int);
    ::sigaction(SIGQUIT, &ign, &old_quit);
  }
  ~Waiting() {
    note_waiting_for(0);
    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);
  }
};

// Reads the child's standard output into *out, at most `limit` bytes; the
// rest is read and dropped so the child is never blocked on a full pipe.
void collect(int fd, std::string* out, std::size_t limit) {
  out->clear();
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::size_t room = limit > out->size() ? limit - out->size() : 0;
    out->append(buf, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
  }
}

}  // namespace

std::string interpreter() {
  std::string comspec;
  if (get_env("COMSPEC", &comspec) && !comspec.empty()) return comspec;
  return "/bin/sh";
}

Command shell_command(std::string_view command_line) {
  Command c;
  c.argv = {interpreter(), "-c", std::string(command_line)};
  return c;
}

Command interactive_shell(std::string_view shell) {
  Command c;
  c.argv = {shell.empty() ? interpreter() : std::string(shell)};
  return c;
}

int run(const Command& command) {
  Streams s;
  std::string err;
  if (open_streams(command, &s, &err) != 0) return -1;
  Waiting waiting;
  int pid = fork_exec(command, s, &err);
  if (pid < 0) return -1;
  note_waiting_for(pid);
  close_fd(&s.out);  // the child's end: the output ends when the child does
  if (command.output) collect(s.out_pipe, command.output, command.output_limit);
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return -1;
  int code = exit_status(status);
  return code == NOT_FOUND ? -1 : code;
}

int start(const Command& command, std::string* err) {
  Streams s;
  if (open_streams(command, &s, err) != 0) return -1;
  return fork_exec(command, s, err);
}

bool process_ended(int pid, int* status) {
  int st = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &st, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  *status = r < 0 ? -1 : exit_status(st);
  return true;
}

}  // namespace platform
