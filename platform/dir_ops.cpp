/*
 * Thin wrappers over POSIX directory and file calls on host paths: listing names, exclusive
 * creation and read opens that never follow a final link, renaming without replacement, directory
 * sync, and clock and random values. Where a cleanup call follows a failure, the errno of the
 * failure is saved and restored.
 */
#include "platform/dir_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int list_names(const std::string& host_dir, std::vector<std::string>* out) {
  DIR* d = ::opendir(host_dir.c_str());
  if (!d) return -1;
  // readdir returns null both at the end and on error; clearing errno before each call tells the
  // two apart.
  errno = 0;
  while (struct dirent* e = ::readdir(d)) {
    // Skipping names that start with '.' also drops . and ..
    if (e->d_name[0] != '.') out->emplace_back(e->d_name);
    errno = 0;
  }
  const int e = errno;
  ::closedir(d);
  errno = e;
  return e ? -1 : 0;
}

bool host_is_directory(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int host_make_directory(const std::string& host_path, int mode) {
  return ::mkdir(host_path.c_str(), static_cast<mode_t>(mode));
}

int host_create_exclusive(const std::string& host_path, int mode) {
  int fd;
  do {
    // Retried on EINTR. O_CREAT with O_EXCL fails on any existing name, a dangling link too.
    fd = ::open(host_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int host_open_read(const std::string& host_path) {
  int fd;
  do {
    fd = ::open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the flag: a link cannot replace either.
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  // If the old name cannot be removed, the new link is undone, so the file keeps only its original
  // name.
  if (::unlink(from.c_str()) != 0) {
    const int e = errno;
    (void)::unlink(to.c_str());  // one name, as before
    errno = e;
    return -1;
  }
  return 0;
}

int link_file(const std::string& from, const std::string& to) {
  return ::link(from.c_str(), to.c_str());
}

int host_remove(const std::string& host_path) {
  return ::unlink(host_path.c_str());
}

int sync_directory(const std::string& host_dir) {
  int fd = ::open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int r = ::fsync(fd);
  // Some file systems cannot sync a directory; their entries are as safe as
  // they get.
  if (r != 0 && (errno == EINVAL || errno == EROFS)) r = 0;
  const int e = errno;
  ::close(fd);
  errno = e;
  return r;
}

std::int64_t now_microseconds() {
  struct timeval tv;
  ::gettimeofday(&tv, nullptr);
  return static_cast<std::int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

std::uint64_t random_bits() {
  std::uint64_t v = 0;
  // GRND_NONBLOCK returns at once rather than waiting. A short or failed read falls back to mixing
  // the clock with the process id.
  if (::getrandom(&v, sizeof v, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof v)) return v;
  return static_cast<std::uint64_t>(now_microseconds()) * 0x9E3779B97F4A7C15ull ^
         static_cast<std::uint64_t>(::getpid());
}

}  // namespace platform
