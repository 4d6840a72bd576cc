/*
 * Writes whole files through files that are created fresh and exclusively. write_beside puts the
 * data under a per-process temporary name beside the target, copy_to_new_file copies into a name
 * that must not yet exist, and rename_over moves a finished file into place. Every failure goes
 * through fail, which fills the FileFailure and also leaves the errno in errno.
 */
#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fdfile.h"
#include "platform/fs.h"

namespace platform {
namespace {

constexpr std::string_view TEMP_SUFFIX = ".new";

int fail(FileFailure* f, std::string_view path, int error) {
  if (f) *f = FileFailure{std::string(path), error};
  errno = error;
  return -1;
}

int write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A write that takes nothing would loop forever, so it is reported as EIO.
    if (n == 0) return EIO;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Writes, syncs and closes a descriptor; the first error wins.
int finish_file(int fd, std::string_view data, int mode) {
  int e = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno;  // the umask must not apply
  if (e == 0) e = write_all(fd, data);
  if (e == 0 && ::fsync(fd) != 0) e = errno;
  if (::close(fd) != 0 && e == 0) e = errno;
  return e;
}

}  // namespace

int write_beside(std::string_view path, std::string_view data, int mode, std::string* temp,
                 FileFailure* f) {
  // The process number keeps two programs saving at once apart.
  std::string name =
      std::string(path) + "." + std::to_string(::getpid()) + std::string(TEMP_SUFFIX);
  // The temporary name is the path, the process id and ".new", e.g. "a/b" in process 42 gives
  // "a/b.42.new"; *temp gets it only after the data is synced.
  const std::string host = host_path(name);
  ::unlink(host.c_str());  // a leftover of ours; exclusive creation below refuses anything else
  // The file is created with the owner bits only, so it is never wider open while being written;
  // finish_file then sets the exact mode with fchmod, which the umask cannot narrow.
  int fd = create_exclusive(name, mode & 0700);
  if (fd < 0) return fail(f, path, errno);
  if (int e = finish_file(fd, data, mode)) {
    ::unlink(host.c_str());
    return fail(f, path, e);
  }
  *temp = name;
  return 0;
}

int copy_to_new_file(std::string_view from, std::string_view to, int mode, FileFailure* f) {
  std::string data;
  if (read_whole_file(from, &data) != 0) return fail(f, from, errno);
  const std::string host = host_path(to);
  int fd = create_exclusive(to, mode & 0700);
  if (fd < 0) return fail(f, to, errno);
  if (int e = finish_file(fd, data, mode)) {
    ::unlink(host.c_str());
    return fail(f, to, e);
  }
  return 0;
}

int rename_over(std::string_view from, std::string_view to, FileFailure* f) {
  if (::rename(host_path(from).c_str(), host_path(to).c_str()) == 0) return 0;
  return fail(f, to, errno);
}

}  // namespace platform
