/*
 * Helpers for opening and leaving folders: they classify a folder by its name alone, name the
 * incoming mailbox's temporary copy, and append, size or test-open whole files. Failures come back
 * as a status, with any text for the user in *err.
 */
#include "folder/newmbox.h"

#include <cerrno>
#include <cstring>

#include "env/strings.h"
#include "platform/fs.h"

namespace vek {
namespace {

constexpr std::string_view COULD_NOT_OPEN = "Could not open file %s.";
constexpr std::string_view APPEND_WRITE_FAILED = "\n\rWrite failed to tempfile in append\n\r";
constexpr std::string_view APPEND_CLOSE_FAILED = "\n\rClose failed on tempfile in append\n\r";
constexpr std::size_t COPY_PIECE = 1 << 16;  // bytes per read in append

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

// "name: description" for a failed file, as perror would write it.
std::string system_error(std::string_view name, int e) {
  return std::string(name) + ": " + std::strerror(e) + "\n";
}

}  // namespace

int folder_kind(const Names& n, std::string_view name) {
  if (name.empty()) return NO_FOLDER;
  if (name == n.incoming) return SPOOL_FOLDER;
  const std::string& dir = n.mail_dir;
  // A name sitting directly in mail_dir also counts as incoming: with mail_dir "/var/mail/",
  // "/var/mail/u" has its last '/' at index 9, which is mail_dir's size minus one, so it is
  // SPOOL_FOLDER, while "/var/mail/x/u" is ORDINARY_FOLDER.
  if (!dir.empty() && dir.back() == '/' && name.size() > dir.size() && name.starts_with(dir) &&
      name.rfind('/') == dir.size() - 1)
    return SPOOL_FOLDER;
  return ORDINARY_FOLDER;
}

std::string temp_copy_name(const Names& n, std::string_view name) {
  // The backslash added after private_dir is taken off again below, so both directory sources end
  // without a separator before "\mb" is joined.
  std::string dir = n.private_dir.empty() ? n.tmpdir : n.private_dir + "\\";
  if (!dir.empty() && is_separator(dir.back())) dir.pop_back();
  std::string copy = expand_config_path(n, dir + "\\mb");
  std::size_t last = name.find_last_of("/\\");
  // A name with no separator gets the bare "mb" base, with nothing appended.
  if (last == std::string_view::npos) return copy;
  std::string_view part = name.substr(last + 1);
  // Generic mailbox names and dot names take the user's name instead, so "/var/mail/u" gives
  // "...\mbu" while ".../inbox" gives "...\mb" plus the user.
  if (part == "mbox" || part == "mailbox" || part == "inbox" || part.starts_with("."))
    copy += n.user;
  else
    copy += part;
  return copy;
}

std::int64_t open_file_size(std::FILE* f) {
  long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(f);
  // The caller's position is restored; -1 when any tell or seek fails.
  if (std::fseek(f, here, SEEK_SET) != 0) return -1;
  return size;
}

int can_open(std::string_view path, const char* mode) {
  std::FILE* f = platform::open_file(path, mode);
  // Unlike append_file, 1 here means failure.
  if (!f) return 1;
  std::fclose(f);
  return 0;
}

int append_file(std::FILE* to, std::string_view path, std::string* err) {
  std::FILE* in = platform::open_file(path, "rb");
  if (!in) {
    *err = format_text(COULD_NOT_OPEN.data(), std::string(path).c_str());
    return 1;
  }
  std::string buf(COPY_PIECE, '\0');
  std::size_t got;
  while ((got = std::fread(buf.data(), 1, buf.size(), in)) > 0) {
    if (std::fwrite(buf.data(), 1, got, to) != got) {
      // errno is saved before fclose can change it.
      int e = errno;
      std::fclose(in);
      *err = std::string(APPEND_WRITE_FAILED) + system_error(path, e);
      return -1;
    }
  }
  bool read_error = std::ferror(in) != 0;
  // A read error, a failed close of the input or a failed flush of `to` all give the close-failure
  // text, with whatever errno holds then.
  if (std::fclose(in) != 0 || read_error || std::fflush(to) != 0) {
    *err = std::string(APPEND_CLOSE_FAILED) + system_error(path, errno);
    return -1;
  }
  return 0;
}

std::string join_path(const Names& n, std::string_view dir, std::string_view name) {
  // With no directory, the name alone is expanded; with neither, the result is empty.
  if (dir.empty()) return name.empty() ? std::string() : expand_config_path(n, name);
  if (is_separator(dir.back())) dir.remove_suffix(1);
  if (!name.empty() && is_separator(name.front())) name.remove_prefix(1);
  // Only one separator is stripped on each side: "a\" with "\b" gives "a\b".
  return expand_config_path(n, std::string(dir) + "\\" + std::string(name));
}

}  // namespace vek
