#include "platform/mailbox_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/fs.h"
#include "platform/system.h"

namespace platform {
namespace {

constexpr int STALE_SECONDS = 300;
constexpr int RETRY_PAUSE_MS = 20;

// A dot-lock older than five minutes whose process is gone is left over from
// a crash and may go.
bool dotlock_is_stale(const std::string& lock) {
  struct stat st;
  if (::stat(lock.c_str(), &st) != 0) return false;
  if (::time(nullptr) - st.st_mtime <= STALE_SECONDS) return false;
  char buf[32] = {};
  int fd = ::open(lock.c_str(), O_RDONLY);
  if (fd >= 0) {
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n > 0) {
      long pid = std::strtol(buf, nullptr, 10);
      if (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) return false;
    }
  }
  return true;
}

// 1 taken, 0 busy, -1 impossible (errno set).  A directory we may not write
// into (a shared spool) cannot carry our dot-lock; the fcntl lock alone then
// guards the mailbox.
int try_dotlock(const std::string& lock, bool* skipped) {
  int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd >= 0) {
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, "%d\n", static_cast<int>(::getpid()));
    if (::write(fd, buf, static_cast<size_t>(n)) != n) {
      ::close(fd);
      ::unlink(lock.c_str());
      return -1;
    }
    ::close(fd);
    return 1;
  }
  if (errno == EEXIST) {
    if (dotlock_is_stale(lock)) ::unlink(lock.c_str());
    return 0;
  }
  if (errno == EACCES || errno == EROFS || errno == EPERM) {
    *skipped = true;
    return 1;
  }
  return -1;
}
}  // namespace

int lock_mailbox(std::string_view path, LockMode mode, MailboxLock* lock, std::string* err,
                 int wait_ms) {
  unlock_mailbox(lock);
  std::string host = host_path(path);
  std::string dot = host + ".lock";
  int flags = mode == LockMode::READ ? O_RDONLY : O_RDWR;
  if (mode == LockMode::CREATE) flags |= O_CREAT;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);

  int fd = ::open(host.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (err) *err = std::string("can't open ") + std::string(path) + ": " + std::strerror(errno);
    return -1;
  }
  for (;;) {
    bool skipped = false;
    int d = try_dotlock(dot, &skipped);
    if (d < 0) {
      int e = errno;
      ::close(fd);
      if (err) *err = "can't create " + dot + ": " + std::strerror(e);
      errno = e;  // callers tell a refusal from a full disk by it
      return -1;
    }
    if (d == 1) {
      struct flock fl {};
      fl.l_type = mode == LockMode::READ ? F_RDLCK : F_WRLCK;
      fl.l_whence = SEEK_SET;
      if (::fcntl(fd, F_SETLK, &fl) == 0) {
        lock->dotlock = skipped ? "" : dot;
        // Ours until unlocked: a signal that ends us must not leave it.
        if (!skipped) remove_on_signal(dot, true);
        lock->fd = fd;
        lock->held = true;
        return 0;
      }
      if (!skipped) ::unlink(dot.c_str());  // never wait for one while holding the other
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(RETRY_PAUSE_MS));
  }
  ::close(fd);
  if (err) *err = "mailbox " + std::string(path) + " is locked by another program";
  errno = EAGAIN;
  return -1;
}

void unlock_mailbox(MailboxLock* lock) {
  if (lock->fd >= 0) {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    ::fcntl(lock->fd, F_SETLK, &fl);
    ::close(lock->fd);
    lock->fd = -1;
  }
  if (!lock->dotlock.empty()) {
    forget_on_signal(lock->dotlock);
    ::unlink(lock->dotlock.c_str());
    lock->dotlock.clear();
  }
  lock->held = false;
}

void remove_dotlock_of(std::string_view path, int pid) {
  const std::string lock = host_path(path) + ".lock";
  char buf[32] = {};
  int fd = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n > 0 && pid > 0 && std::strtol(buf, nullptr, 10) == pid) ::unlink(lock.c_str());
}

}  // namespace platform
