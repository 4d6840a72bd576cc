/*
 * Descriptor-level helpers on package paths converted with host_path, and on host paths: exclusive
 * creation, reopening a file checked by device and inode, private and scratch directories with
 * their removal, fcntl locking with a bounded wait, and positioned reads, writes, copies and size
 * changes. Read and write loops retry on EINTR and turn an unexpected zero count into EIO. Only
 * one scratch directory at a time is registered for removal on a fatal signal.
 */
#include "platform/fdfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/dir_ops.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace platform {
namespace {
// Pause between attempts on a held lock in open_locked.
constexpr int LOCK_RETRY_MS = 10;
}

int create_exclusive(std::string_view path, int mode) {
  return host_create_exclusive(host_path(path), mode);
}

bool file_id(int fd, FileId* id) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  id->device = static_cast<std::uint64_t>(st.st_dev);
  id->inode = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

std::FILE* open_same_file(std::string_view path, const char* mode, const FileId& want,
                          std::string* err) {
  std::string_view m(mode);
  int flags = O_NOFOLLOW | O_CLOEXEC;
  // Only a leading 'a' and a '+' matter: ab opens write-only appending, r+b read-write, rb
  // read-only. There is no O_CREAT, so a missing file fails.
  if (m.starts_with('a'))
    flags |= O_WRONLY | O_APPEND;
  else if (m.find('+') != std::string_view::npos)
    flags |= O_RDWR;
  else
    flags |= O_RDONLY;
  int fd = ::open(host_path(path).c_str(), flags);
  if (fd < 0) {
    *err = std::strerror(errno == ELOOP ? EPERM : errno);
    return nullptr;
  }
  FileId got;
  // A file renamed over or replaced since want was taken has another device or inode and is
  // refused.
  if (!file_id(fd, &got) || !(got == want)) {
    ::close(fd);
    *err = "replaced by another file";
    return nullptr;
  }
  std::FILE* f = ::fdopen(fd, mode);
  if (!f) {
    *err = std::strerror(errno);
    ::close(fd);
  }
  return f;
}

std::FILE* open_descriptor(int fd, const char* mode) {
  std::FILE* f = ::fdopen(fd, mode);
  if (!f) {
    int e = errno;
    ::close(fd);
    errno = e;
  }
  return f;
}

int make_private_dir(std::string_view path, std::string* err) {
  std::string host = host_path(path);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  if (::mkdir(host.c_str(), 0700) != 0 && errno != EEXIST) {
    *err = host + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st;
  // lstat, not stat, so a link in place of the directory is seen and refused.
  if (::lstat(host.c_str(), &st) != 0) {
    *err = host + ": " + std::strerror(errno);
    return -1;
  }
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
    *err = host + ": not a directory of your own (a link or a file is in its place)";
    return -1;
  }
  if (st.st_uid != ::geteuid()) {
    *err = host + ": owned by another user";
    return -1;
  }
  // Only a mode with some group or other bit (mask 077) is changed; an already private directory
  // is left as it is.
  if ((st.st_mode & 077) != 0 && ::chmod(host.c_str(), 0700) != 0) {
    *err = host + ": " + std::strerror(errno);
    return -1;
  }
  return 0;
}

int make_scratch_dir(std::string_view prefix, std::string* dir, std::string* err) {
  std::string base;
  if (!get_env("TMPDIR", &base) || base.empty()) base = "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // mkdtemp fills the six X in tmpl's own buffer, so tmpl holds the created path afterwards.
  std::string tmpl = base + "/" + std::string(prefix) + "XXXXXX";
  // mkdtemp makes the directory with mode 0700 under a name nobody had.
  if (!::mkdtemp(tmpl.data())) {
    *err = tmpl + ": " + std::strerror(errno);
    return -1;
  }
  *dir = tmpl;
  return 0;
}

void remove_tree(const std::string& host_dir) {
  // O_NOFOLLOW with O_DIRECTORY makes a link or plain file fail here; the name itself is then
  // unlinked, never what a link points at.
  int dfd = ::open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dfd < 0) {
    ::unlink(host_dir.c_str());
    return;
  }
  DIR* d = ::fdopendir(dfd);
  if (!d) {
    ::close(dfd);
    return;
  }
  std::vector<std::string> subdirs;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // Entries are examined relative to dfd without following links, so a link to a directory is
    // unlinked, not descended into.
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
      subdirs.push_back(name);
    else
      ::unlinkat(dfd, name.c_str(), 0);
  }
  ::closedir(d);
  // Subdirectories are removed after closedir, so only one directory stream is open during the
  // recursion.
  for (const auto& s : subdirs) remove_tree(host_dir + "/" + s);
  ::rmdir(host_dir.c_str());
}

