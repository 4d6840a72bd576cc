#include "platform/owner_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/fs.h"

namespace platform {

int hold_owner_lock(std::string_view path) {
  int fd = ::open(host_path(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  // An open-file-description lock: closing other descriptors of the copy
  // (the reader's and writer's streams) does not drop it.
  if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void release_owner_lock(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

CopyOwner copy_owner(std::string_view path) {
  int fd = ::open(host_path(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return CopyOwner::UNKNOWN;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  int r = ::fcntl(fd, F_OFD_GETLK, &fl);
  ::close(fd);
  if (r != 0) return CopyOwner::UNKNOWN;
  return fl.l_type == F_UNLCK ? CopyOwner::GONE : CopyOwner::ALIVE;
}

}  // namespace platform
