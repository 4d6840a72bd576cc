/*
 * Turns package paths (either slash, optional drive letter) into host paths through host_path, and
 * each function here that takes a path runs it through host_path before the POSIX call. Files are
 * read either through stdio handles from open_file or open_mail_file, with read_text_line handling
 * line ends, or whole through read_whole_file, which reads a descriptor into a string. The
 * stat-based queries report -1 or false when the path cannot be examined. list_directory maps host
 * file types and permission bits onto DOS attribute bits.
 */
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/dir_ops.h"

namespace platform {

std::string host_path(std::string_view path) {
  std::string out;
  out.reserve(path.size() + 8);
  // A drive prefix needs a letter followed by a colon; "1:x" or a one-character path only has its
  // backslashes changed.
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    std::string var = "VEK_DRIVE_";
    // The letter is upper-cased, so "c:" and "C:" read the same variable; an unset or empty
    // variable gives the root "/".
    var += static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    const char* root = std::getenv(var.c_str());
    // Appended, not assigned: GCC 12 -O3 warns (-Wrestrict) on assigning
    // a C string to a std::string.
    if (root && *root)
      out.append(root);
    else
      out.push_back('/');
    path.remove_prefix(2);
    // "c:x" and "c:\x" both name x under the drive's root.
    if (!out.empty() && out.back() != '/' && !path.empty() && path[0] != '/' && path[0] != '\\')
      out += '/';
    // With VEK_DRIVE_C=/srv/c, "c:x" becomes "/srv/c/x" through the slash added above; with
    // /srv/c/ as the root, "c:\x" drops its own separator and also becomes "/srv/c/x", not
    // "/srv/c//x".
    if (!out.empty() && out.back() == '/' && !path.empty() && (path[0] == '/' || path[0] == '\\'))
      path.remove_prefix(1);
  }
  // This runs after the prefix is handled, so a backslash right after the drive letter is turned
  // into a slash too.
  for (char c : path) out += (c == '\\') ? '/' : c;
  return out;
}

std::FILE* open_file(std::string_view path, const char* mode) {
  std::string m;
  for (const char* p = mode; *p; ++p)
    if (*p != 't') m += *p;
  return std::fopen(host_path(path).c_str(), m.c_str());
}

std::FILE* open_mail_file(std::string_view path, const char* mode) {
  std::string m;
  for (const char* p = mode; *p; ++p)
    if (*p != 't') m += *p;
  // The file is opened with open() because fopen cannot set a new file's permission bits; fdopen
  // then wraps the descriptor using the same stdio mode.
  int flags = O_CREAT | O_CLOEXEC | (m.find('+') != std::string::npos ? O_RDWR : O_WRONLY);
  if (m[0] == 'a') flags |= O_APPEND;
  if (m[0] == 'w') flags |= O_TRUNC;
  int fd = ::open(host_path(path).c_str(), flags, 0600);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, m.c_str());
  // No FILE owns the descriptor yet, so it is closed here.
  if (!f) ::close(fd);
  return f;
}

