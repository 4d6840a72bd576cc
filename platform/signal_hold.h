// Signals held back while a folder is being overwritten in place, and the
// file-size signal turned into a plain write error.  A hang-up or a kill
// request that ends the program half way through the copy leaves the
// folder cut; held, it is handled as soon as the folder is whole again.
#pragma once
#include <string_view>

namespace platform {

// Blocks SIGHUP, SIGTERM, SIGINT and SIGQUIT for its lifetime (or until
// release()); on release the previous mask comes back and any signal that
// arrived meanwhile is handled then.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold() { release(); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
  void release();

 private:
  unsigned char old_[128];  // the previous sigset_t (opaque here)
  bool held_ = false;
};

// Makes a write past the file-size limit fail with EFBIG instead of ending
// the program with SIGXFSZ.  A handler that does nothing rather than
// SIG_IGN, so programs started later get the default action back on exec.
void ignore_file_size_signal();

// Whether the process `pid` exists (it may belong to another user).
[[nodiscard]] bool process_running(int pid);

// Forces a directory's entries (a file just created or renamed in it) to
// the disk.  0, or -1 with errno set.
[[nodiscard]] int sync_directory(std::string_view dir);

}  // namespace platform
