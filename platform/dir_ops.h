// Directory-level file operations for stores that keep one file per message:
// listing names without a stat each, creating a file that must not exist,
// moving a file to a name that must not exist, and forcing a directory's
// entries to disk.  Every path here is a host path (platform::host_path
// already applied): file names made by other programs may hold any byte but
// '/', and must reach the system exactly as they were listed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The names in `host_dir` that do not begin with '.', in no particular
// order.  0, or -1 with errno set.
[[nodiscard]] int list_names(const std::string& host_dir, std::vector<std::string>* out);

// Whether `host_path` is a directory (a link to one counts).  These are the
// host-path forms of fs.h's is_directory, make_directory and remove_file,
// which call them.
[[nodiscard]] bool host_is_directory(const std::string& host_path);
// mkdir with `mode`; 0, or -1 with errno set (EEXIST when it exists).
[[nodiscard]] int host_make_directory(const std::string& host_path, int mode);

// Creates `host_path` for reading and writing, mode `mode`; fails with
// EEXIST when the name exists (a link included).  The one exclusive creation:
// fdfile.h's `create_exclusive` is this on a package path.  The descriptor, or -1 with errno set.
[[nodiscard]] int host_create_exclusive(const std::string& host_path, int mode);
// Opens an existing file for reading, never through a symbolic link.  The
// descriptor, or -1 with errno set (ENOENT when it is gone).
[[nodiscard]] int host_open_read(const std::string& host_path);

// Gives the file `from` the name `to` without ever replacing a file of that
// name: the rename fails with EEXIST instead.  Where the file system cannot
// rename that way, a hard link and the removal of the old name do it.
// 0, or -1 with errno set.
[[nodiscard]] int rename_no_replace(const std::string& from, const std::string& to);
// A second name `to` for the file `from`; EEXIST when `to` exists.
[[nodiscard]] int link_file(const std::string& from, const std::string& to);
// unlink(2).  0, or -1 with errno set.
[[nodiscard]] int host_remove(const std::string& host_path);

// Forces the directory's entries (names made, moved or removed) to disk.
// 0, or -1 with errno set.
[[nodiscard]] int sync_directory(const std::string& host_dir);

// Microseconds since the epoch.
std::int64_t now_microseconds();
// 64 bits from the system's random source (a clock mix when it fails).
std::uint64_t random_bits();

}  // namespace platform