bool read_text_line(std::FILE* f, std::string* line) {
  line->clear();
  int c;
  bool any = false;
  // Any byte read makes the result true, even a lone newline, so an empty line is told apart from
  // end of file.
  while ((c = std::getc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    line->push_back(static_cast<char>(c));
  }
  // Only a CR at the very end is dropped, whether a newline or end of file follows it; a CR inside
  // the line is kept.
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return any;
}

int read_whole_file(std::string_view path, std::string* out, std::string* err, FileKinds kinds) {
  // errno is set last, so the close and strerror calls above cannot leave a different value
  // behind.
  auto fail = [&](int fd, int e) {
    if (fd >= 0) ::close(fd);
    if (err) *err = std::string(path) + ": " + std::strerror(e);
    errno = e;
    return -1;
  };
  // Opening a FIFO waits for a writer unless O_NONBLOCK; a plain file reads
  // the same either way.
  const int nonblock = kinds == FileKinds::plain ? O_NONBLOCK : 0;
  int fd = ::open(host_path(path).c_str(), O_RDONLY | O_CLOEXEC | nonblock);
  if (fd < 0) return fail(-1, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(fd, errno);
  if (kinds == FileKinds::plain && !S_ISREG(st.st_mode))
    return fail(fd, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  out->clear();
  // Only a regular file's st_size is its length, so only then is it used to reserve space.
  if (S_ISREG(st.st_mode)) out->reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A read interrupted by a signal is retried instead of being reported as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(fd, errno);
    if (n == 0) break;
    out->append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return 0;
}

std::int64_t file_size(std::string_view path) {
  struct stat st;
  if (::stat(host_path(path).c_str(), &st) != 0) return -1;
  return st.st_size;
}

bool file_exists(std::string_view path) {
  struct stat st;
  return ::stat(host_path(path).c_str(), &st) == 0;
}

bool is_directory(std::string_view path) {
  return host_is_directory(host_path(path));
}

bool is_special_file(std::string_view path) {
  struct stat st;
  return ::stat(host_path(path).c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

int access_path(std::string_view path, int mode) {
  int m = 0;
  if (mode & 4) m |= R_OK;
  if (mode & 2) m |= W_OK;
  if (mode & 1) m |= X_OK;
  return ::access(host_path(path).c_str(), m == 0 ? F_OK : m);
}

int remove_file(std::string_view path) {
  return host_remove(host_path(path));
}

int rename_file(std::string_view from, std::string_view to) {
  return ::rename(host_path(from).c_str(), host_path(to).c_str());
}

int make_directory(std::string_view path) {
  return host_make_directory(host_path(path), 0700);
}

std::int64_t file_mtime(std::string_view path) {
  struct stat st;
  if (::stat(host_path(path).c_str(), &st) != 0) return -1;
  return st.st_mtime;
}

bool file_stamp(std::string_view path, FileStamp* out) {
  struct stat st;
  if (::stat(host_path(path).c_str(), &st) != 0) return false;
  constexpr std::int64_t NS = 1000000000;
  // Seconds and nanoseconds are combined into one count: tv_sec 5 and tv_nsec 250 give 5000000250.
  out->mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * NS + st.st_mtim.tv_nsec;
  out->ctime_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * NS + st.st_ctim.tv_nsec;
  out->inode = static_cast<std::int64_t>(st.st_ino);
  out->size = static_cast<std::int64_t>(st.st_size);
  return true;
}

int file_mode(std::string_view path) {
  struct stat st;
  if (::stat(host_path(path).c_str(), &st) != 0) return -1;
  // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
  return static_cast<int>(st.st_mode & 07777);
}

int list_directory(std::string_view dir, std::vector<DirEntry>* out) {
  std::string host = host_path(dir);
  // An empty dir lists the current directory.
  if (host.empty()) host.push_back('.');  // not `= "."`: GCC 12 -O3 warns (-Wrestrict)
  DIR* d = ::opendir(host.c_str());
  if (!d) return -1;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    std::string full = host + (host.back() == '/' ? "" : "/") + name;
    // stat follows symbolic links, so a link to a directory is marked as a directory; an entry
    // whose stat fails, such as a dangling link, is left out.
    if (::stat(full.c_str(), &st) != 0) continue;
    DirEntry de;
    de.name = name;
    if (S_ISDIR(st.st_mode)) {
      de.attrs |= ATTR_DIRECTORY;
    } else if (S_ISREG(st.st_mode)) {
      de.attrs |= ATTR_ARCHIVE;
    } else {
      de.attrs |= ATTR_SYSTEM;  // devices, sockets: never a folder
    }
    // Only the owner's write bit decides read-only.
    if (!(st.st_mode & S_IWUSR)) de.attrs |= ATTR_READONLY;
    // Names that start with a dot are marked hidden.
    if (name[0] == '.') de.attrs |= ATTR_HIDDEN;
    out->push_back(std::move(de));
  }
  ::closedir(d);
  return 0;
}

std::string current_directory() {
  char buf[PATH_MAX];
  // If getcwd fails, for example on a path longer than the buffer, the result falls back to ".".
  if (!::getcwd(buf, sizeof buf)) return ".";
  return buf;
}

}  // namespace platform
