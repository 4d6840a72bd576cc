// Files and directories as the package sees them: paths in the package's own
// form (either slash, optional drive letter) become host paths here and
// nowhere else.  Text mode reads turn CR LF into LF the way DOS did.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Package path -> host path: every '\' becomes '/', and a leading "X:" becomes
// the directory in VEK_DRIVE_X (or "/" when that is unset).
std::string host_path(std::string_view path);

// fopen on the host path.  `mode` is a C mode string; "t" (text) is accepted
// and ignored because text-mode translation is done by read_text_line.
std::FILE* open_file(std::string_view path, const char* mode);
// The same for a file that holds mail ("a" or "w" modes): one it creates is
// the owner's alone (0600) whatever the umask; one that exists keeps its mode.
std::FILE* open_mail_file(std::string_view path, const char* mode);

// Reads one line (without its end) in DOS text mode: "\r\n" and "\n" both end
// a line.  Returns false at end of file with nothing read.
bool read_text_line(std::FILE* f, std::string* line);

// Which files read_whole_file takes: only plain files (the package's own,
// where a FIFO put in a file's place must not block the program), or any
// file a user names (a pipe such as /dev/stdin included).
enum class FileKinds { plain, any };
// The whole content of a file.  Returns 0, or -1 with errno set and, when
// `err` is given, "path: reason" in it.  Refused as not plain: a directory
// (EISDIR), a FIFO or a device (EINVAL).
[[nodiscard]] int read_whole_file(std::string_view path, std::string* out,
                                  std::string* err = nullptr, FileKinds kinds = FileKinds::plain);

// Size in bytes, or -1 when the file cannot be examined.
[[nodiscard]] std::int64_t file_size(std::string_view path);
[[nodiscard]] bool file_exists(std::string_view path);
[[nodiscard]] bool is_directory(std::string_view path);
// True when `path` exists and is not a plain file (a directory, a FIFO, a
// device): never a folder, and a FIFO would block whoever opens it.
[[nodiscard]] bool is_special_file(std::string_view path);
// access(2) with R_OK/W_OK/X_OK semantics: mode bits 4 read, 2 write, 1 exec,
// 0 existence.  Returns 0 when allowed, -1 otherwise (errno set).
[[nodiscard]] int access_path(std::string_view path, int mode);
[[nodiscard]] int remove_file(std::string_view path);
[[nodiscard]] int rename_file(std::string_view from, std::string_view to);
[[nodiscard]] int make_directory(std::string_view path);
// Modification time in seconds since the epoch, or -1.
[[nodiscard]] std::int64_t file_mtime(std::string_view path);

// What tells one version of a file from the next: a rewrite within the same
// second, or a new file renamed over the old one, still changes it.
struct FileStamp {
  std::int64_t mtime_ns = 0;  // modification time, nanoseconds since the epoch
  std::int64_t ctime_ns = 0;  // status-change time, nanoseconds since the epoch
  std::int64_t inode = 0;     // file serial number
  std::int64_t size = 0;      // bytes
  bool operator==(const FileStamp&) const = default;
};
[[nodiscard]] bool file_stamp(std::string_view path, FileStamp* out);
// Permission bits (e.g. 0644), or -1 when the file cannot be examined.
[[nodiscard]] int file_mode(std::string_view path);

// DOS file attribute bits as find-first reports them.
constexpr unsigned ATTR_READONLY = 0x01;
constexpr unsigned ATTR_HIDDEN = 0x02;
constexpr unsigned ATTR_SYSTEM = 0x04;
constexpr unsigned ATTR_DIRECTORY = 0x10;
constexpr unsigned ATTR_ARCHIVE = 0x20;

struct DirEntry {
  std::string name;    // base name, not cut to 8.3
  unsigned attrs = 0;  // ATTR_* bits; a plain writable file is ATTR_ARCHIVE
};

// Every entry of a directory except "." and "..", in no particular order.
// Returns -1 when the directory cannot be read.
[[nodiscard]] int list_directory(std::string_view dir, std::vector<DirEntry>* out);

// Current working directory in host form.
std::string current_directory();

}  // namespace platform
