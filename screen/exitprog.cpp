/*
 * Ends the run along each exit path. Each exit restores the terminal through restore_terminal,
 * which releases the mailbox lock before resetting the terminal, and every path finishes in
 * end_process, which flushes all output before exiting. leave, fatal_exit and write_failure_exit
 * share one sequence: remove the run's working files, move below the last row, then print the text
 * naming any kept message. leave_untouched removes only the "snd" file, while emergency_exit tells
 * the signal handler to keep files and removes nothing.
 */
#include "screen/exitprog.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "env/paths.h"
#include "folder/read_headers.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "platform/tty.h"
#include "screen/compose_dir.h"
#include "screen/release_lock.h"
#include "screen/temp_copy.h"
#include "term/prompts.h"

namespace vek {
namespace {
// exitprog replaces %s with nothing for one change and with "s" for several.
constexpr std::string_view ABANDON = "Abandon change%s to mailbox? (y/n) ";
constexpr std::string_view EMERGENCY = "\nEmergency exit taken! All temp files intact!\n\n";
constexpr std::string_view WRITE_FAILED =
    "\nWrite to temp file failed, exiting leaving mailbox intact!\n\n";
// Prefix of the per-process send file; watch_run_files builds its signal-time name from the
// private directory plus this prefix and the process number.
constexpr std::string_view SEND_PREFIX = "snd";

// Runs from the fatal-signal handler set by install_exit_paths and only puts the terminal back;
// the lock and the files are not touched here.
void on_fatal_signal() {
  platform::tty_restore_now();
}

// Working files of a run in the private directory under fixed names.
constexpr std::string_view SCRATCH_FILES[] = {"partshow.tmp", "vekprint.tmp"};

void remove_quietly(const std::string& path);
std::string remove_temp_files(Session& s);
void last_row_newline(Session& s);
void exit_text(const std::string& text);

void remove_quietly(const std::string& path) {
  if (!path.empty()) (void)platform::remove_file(path);
}

// Removes the run's working files; returns the text that names a message
// kept for the user, or empty.
std::string remove_temp_files(Session& s) {
  // The composer directory is folded into "dead.mai" and removed here; the text it returns is
  // printed by the callers only after the terminal is back.
  std::string kept = finish_compose_dir(s);
  if (!s.names.private_dir.empty())
    for (std::string_view name : SCRATCH_FILES) {
      std::string path = s.names.private_dir + "/" + std::string(name);
      // Dropped from the signal-time list before it is deleted, as show_enhanced does for the same
      // partshow.tmp.
      platform::forget_on_signal(platform::host_path(path));
      remove_quietly(path);
    }
  if (!s.names.tmpdir.empty()) remove_quietly(per_process_name(s.names, SEND_PREFIX));
  // Only a spool folder has a temporary copy of the incoming mailbox; it is disowned before its
  // file goes.
  if (s.folder.folder_type == SPOOL_FOLDER) {
    disown_temp_copy(s);
    remove_quietly(s.folder.temp_copy_path);
  }
  // remove_quietly skips an empty path, so a run that wrote no pick-out file does nothing here.
  remove_quietly(s.pickout_written);
  return kept;
}

void exit_text(const std::string& text) {
  if (!text.empty()) std::printf("%s\n", text.c_str());
}

// Leaves the cursor below the last screen row; without a terminal nothing is written.
void last_row_newline(Session& s) {
  if (!s.term.has_terminal) return;
  move_cursor(s.term, s.term.lines, 0);
  write_raw(s.term, "\n");
}

}  // namespace

void end_process(int status) {
  std::fflush(nullptr);
  std::exit(status);
}

void restore_terminal(Session& s) {
  release_mailbox_lock(s);  // never end while another program waits on us
  flush(s.term);
  raw(s.term, false);
}

void install_exit_paths() {
  platform::set_fatal_signal_cleanup(on_fatal_signal);
}

void watch_run_files(Session& s) {
  if (s.names.private_dir.empty()) return;
  platform::remove_on_signal(platform::host_path(s.names.private_dir + "/" +
                                                 std::string(SEND_PREFIX) +
                                                 std::to_string(platform::process_number())));
}

int exitprog(Session& s) {
  // A message counts when it is deleted or its status changed; three such messages give "Abandon
  // changes to mailbox? (y/n) " and one gives "change".
  int changed = 0;
  for (int i = 0; i < s.folder.message_count; ++i) {
    const auto& h = *s.folder.headers[static_cast<std::size_t>(i)];
    if ((h.status & DELETED) || h.status_changed) ++changed;
  }
  if (changed > 0) {
    std::string q(ABANDON);
    q.replace(q.find("%s"), 2, changed == 1 ? "" : "s");
    // Any answer but 'y' (the default is 'n') keeps the program running.
    if (ask_yes_no(s.term, q, 'n') != 'y') return -1;
  }
  flush(s.term);
  leave(s);
}

void fatal_exit(Session& s, int status) {
  restore_terminal(s);
  std::string kept = remove_temp_files(s);
  if (!s.flags.batch_input) last_row_newline(s);
  exit_text(kept);
  end_process(status);
}

void leave(Session& s) {
  restore_terminal(s);
  std::string kept = remove_temp_files(s);
  if (!s.flags.batch_input) last_row_newline(s);
  exit_text(kept);
  end_process(0);
}

void leave_untouched(Session& s) {
  restore_terminal(s);
  // Only this run's own send file goes; the mailbox, its temporary copy and the composer directory
  // stay as they are.
  if (!s.names.tmpdir.empty()) remove_quietly(per_process_name(s.names, SEND_PREFIX));
  last_row_newline(s);
  press_return(s.term);
  end_process(0);
}

void emergency_exit(Session& s) {
  platform::keep_files_on_signal();  // they may hold the only copy of some mail
  restore_terminal(s);
  move_cursor(s.term, s.term.lines, 0);
  write_raw(s.term, EMERGENCY);
  press_return(s.term);
  end_process(1);
}

void write_failure_exit(Session& s) {
  // The failure text is written while the screen is still in its own mode, before
  // restore_terminal; press_return then holds the exit until a key.
  move_cursor(s.term, s.term.lines, 0);
  write_raw(s.term, WRITE_FAILED);
  restore_terminal(s);
  std::string kept = remove_temp_files(s);
  if (!s.flags.batch_input) last_row_newline(s);
  exit_text(kept);
  press_return(s.term);
  end_process(1);
}

}  // namespace vek
