// The mark a running reader keeps on its working copy of a mailbox: a lock
// on an open file description of the copy, held for as long as the run has
// the copy.  The kernel drops it when the process ends, however it ends, so
// a later start can tell a copy whose reader is gone (left by a crash or a
// kill) from one a live reader still uses.  Paths are in the package's form.
#pragma once
#include <string_view>

namespace platform {

// Takes the mark on `path`.  Returns the descriptor to keep (closed on
// exec, so no child holds it), or -1.
[[nodiscard]] int hold_owner_lock(std::string_view path);
// Gives the mark up (a descriptor of -1 is ignored).
void release_owner_lock(int* fd);

enum class CopyOwner {
  ALIVE,    // a running reader holds the mark
  GONE,     // nobody does: the copy was left behind
  UNKNOWN,  // the copy could not be asked (no permission, no such file)
};
CopyOwner copy_owner(std::string_view path);

}  // namespace platform
