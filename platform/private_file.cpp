/*
 * Makes working files that only their owner can read, on host paths. create_private_file clears
 * the name and creates it exclusively with mode 0600, and the stream and whole-text helpers build
 * on it, removing the file again when a later step fails. Scratch files from mkostemp are unlinked
 * at once, so only the open stream keeps them.
 */
#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/fdfile.h"

namespace platform {
namespace {

constexpr int PRIVATE_MODE = 0600;
constexpr std::string_view SCRATCH_TEMPLATE = "/.vek-XXXXXX";

std::string reason(const std::string& path, int e) {
  return path + ": " + std::strerror(e);
}

}  // namespace

int create_private_file(const std::string& host_path, std::string* err) {
  // Only a name that is gone can be created exclusively.  When the old one
  // cannot be removed, the create below fails and the removal says why.
  int unlink_error = ::unlink(host_path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
  int fd = create_exclusive(host_path, PRIVATE_MODE);
  // An EEXIST after a failed removal is reported as the removal's errno, e.g. EACCES, since that
  // is why the name is still there; otherwise the create's own errno stands.
  if (fd < 0 && err)
    *err = reason(host_path, errno == EEXIST && unlink_error ? unlink_error : errno);
  return fd;
}

std::FILE* open_private_file(const std::string& host_path, std::string* err) {
  int fd = create_private_file(host_path, err);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "w");
  // The descriptor is closed and the fresh name removed, so a failed fdopen leaves no empty file
  // behind.
  if (!f) {
    int e = errno;
    ::close(fd);
    ::unlink(host_path.c_str());
    if (err) *err = reason(host_path, e);
  }
  return f;
}

int write_private_file(const std::string& host_path, std::string_view text, std::string* err) {
  int fd = create_private_file(host_path, err);
  if (fd < 0) return -1;
  const char* p = text.data();
  std::size_t left = text.size();
  int e = 0;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes no bytes would loop forever, so it ends the loop as EIO; only EINTR is
    // retried.
    if (n <= 0) {
      e = n < 0 ? errno : EIO;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // close can report a delayed write error, so it counts unless an earlier error was already kept.
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e == 0) return 0;
  ::unlink(host_path.c_str());
  if (err) *err = reason(host_path, e);
  return -1;
}

std::FILE* open_scratch_file(const std::string& host_dir, std::string* err) {
  std::string name =
      (host_dir.empty() ? std::string(".") : host_dir) + std::string(SCRATCH_TEMPLATE);
  int fd = ::mkostemp(name.data(), O_CLOEXEC);  // 0600, exclusive
  if (fd < 0) {
    if (err) *err = reason(host_dir, errno);
    return nullptr;
  }
  ::unlink(name.c_str());  // no name left behind, whatever happens next
  std::FILE* f = ::fdopen(fd, "w+");
  if (!f) {
    if (err) *err = reason(host_dir, errno);
    ::close(fd);
  }
  return f;
}

}  // namespace platform
