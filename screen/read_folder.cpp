// Reading the open folder into the index on the screen: the scan of
// folder/read_headers.h under the mailbox locks, with the progress count,
// the incoming mailbox's temporary copy, the format-error screen and the
// fatal exits.
#include "screen/read_folder.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "alias/expand.h"
#include "env/errno.h"
#include "env/strings.h"
#include "folder/newmbox.h"
#include "folder/store.h"
#include "platform/fdfile.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "screen/exitprog.h"
#include "screen/release_lock.h"
#include "screen/sort_index.h"
#include "screen/temp_copy.h"

namespace vek {
namespace {

constexpr std::string_view FORWARD_NOTICE = "Mail being forwarded to %s";
constexpr std::string_view FIRST_PROGRESS = "Reading message: 0   ";
constexpr int FIRST_PROGRESS_COLUMN = 17;
constexpr std::string_view LATER_PROGRESS = "Reading in %s, message: %d   ";
constexpr int LATER_PROGRESS_COLUMN = 22;  // plus the length of the folder name
constexpr std::string_view COPY_OPEN_FAILED = "Couldn't open file %s for use as temp file.";
constexpr std::string_view COPY_GONE =
    "The temporary copy %s is gone (%s); new mail is left in the mailbox.";
constexpr std::string_view SEEK_FAILED = "\n\rCouldn't seek to %ld (end of folder) in %s!\n\r";
constexpr std::string_view COPY_WRITE_FAILED = "\n\rWrite to tempfile %s failed!!\n\r";
constexpr std::string_view ERRNO_LINE = "** %d - %s. **\n\r";
constexpr std::string_view FAILED_LINE = ">> %s <<\n\r";
constexpr std::string_view FAILED_POSITION = "curpos = %ld\n\r";
constexpr std::string_view FOLDER_CLOSE_FAILED = "\n\rClose on folder %s failed!!\n\r";
constexpr std::string_view COPY_CLOSE_FAILED = "\n\rClose on tempfile %s failed!!\n\r";
constexpr std::string_view COPY_REREAD_FAILED = "\n\rAugh! Couldn't reopen %s as temp file.\n\r";
constexpr std::string_view FORMAT_ERROR = "%s is not in mail folder format. I can't read it!!";
constexpr std::string_view PRESS_RETURN_CONTINUE = "Press return to continue: ";
constexpr std::string_view LOCK_FAILED = "Can't lock mailbox %s (%s); mailbox left untouched.";
constexpr int PROGRESS_INTERVAL_MS = 20;  // least time between count updates

// The count on the progress line, rewritten as each message starts; the
// screen is only sent every few milliseconds so huge folders do not spend
// their time writing to the terminal.
struct Progress {
  // show dereferences t, so on_start must set it first; read_headers installs the progress
  // callbacks only when a terminal exists, and on_start sets t in exactly that case.
  Terminal* t = nullptr;
  int row = 0, column = 0;
  std::chrono::steady_clock::time_point last{};
  void show(int count, bool force) {
    auto now = std::chrono::steady_clock::now();
    // An unforced call within 20 ms of the last drawn one returns at once; with messages read
    // every 5 ms, only about every fourth count reaches the screen. Forced calls always draw and
    // restart the interval.
    if (!force && now - last < std::chrono::milliseconds(PROGRESS_INTERVAL_MS)) return;
    last = now;
    move_cursor(*t, row, column);
    write_text(*t, std::to_string(count));
  }
};

// The mailbox lock is released first so a dying run does not keep the mailbox locked. Raw mode is
// turned off before the text is written, and each failure picks its own exit path.
[[noreturn]] void fail_with_error(Session& s, const std::string& text, int error,
                                  void (*exit_path)(Session&)) {
  release_mailbox_lock(s);
  raw(s.term, false);
  write_raw(s.term, text);
  write_raw(s.term, error_line(error) + "\n\r");
  exit_path(s);
  std::abort();  // the exits never return
}

// Waits for a single key of any kind before the caller goes on.
void format_error_screen(Session& s) {
  Terminal& t = s.term;
  clear_screen(t);
  put_line(t, t.lines - 3, 0, format_text(FORMAT_ERROR.data(), s.folder.folder_path.c_str()));
  put_line(t, t.lines - 1, 0, PRESS_RETURN_CONTINUE);
  (void)read_char(t);
}

}  // namespace

// Checking held lets this be called whether or not the lock was ever taken.
void release_mailbox_lock(Session& s) {
  if (s.folder.mailbox_lock.held) platform::unlock_mailbox(&s.folder.mailbox_lock);
}

int read_headers(Session& s, bool adding) {
  FolderState& f = s.folder;
  Terminal& t = s.term;
  // Only the spool folder is read as incoming mail, and only its temporary copy is disowned on a
  // format error.
  const bool incoming = f.folder_type == SPOOL_FOLDER;

  Progress progress;
  // Without a terminal no progress callbacks are installed, and nothing is drawn.
  const bool show = t.has_terminal;
  ScanSetup setup;
  setup.on_copy_made = [&s] { own_temp_copy(s); };
  setup.on_start = [&] {
    if (show) {
      progress.t = &t;
      // The first read of the session puts the count at column 17, just after "Reading message: ".
      // Later reads put it after "Reading in <folder>, message: ", which is 22 characters plus the
      // name, so a folder "inbox" puts it at column 27.
      if (f.reads_done == 0) {
        move_cursor(t, t.lines - 2, 0);
        clear_to_eol(t);
        write_text(t, FIRST_PROGRESS);
        progress.row = t.lines - 2;
        progress.column = FIRST_PROGRESS_COLUMN;
      } else {
        move_cursor(t, t.lines - 1, 0);
        clear_to_eol(t);
        move_cursor(t, t.lines, 0);
        clear_to_eol(t);
        write_text(t, format_text(LATER_PROGRESS.data(), f.folder_path.c_str(),
                                  static_cast<int>(adding ? f.message_count : 0)));
        progress.row = t.lines;
        progress.column = LATER_PROGRESS_COLUMN + static_cast<int>(f.folder_path.size());
      }
    }
    // Every scan is counted, so only the first one in the session uses the short form.
    ++f.reads_done;
  };
  // The final count is forced, so it always shows, however recently the last update was drawn.
  if (show) setup.on_scanned = [&progress](int count) { progress.show(count, true); };
  setup.reader.incoming = incoming;
  setup.reader.login = s.names.user;
  setup.reader.own_addresses = own_addresses(s.names, s.opts.alternatives);
  setup.reader.today = platform::local_time(s.now());
  if (show) setup.reader.on_message = [&progress](int count) { progress.show(count, false); };

  ScanReport r;
  f.store->scan(f, adding, setup, &r);
  // Statuses the user can recover from put a message and return READ_NOT_NOW; the rest end the
  // program through an exit that never returns, so those cases need no break.
  switch (r.status) {
    case ScanStatus::OK: break;
    case ScanStatus::LOCK_BUSY:
      put_message(t, format_text(LOCK_FAILED.data(), f.folder_path.c_str(), r.why.c_str()));
      return READ_NOT_NOW;
    // Another reader holds the temporary copy; the guard screen reports it, and nothing is read.
    case ScanStatus::COPY_TAKEN: show_reader_guard(s, f.temp_copy_path, false); return READ_NOT_NOW;
    case ScanStatus::COPY_OPEN_FAILED:
      fail_with_error(s,
                      format_text(COPY_OPEN_FAILED.data(), display_path(f.temp_copy_path).c_str()),
                      r.error, write_failure_exit);
    case ScanStatus::COPY_GONE:
      put_message(
          t, format_text(COPY_GONE.data(), display_path(f.temp_copy_path).c_str(), r.why.c_str()));
      return READ_NOT_NOW;
    case ScanStatus::SEEK_FAILED:
      // A failed seek leaves through emergency_exit, not write_failure_exit.
      fail_with_error(s,
                      format_text(SEEK_FAILED.data(), static_cast<long>(r.seek_position),
                                  f.folder_path.c_str()),
                      r.error, emergency_exit);
    // Written out in full rather than through fail_with_error, because this report adds the failed
    // line and the file position to the errno line.
    case ScanStatus::COPY_WRITE_FAILED:
      release_mailbox_lock(s);
      raw(t, false);
      write_raw(t, format_text(COPY_WRITE_FAILED.data(), display_path(f.temp_copy_path).c_str()));
      write_raw(t,
                format_text(ERRNO_LINE.data(), r.error, std::string(error_text(r.error)).c_str()));
      write_raw(t, format_text(FAILED_LINE.data(), r.failed_line.c_str()));
      write_raw(t, format_text(FAILED_POSITION.data(), static_cast<long>(r.failed_position)));
      write_failure_exit(s);
      break;
    case ScanStatus::FORMAT_ERROR:
      // The store removed the copy: a copy left behind would lock the user
      // out of his mailbox.
      if (incoming && !adding) disown_temp_copy(s);
      format_error_screen(s);
      return READ_FORMAT_ERROR;
    case ScanStatus::FOLDER_CLOSE_FAILED:
      fail_with_error(s, format_text(FOLDER_CLOSE_FAILED.data(), f.folder_path.c_str()), r.error,
                      write_failure_exit);
    case ScanStatus::COPY_CLOSE_FAILED:
      fail_with_error(s,
                      format_text(COPY_CLOSE_FAILED.data(), display_path(f.temp_copy_path).c_str()),
                      r.error, write_failure_exit);
    case ScanStatus::COPY_REREAD_FAILED:
      // A copy that cannot be reopened ends the run through leave.
      fail_with_error(
          s, format_text(COPY_REREAD_FAILED.data(), display_path(f.temp_copy_path).c_str()),
          r.error, leave);
  }
  const int count = r.count;
  // A forwarding notice takes the place of any store note in r.why.
  if (r.forwarded) set_notice(t, format_text(FORWARD_NOTICE.data(), r.forwarded_to.c_str()));
  // A store's note on a read that went well (messages another program
  // took away while they were read).
  if (!r.forwarded && !r.why.empty()) set_notice(t, r.why);

  // Sorting comes first, so the current message and the new-mail search below refer to the sorted
  // order.
  sort_index(s, count, true);
  // A fresh read, or an add with no current message, starts at message 1 (0 when empty). With
  // pointnew set it moves instead to the first NEW message in sorted order: if messages 1 and 2
  // are old and 3 is new, current becomes 3.
  if (!adding || f.current == 0) {
    f.current = count > 0 ? 1 : 0;
    if (s.opts.pointnew)
      for (int k = 0; k < count; ++k)
        if (f.headers[k]->status & NEW) {
          f.current = k + 1;
          break;
        }
  }
  // Pages are counted from zero: current 25 with 10 headers per page gives page 24/10 = 2. A page
  // size of zero falls back to page 0, avoiding a division by zero.
  f.header_page =
      (f.current > 0 && f.headers_per_page > 0) ? (f.current - 1) / f.headers_per_page : 0;
  return count;
}

}  // namespace vek
