#include "folder/newmbox.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "env/errno.h"
#include "env/session.h"
#include "folder/exitprog.h"
#include "folder/read_headers.h"
#include "platform/fs.h"

namespace vek {
namespace {

constexpr std::size_t FOLDER_NAME_MAX = 255;
constexpr std::string_view GUARD_LINES[] = {
    "Hey! An instantiation of VEK is already reading this mail!",
    "If this is in error, then you'll need to save a copy of the",
    "the following file then remove it:",
};
constexpr int GUARD_FIRST_ROW = 15;
constexpr std::string_view CANT_UNLINK = "Sorry, can't unlink the temp file %s [%s]!\n\r";
constexpr std::string_view OPEN_FAILED = "\n\rfail on open in newmbox, open %s failed!!\n\r";
constexpr std::string_view BYTES_FAILED = "Bytes(%s) - failed!\n";
constexpr std::string_view COULD_NOT_OPEN = "Could not open file %s.";
constexpr std::string_view COPY_WRITE_FAILED = "\n\rWrite failed to tempfile in copy\n\r";
constexpr std::string_view COPY_CLOSE_FAILED = "\n\rClose failed on tempfile in copy\n\r";
constexpr std::string_view APPEND_WRITE_FAILED = "\n\rWrite failed to tempfile in append\n\r";
constexpr std::string_view APPEND_CLOSE_FAILED = "\n\rClose failed on tempfile in append\n\r";
constexpr std::string_view PICKOUT_FILE = "pickout";
constexpr std::string_view NO_PERMISSION = "You have no permission to read %s!\n\r";
constexpr std::string_view NO_MAIL = "You have no mail.\n\r";
constexpr std::string_view FORWARDED = "Your mail is being forwarded to %s.\n\r";
constexpr std::string_view FORWARD_PREFIX = "Forward to ";
constexpr std::size_t COPY_PIECE = 2560;     // bytes per read in copy and append
constexpr std::size_t FIRST_LINE_MAX = 256;  // bytes of the mailbox's first line

std::string fill(std::string_view format, std::string_view a, std::string_view b = {}) {
  std::string out(format);
  std::size_t p = out.find("%s");
  if (p != std::string::npos) {
    out.replace(p, 2, a);
    p = out.find("%s", p + a.size());
    if (p != std::string::npos) out.replace(p, 2, b);
  }
  return out;
}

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
  if (!dir.empty() && dir.back() == '/' && name.size() > dir.size() && name.starts_with(dir) &&
      name.rfind('/') == dir.size() - 1)
    return SPOOL_FOLDER;
  return ORDINARY_FOLDER;
}

std::string temp_copy_name(const Names& n, std::string_view name) {
  std::string dir = n.tmpdir;
  if (!dir.empty() && is_separator(dir.back())) dir.pop_back();
  std::string copy = expand_config_path(n, dir + "\\mb");
  std::size_t last = name.find_last_of("/\\");
  if (last == std::string_view::npos) return copy;
  std::string_view part = name.substr(last + 1);
  if (part == "mbox" || part == "mailbox" || part == "inbox" || part.starts_with("."))
    copy += n.user;
  else
    copy += part;
  return copy;
}

void show_reader_guard(Session& s, std::string_view copy_name, bool clear) {
  Terminal& t = s.term;
  if (clear) clear_screen(t);
  for (int k = 0; k < 3; ++k) centre_line(t, GUARD_FIRST_ROW + k, GUARD_LINES[k]);
  centre_line(t, GUARD_FIRST_ROW + 3, copy_name);
  move_cursor(t, t.lines, 0);
  leave_untouched(s);
}

int newmbox(Session& s, std::string_view name, bool adding) {
  FolderState& f = s.folder;
  Terminal& t = s.term;
  const std::string previous = f.folder_path.substr(0, FOLDER_NAME_MAX);
  const bool had_folder = f.folder_type != NO_FOLDER && !previous.empty();
  std::string want(name);
  bool name_was_open = want == f.folder_path;
  bool retried = false;
  for (;;) {
    const int kind = folder_kind(s.names, want);
    const std::string copy = kind == SPOOL_FOLDER ? temp_copy_name(s.names, want) : "";
    const bool is_open = want == f.folder_path;

    if (kind == SPOOL_FOLDER && !is_open && platform::file_exists(copy))
      show_reader_guard(s, copy, f.folder_type != NO_FOLDER);

    if (f.folder_type == SPOOL_FOLDER && !adding && !f.temp_copy_path.empty() &&
        platform::file_exists(f.temp_copy_path)) {
      if (f.folder_file) {
        std::fclose(f.folder_file);
        f.folder_file = nullptr;
      }
      if (platform::remove_file(f.temp_copy_path) != 0) {
        put_message(t, fill(CANT_UNLINK, f.temp_copy_path, error_name(errno)));
        leave_untouched(s);
      }
    }

    // New mail of the open folder: when the file has vanished meanwhile
    // there is nothing to add, and the index and the copy stay as they are.
    std::FILE* file = platform::open_file(want, "rb");
    int open_error = errno;
    if (adding && is_open && !file && open_error == ENOENT) return 0;

    f.folder_path = want;
    f.folder_type = kind;
    f.temp_copy_path = copy;
    clear_message_line(t);
    clear_notice(t);

    if (f.folder_file) std::fclose(f.folder_file);
    f.folder_file = file;
    if (!f.folder_file) {
      if (open_error == ENOENT) {
        f.mailbox_size = 0;
        f.message_count = 0;
        f.selected = 0;
        f.current = 0;
        f.header_page = 0;
        return 0;
      }
      raw(t, false);
      write_raw(t, fill(OPEN_FAILED, f.folder_path));
      write_raw(t, error_line(open_error) + "\n\r");
      write_failure_exit(s);
    }

    int r = read_headers(s, adding);
    // Only one fall back: the previous folder failing too would loop forever.
    if (r >= 0 || !had_folder || retried) break;
    f.folder_path = std::string(NOT_A_REAL_FOLDER);
    want = previous;
    retried = true;
  }
  if (!(adding && name_was_open)) f.selected = 0;
  return 0;
}

std::int64_t open_file_size(std::FILE* f) {
  long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(f);
  std::fseek(f, here, SEEK_SET);
  return size;
}

std::int64_t file_size(Session& s, std::string_view path) {
  std::FILE* f = platform::open_file(path, "rb");
  if (!f) {
    std::fputs(fill(BYTES_FAILED, path).c_str(), stderr);
    (void)read_char(s.term);
    emergency_exit(s);
  }
  std::int64_t size = open_file_size(f);
  std::fclose(f);
  return size;
}

int can_open(std::string_view path, const char* mode) {
  std::FILE* f = platform::open_file(path, mode);
  if (!f) return 1;
  std::fclose(f);
  return 0;
}

int copy_file(Session& s, std::string_view from, std::string_view to) {
  std::FILE* in = platform::open_file(from, "rb");
  if (!in) {
    put_message(s.term, fill(COULD_NOT_OPEN, from));
    return 1;
  }
  std::FILE* out = platform::open_file(to, "wb");
  if (!out) {
    std::fclose(in);
    put_message(s.term, fill(COULD_NOT_OPEN, to));
    return 1;
  }
  char buf[COPY_PIECE];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, in)) > 0) {
    if (std::fwrite(buf, 1, got, out) != got) {
      int e = errno;
      std::fclose(in);
      std::fclose(out);
      write_raw(s.term, COPY_WRITE_FAILED);
      write_raw(s.term, system_error(to, e));
      return 1;
    }
  }
  bool read_error = std::ferror(in) != 0;
  std::fclose(in);
  if (std::fclose(out) != 0 || read_error) {
    int e = errno;
    write_raw(s.term, COPY_CLOSE_FAILED);
    write_raw(s.term, system_error(to, e));
    return 1;
  }
  return 0;
}

