// Plain descriptor-level file access for the few places that need more than
// stdio gives: creating a file that must not exist yet, a record lock held
// while a shared counter is read and rewritten, and appends that must be on
// disk (fsync) before the program goes on.  Paths are in the package's form.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// Creates `path` for reading and writing; fails (errno EEXIST) when it
// already exists or is a link, so two writers can never share or overwrite
// one file.  Returns the descriptor or -1.  The one exclusive creation:
// private_file.h and replace_file.h make their files through it.
[[nodiscard]] int create_exclusive(std::string_view path, int mode = 0644);

// Which file an open descriptor is (device and inode), so a later open by
// name can check it reached the same file and not one put in its place.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};
// The identity of an open file; false when fstat fails.
bool file_id(int fd, FileId* id);

// Opens `path` (never through a symlink, never creating it) with the C
// stdio `mode` ("rb", "ab", "r+b") and checks it is the file `want`.  Null
// with *err set when it is gone, a link, or another file.
std::FILE* open_same_file(std::string_view path, const char* mode, const FileId& want,
                          std::string* err);

// A stdio stream over an open descriptor (which it then owns); null on failure.
std::FILE* open_descriptor(int fd, const char* mode);

// Makes sure `path` is a directory of the user's own that nobody else can
// enter: created with mode 0700 when missing; refused when it is a symlink,
// not a directory, or owned by someone else; its mode tightened to 0700
// when it is ours but open to others.  Returns 0, or -1 with *err set.
[[nodiscard]] int make_private_dir(std::string_view path, std::string* err);
// The same for a new scratch directory under a name nobody had: inside
// $TMPDIR or /tmp, its base name beginning with `prefix`.  Returns 0 with
// the host path in *dir, or -1 with *err.
[[nodiscard]] int make_scratch_dir(std::string_view prefix, std::string* dir, std::string* err);
// Removes a directory and everything in it, never following a link out of
// it.  Errors are ignored: this is cleanup at the end of a run.
void remove_tree(const std::string& host_dir);
// Removes the flat scratch directory `host_dir` (its files, then itself) if
// a fatal signal ends the program (SIGTERM, SIGHUP...: see
// set_fatal_signal_cleanup).  An empty name forgets it.
void remove_dir_on_fatal_signal(const std::string& host_dir);

// Opens an existing file for reading and writing (falling back to reading
// only, *writable false, when writing is refused) and takes an fcntl lock on
// it (write lock, or read lock when read-only), waiting at most `wait_ms`.
// Returns the descriptor, or -1 with errno set (EAGAIN when the lock was not
// had in time).
[[nodiscard]] int open_locked(std::string_view path, int wait_ms, bool* writable);

// Reads up to `size` bytes at `offset`.  Returns the count, or -1.
[[nodiscard]] long read_at(int fd, char* buf, std::size_t size, std::int64_t offset);

// Writes every byte at `offset` (or at the current position when offset is
// negative).  Returns 0, or -1 with errno set.
[[nodiscard]] int write_all_at(int fd, const char* data, std::size_t size,
                               std::int64_t offset = -1);

// The descriptor under a stdio stream (for positioned reads that leave the
// stream's own position alone); -1 for a null stream.
[[nodiscard]] int stream_descriptor(std::FILE* f);

// Copies `size` bytes from `from` at `from_offset` to `to` at `to_offset`
// (inside the kernel where it can).  0, or -1 with errno set (EIO when
// `from` ends early).
[[nodiscard]] int copy_between(int from, std::int64_t from_offset, int to, std::int64_t to_offset,
                               std::int64_t size);

// Current size of the open file, or -1.
[[nodiscard]] std::int64_t descriptor_size(int fd);
// Cuts the file to `size` bytes.  Returns 0 or -1.
[[nodiscard]] int truncate_descriptor(int fd, std::int64_t size);
// Makes sure the file system holds room for bytes up to `size` without
// changing the file's length, so that later writes below `size` cannot fail
// for want of space.  0, or -1 with errno set (ENOSPC when the disk is full);
// a file system that cannot reserve space answers 0 and is written as is.
[[nodiscard]] int reserve_descriptor(int fd, std::int64_t size);
// Forces written data to the disk.  Returns 0 or -1.
[[nodiscard]] int sync_descriptor(int fd);
// Sets the permission bits exactly (the umask does not apply).  0 or -1.
[[nodiscard]] int set_descriptor_mode(int fd, int mode);
// Closes; returns 0, or -1 when the close reports a write error.  -1 fd is ignored.
int close_descriptor(int fd);

}  // namespace platform
