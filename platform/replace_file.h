// New versions of small whole files (the settings file, the installer's
// files) that must never be left half written: the text goes to a fresh
// file beside the old one, every write and the close are checked and the
// data is synced before a rename puts it in place.  Until that rename the
// old file is untouched, so a full disk or a crash costs nothing.
// Paths are in the package's form.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// Which file an operation failed on and why (an errno value).
struct FileFailure {
  std::string path;  // package form, as given
  int error = 0;     // errno
};

// Writes `data` to a new file beside `path` (same directory, so the rename
// cannot cross file systems), created exclusively, never through a link,
// with exactly `mode`, then synced.  *temp gets its name.  On failure the
// new file is removed and *f says why.
[[nodiscard]] int write_beside(std::string_view path, std::string_view data, int mode,
                               std::string* temp, FileFailure* f);

// Copies `from` into a new file `to` made exclusively with `mode`, synced.
// Fails with EEXIST when `to` exists already (it is then left alone).
[[nodiscard]] int copy_to_new_file(std::string_view from, std::string_view to, int mode,
                                   FileFailure* f);

// rename(2) that records a failure.
[[nodiscard]] int rename_over(std::string_view from, std::string_view to, FileFailure* f);

}  // namespace platform