int append_file(Session& s, std::FILE* to, std::string_view path) {
  std::FILE* in = platform::open_file(path, "rb");
  if (!in) return 1;
  char buf[COPY_PIECE];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, in)) > 0) {
    if (std::fwrite(buf, 1, got, to) != got) {
      int e = errno;
      std::fclose(in);
      write_raw(s.term, APPEND_WRITE_FAILED);
      write_raw(s.term, system_error(path, e));
      write_failure_exit(s);
    }
  }
  bool read_error = std::ferror(in) != 0;
  if (std::fclose(in) != 0 || read_error || std::fflush(to) != 0) {
    int e = errno;
    write_raw(s.term, APPEND_CLOSE_FAILED);
    write_raw(s.term, system_error(path, e));
    write_failure_exit(s);
  }
  return 0;
}

std::string join_path(const Names& n, std::string_view dir, std::string_view name) {
  if (dir.empty()) return name.empty() ? std::string() : expand_config_path(n, name);
  if (is_separator(dir.back())) dir.remove_suffix(1);
  if (!name.empty() && is_separator(name.front())) name.remove_prefix(1);
  return expand_config_path(n, std::string(dir) + "\\" + std::string(name));
}

void write_pickout_file(Session& s) {
  std::string path = s.names.home + "/" + std::string(PICKOUT_FILE);
  std::FILE* f = platform::open_file(path, "w");
  if (!f) return;
  const FolderState& st = s.folder;
  if (st.current > 0 && st.current <= st.message_count)
    std::fprintf(f, "%d\n", static_cast<int>(st.headers[st.current - 1]->file_order));
  else
    std::fputs("\n", f);
  std::fclose(f);
}

int mail_check(Session&, std::string_view path, const std::function<void()>& fetch) {
  // With polling the fetch comes first; the mailbox it filled is then checked.
  if (fetch) fetch();
  int result;
  if (!platform::file_exists(path)) {
    result = 1;
  } else if (platform::access_path(path, 4) != 0) {
    result = -1;
  } else {
    std::FILE* f = platform::open_file(path, "r");
    std::int64_t size = f ? open_file_size(f) : -1;
    if (!f || size < 0) {
      result = -1;
    } else if (size <= 1) {
      result = 1;
    } else {
      char line[FIRST_LINE_MAX + 1];
      if (!std::fgets(line, sizeof line, f)) {
        result = 1;
      } else if (std::string_view(line).starts_with(FORWARD_PREFIX)) {
        std::string rest(line + FORWARD_PREFIX.size());
        while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.pop_back();
        std::fputs(fill(FORWARDED, rest).c_str(), stdout);
        result = 2;
      } else {
        result = 0;
      }
    }
    if (f) std::fclose(f);
  }
  if (result == -1) std::fputs(fill(NO_PERMISSION, path).c_str(), stdout);
  if (result == 1) std::fputs(std::string(NO_MAIL).c_str(), stdout);
  return result;
}

}  // namespace vek
