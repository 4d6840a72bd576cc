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
#include "folder/store.h"
#include "platform/fs.h"
#include "platform/owner_lock.h"
#include "platform/private_file.h"
#include "platform/system.h"
#include "screen/exitprog.h"
#include "screen/read_folder.h"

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
      if (f.store) f.store->close();
      disown_temp_copy(s);
      if (platform::remove_file(f.temp_copy_path) != 0) {
        put_message(t, format_text(CANT_UNLINK.data(), display_path(f.temp_copy_path).c_str(),
                                   error_name(errno).c_str()));
        leave_untouched(s);
      }
    }

    // New mail of the open folder is read by its own store; any other open
    // gets the store its name asks for.
    std::shared_ptr<FolderStore> store =
        adding && is_open && f.store ? f.store : std::shared_ptr<FolderStore>(make_store(want));
    int open_error = 0;
    const OpenStatus opened = store->open(f, adding, &open_error);
    if (opened == OpenStatus::NOT_FOLDER) {
      put_message(t, format_text(NOT_A_FOLDER_FILE.data(), want.c_str()));
      return -1;
    }
    // New mail of the open folder: when the file has vanished meanwhile
    // there is nothing to add, and the index and the copy stay as they are.
    if (adding && is_open && opened == OpenStatus::MISSING) return 0;

    f.folder_path = want;
    f.folder_type = kind;
    f.temp_copy_path = copy;
    if (!adding) f.copy_id = {};
    clear_message_line(t);
    clear_notice(t);
    if (!stale_note.empty()) set_notice(t, stale_note);

    f.store = store;
    if (opened != OpenStatus::OPENED) {
      if (opened == OpenStatus::MISSING) {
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
      f.store->scan_abandoned(f);
      return -1;
    }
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
  std::string forwarded_to;
  int result = 0;
  switch (make_store(path)->probe(&forwarded_to)) {
    case MailProbe::HAS_MAIL: result = 0; break;
    case MailProbe::NO_MAIL: result = 1; break;
    case MailProbe::UNREADABLE: result = -1; break;
    case MailProbe::FORWARDED:
      std::fputs(format_text(FORWARDED.data(), forwarded_to.c_str()).c_str(), stdout);
      result = 2;
      break;
  }
  if (result == -1)
    std::fputs(format_text(NO_PERMISSION.data(), std::string(path).c_str()).c_str(), stdout);
  if (result == 1) std::fputs(std::string(NO_MAIL).c_str(), stdout);
  return result;
}

}  // namespace vek