namespace {
std::string fatal_dir;  // the scratch directory a fatal signal removes
}  // namespace

void remove_dir_on_fatal_signal(const std::string& host_dir) {
  // One slot only: a new directory first forgets the previous one, and an empty name just forgets.
  if (!fatal_dir.empty()) forget_on_signal(fatal_dir);
  fatal_dir = host_dir;
  if (!fatal_dir.empty()) remove_on_signal(fatal_dir, true);
}

int set_descriptor_mode(int fd, int mode) {
  return ::fchmod(fd, static_cast<mode_t>(mode));
}

int open_locked(std::string_view path, int wait_ms, bool* writable) {
  std::string host = host_path(path);
  *writable = true;
  int fd = ::open(host.c_str(), O_RDWR | O_CLOEXEC);
  // These errors mean writing is refused, so the file is reopened read-only and gets a read lock
  // instead.
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    *writable = false;
    fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    // Zero-filled l_start and l_len cover the whole file. F_SETLK does not block, so the wait is
    // done by polling.
    struct flock fl {};
    fl.l_type = *writable ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &fl) == 0) return fd;
    if ((errno != EAGAIN && errno != EACCES && errno != EINTR) ||
        std::chrono::steady_clock::now() >= deadline) {
      // A held lock may be reported as EACCES or EAGAIN, and callers see EAGAIN for both. With
      // wait_ms 0 one attempt is made.
      int e = errno == EACCES ? EAGAIN : errno;
      ::close(fd);
      errno = e;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(LOCK_RETRY_MS));
  }
}

long read_at(int fd, char* buf, std::size_t size, std::int64_t offset) {
  for (;;) {
    ssize_t n = ::pread(fd, buf, size, static_cast<off_t>(offset));
    // A count of 0 means end of file.
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

int write_all_at(int fd, const char* data, std::size_t size, std::int64_t offset) {
  while (size > 0) {
    // A negative offset writes at the current position and stays negative, so later rounds do too.
    ssize_t n =
        offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // A write of zero bytes would loop forever, so it becomes EIO.
    if (n == 0) {
      errno = EIO;
      return -1;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    if (offset >= 0) offset += n;
  }
  return 0;
}

int copy_between(int from, std::int64_t from_offset, int to, std::int64_t to_offset,
                 std::int64_t size) {
  constexpr std::size_t PIECE = 1 << 20;
  bool kernel = true;
  std::unique_ptr<char[]> buf;
  while (size > 0) {
    // Each kernel copy asks for at most 1 GiB.
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(size, 1 << 30));
    if (kernel) {
      loff_t in = from_offset, out = to_offset;
      // in and out are passed by pointer, so the descriptors' own file positions are left
      // unchanged.
      ssize_t n = ::copy_file_range(from, &in, to, &out, want, 0);
      if (n > 0) {
        from_offset += n, to_offset += n, size -= n;
        continue;
      }
      // A return of 0 means the source ended before size bytes were copied.
      if (n == 0) {
        errno = EIO;
        return -1;
      }
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
      kernel = false;  // another file system or no support: through a buffer
      buf.reset(new char[PIECE]);
    }
    // The buffered path moves at most 1 MiB per round and stays in use for the rest of the copy.
    want = std::min(want, PIECE);
    long got = read_at(from, buf.get(), want, from_offset);
    if (got <= 0) {
      if (got == 0) errno = EIO;
      return -1;
    }
    if (write_all_at(to, buf.get(), static_cast<std::size_t>(got), to_offset) != 0) return -1;
    from_offset += got, to_offset += got, size -= got;
  }
  return 0;
}

std::int64_t descriptor_size(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

int truncate_descriptor(int fd, std::int64_t size) {
  return ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : -1;
}

int reserve_descriptor(int fd, std::int64_t size) {
  std::int64_t now = descriptor_size(fd);
  if (now < 0) return -1;
  // Only the range beyond the current size is reserved; a size at or below it needs nothing.
  if (size <= now) return 0;
  int r;
  do {
    r = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(now),
                    static_cast<off_t>(size - now));
  } while (r != 0 && errno == EINTR);
  // FALLOC_FL_KEEP_SIZE leaves the length unchanged. EOPNOTSUPP and ENOSYS count as success.
  if (r == 0 || errno == EOPNOTSUPP || errno == ENOSYS) return 0;
  return -1;
}

int sync_descriptor(int fd) {
  return ::fsync(fd) == 0 ? 0 : -1;
}

int stream_descriptor(std::FILE* f) {
  return f ? ::fileno(f) : -1;
}

int close_descriptor(int fd) {
  // A negative descriptor is treated as already closed.
  if (fd < 0) return 0;
  return ::close(fd) == 0 ? 0 : -1;
}

}  // namespace platform
