// Opening folders on the screen: newmbox (the one way to open a folder or
// read new mail of the open one), the second-reader guard, the "pickout"
// file and the -z mail check.
//
// The incoming mailbox is never read for message text directly: its first
// read writes a temporary copy that every later operation reads.  The
// copy's existence tells a second running copy of the program that the
// mailbox is taken.
#include "screen/open_folder.h"

#include <cerrno>
#include <cstring>

#include "env/errno.h"
#include "env/strings.h"
#include "folder/newmbox.h"
#include "platform/fs.h"
#include "platform/owner_lock.h"
#include "platform/private_file.h"
#include "platform/system.h"
#include "screen/exitprog.h"
#include "screen/read_folder.h"
#include "screen/temp_copy.h"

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
constexpr std::string_view PICKOUT_FILE = "pickout";
constexpr std::string_view NOT_A_FOLDER_FILE = "%s is not a folder: it is a directory or a device.";
constexpr std::string_view NO_PERMISSION = "You have no permission to read %s!\n\r";
constexpr std::string_view NO_MAIL = "You have no mail.\n\r";
constexpr std::string_view FORWARDED = "Your mail is being forwarded to %s.\n\r";
constexpr std::string_view FORWARD_PREFIX = "Forward to ";
constexpr std::size_t FIRST_LINE_MAX = 256;  // bytes of the mailbox's first line
constexpr std::string_view STALE_COPY_REMOVED = "Removed %s: its reader is gone.";

// Whether the copy at `copy` belongs to a reader that is still running;
// one left behind by a reader that is gone is removed, and *note says so.
bool copy_in_use(const std::string& copy, std::string* note) {
  if (platform::copy_owner(copy) != platform::CopyOwner::GONE) return true;
  if (platform::remove_file(copy) != 0) return true;
  *note = format_text(STALE_COPY_REMOVED.data(), display_path(copy).c_str());
  return false;
}

}  // namespace

void show_reader_guard(Session& s, std::string_view copy_name, bool clear) {
  Terminal& t = s.term;
  if (clear) clear_screen(t);
  for (int k = 0; k < 3; ++k) centre_line(t, GUARD_FIRST_ROW + k, GUARD_LINES[k]);
  centre_line(t, GUARD_FIRST_ROW + 3, display_path(copy_name));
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

    std::string stale_note;
    if (kind == SPOOL_FOLDER && !is_open && platform::file_exists(copy) &&
        copy_in_use(copy, &stale_note))
      show_reader_guard(s, copy, f.folder_type != NO_FOLDER);

    if (f.folder_type == SPOOL_FOLDER && !adding && !f.temp_copy_path.empty() &&
        platform::file_exists(f.temp_copy_path)) {
      if (f.folder_file) {
        std::fclose(f.folder_file);
        f.folder_file = nullptr;
      }
      disown_temp_copy(s);
      if (platform::remove_file(f.temp_copy_path) != 0) {
        put_message(t, format_text(CANT_UNLINK.data(), display_path(f.temp_copy_path).c_str(),
                                   error_name(errno).c_str()));
        leave_untouched(s);
      }
    }

    // A directory opens as nothing and a FIFO blocks the open for ever.
    if (platform::is_special_file(want)) {
      put_message(t, format_text(NOT_A_FOLDER_FILE.data(), want.c_str()));
      return -1;
    }
    // New mail of the open folder: when the file has vanished meanwhile
    // there is nothing to add, and the index and the copy stay as they are.
    std::FILE* file = platform::open_file(want, "rb");
    int open_error = errno;
    if (adding && is_open && !file && open_error == ENOENT) return 0;

    f.folder_path = want;
    f.folder_type = kind;
    f.temp_copy_path = copy;
    if (!adding) f.copy_id = {};
    clear_message_line(t);
    clear_notice(t);
    if (!stale_note.empty()) set_notice(t, stale_note);

    // While new mail of the incoming mailbox is read, the copy's reader
    // stays open: when the mail cannot be read now, it is what we go on with.
    std::FILE* copy_reader = nullptr;
    if (adding && is_open && kind == SPOOL_FOLDER)
      copy_reader = f.folder_file;
    else if (f.folder_file)
      std::fclose(f.folder_file);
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
      write_raw(t, format_text(OPEN_FAILED.data(), f.folder_path.c_str()));
      write_raw(t, error_line(open_error) + "\n\r");
      write_failure_exit(s);
    }

    int r = read_headers(s, adding);
    if (r == READ_NOT_NOW) {
      if (f.folder_file) std::fclose(f.folder_file);
      f.folder_file = copy_reader;
      return -1;
    }
    if (copy_reader) std::fclose(copy_reader);
    // Only one fall back: the previous folder failing too would loop forever.
    if (r >= 0 || !had_folder || retried) break;
    f.folder_path = std::string(NOT_A_REAL_FOLDER);
    want = previous;
    retried = true;
  }
  if (!(adding && name_was_open)) f.selected = 0;
  return 0;
}

void own_temp_copy(Session& s) {
  FolderState& f = s.folder;
  platform::release_owner_lock(&f.copy_owner_fd);
  f.copy_owner_fd = platform::hold_owner_lock(f.temp_copy_path);
  platform::remove_on_signal(platform::host_path(f.temp_copy_path));
}

void disown_temp_copy(Session& s) {
  FolderState& f = s.folder;
  platform::release_owner_lock(&f.copy_owner_fd);
  if (!f.temp_copy_path.empty()) platform::forget_on_signal(platform::host_path(f.temp_copy_path));
}

void write_pickout_file(Session& s) {
  // In our private directory, never the home: a file of the user's that
  // happens to be called "pickout" is not ours to overwrite or remove.
  const std::string& dir = s.names.private_dir;
  if (dir.empty()) return;
  const FolderState& st = s.folder;
  std::string text = "\n";
  if (st.current > 0 && st.current <= st.message_count)
    text = std::to_string(st.headers[st.current - 1]->file_order) + "\n";
  std::string path = dir + "/" + std::string(PICKOUT_FILE), err;
  if (platform::write_private_file(platform::host_path(path), text, &err) == 0) {
    if (s.pickout_written.empty()) platform::remove_on_signal(platform::host_path(path));
    s.pickout_written = path;
  }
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
        std::fputs(format_text(FORWARDED.data(), rest.c_str()).c_str(), stdout);
        result = 2;
      } else {
        result = 0;
      }
    }
    if (f) std::fclose(f);
  }
  if (result == -1)
    std::fputs(format_text(NO_PERMISSION.data(), std::string(path).c_str()).c_str(), stdout);
  if (result == 1) std::fputs(std::string(NO_MAIL).c_str(), stdout);
  return result;
}

}  // namespace vek
