// The standard Debian mailbox locks: a NAME.lock dot-lock file and an fcntl
// lock on the mailbox itself.  Other programs take the two in either order,
// so neither is waited for while the other is held: each is tried without
// blocking and, when the second cannot be had, the first is released and
// the pair is tried again after a short pause, within a bounded total wait.
#pragma once
#include <string>
#include <string_view>

namespace platform {

struct MailboxLock {
  std::string dotlock;  // host path of the dot-lock we created, empty if none
  int fd = -1;          // mailbox descriptor carrying the fcntl lock
  bool held = false;
};

enum class LockMode {
  READ,    // read the mailbox (fcntl read lock)
  WRITE,   // rewrite or append (fcntl write lock)
  CREATE,  // as WRITE, creating the mailbox (mode 0600) when missing
};

// Default bound on the total wait, in milliseconds.
constexpr int MAILBOX_LOCK_WAIT_MS = 10000;

// Takes both locks on `path` (package form).  Returns 0, or -1 with a
// one-line reason in *err and errno set; then nothing is held.  A missing mailbox in READ
// or WRITE mode is an error (errno ENOENT).  The descriptor stays open in
// lock->fd for the caller's reads and writes while the locks are held.
[[nodiscard]] int lock_mailbox(std::string_view path, LockMode mode, MailboxLock* lock,
                               std::string* err, int wait_ms = MAILBOX_LOCK_WAIT_MS);

// Releases both locks and closes the descriptor.  Safe to call twice.
void unlock_mailbox(MailboxLock* lock);

// Removes the dot-lock of `path` when it was made by process `pid` (known
// to be gone): a lock its writer left when it was killed, at once rather
// than after the five minutes any other stale lock waits.
void remove_dotlock_of(std::string_view path, int pid);

}  // namespace platform
