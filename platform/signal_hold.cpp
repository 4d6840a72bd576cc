/*
 * Holds the ending signals back by blocking them and keeping the old mask in an opaque byte array.
 * It also provides small helpers: a do-nothing SIGXFSZ handler, a check for whether a process
 * exists, and an fsync of a directory.
 */
#include "platform/signal_hold.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fs.h"

namespace platform {
namespace {
static_assert(sizeof(sigset_t) <= 128, "SignalHold keeps the old mask in 128 bytes");

void on_file_size(int) {}
}  // namespace

SignalHold::SignalHold() {
  sigset_t block, old;
  sigemptyset(&block);
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaddset(&block, sig);
  // held_ is set only when the block took effect, so release never restores a mask that was not
  // saved.
  if (::sigprocmask(SIG_BLOCK, &block, &old) == 0) {
    std::memcpy(old_, &old, sizeof old);
    held_ = true;
  }
}

void SignalHold::release() {
  if (!held_) return;
  held_ = false;
  sigset_t old;
  std::memcpy(&old, old_, sizeof old);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

void ignore_file_size_signal() {
  struct sigaction sa {};
  sa.sa_handler = on_file_size;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGXFSZ, &sa, nullptr);
}

bool process_running(int pid) {
  if (pid <= 0) return false;
  // Signal 0 only checks; EPERM means the process exists but belongs to another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int sync_directory(std::string_view dir) {
  int fd = ::open(host_path(dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int r = ::fsync(fd);
  int e = errno;
  ::close(fd);
  errno = e;
  return r == 0 ? 0 : -1;
}

}  // namespace platform
