// The screen side of leaving a folder; the decisions and the write-back are
// the core's (folder/leave.h).
#include "screen/leave.h"

#include <string>

#include "env/strings.h"
#include "folder/journal.h"
#include "folder/leave.h"
#include "folder/sort.h"
#include "folder/store.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "screen/command_loop.h"
#include "screen/exitprog.h"
#include "screen/index_screen.h"
#include "screen/open_folder.h"
#include "screen/read_folder.h"
#include "term/prompts.h"

namespace vek {
namespace {

constexpr std::string_view COUNTS_WRONG = "Something wrong in message counts! Folder unchanged.";
constexpr std::string_view UNCHANGED = "Folder unchanged.";
constexpr std::string_view NEW_MAIL = "New mail has just arrived. Resynchronizing...";
constexpr std::string_view KEEPING_EMPTY = "Keeping empty folder '%s'.";
constexpr std::string_view COULDNT_MODIFY = "Couldn't modify folder! (%s) Saved mail in %s.";
constexpr std::string_view SYSTEM_TROUBLE =
    "Can't copy mailbox, system trouble!!! Kept messages are in %s.";
constexpr std::string_view TEMP_PREFIX = "snd";
constexpr std::string_view QUIT_NAME = "Quit";
constexpr std::string_view QUICK_QUIT_NAME = "Quick quit";
constexpr std::string_view QUIT_CANCELLED = "New Mail!  Quit cancelled...";
constexpr std::string_view QUICK_QUIT_CANCELLED = "New Mail!  Quick Quit cancelled...";
constexpr std::string_view RESYNC_NAME = "Resynchronize folder";
constexpr std::string_view RESCUE_FILE = "emergncy.mbx";
constexpr std::string_view FINISHED_WRITING =
    "Finished writing back %s after an interruption; no mail lost.";
constexpr std::string_view NOT_FINISHED =
    "Could not finish writing back %s (%s); its kept messages are in %s.";
constexpr std::string_view NOT_FINISHED_UNKNOWN =
    "Could not finish an interrupted write-back (%s); its kept messages are in %s.";

}  // namespace

// Returns 0 at once for an empty folder, before any question is asked. Otherwise the core decides
// each message's action, the counts are checked, NEW is cleared when not resyncing, and
// write_back's result picks the message and the return value.
int leave_folder(Session& s, bool resyncing, bool quitting, bool prompting, bool* failed) {
  FolderState& f = s.folder;
  Terminal& t = s.term;
  if (failed) *failed = false;
  if (f.message_count == 0) return 0;

  LeaveRules rules;
  // The quick quit (quitting without prompting) never asks, even with the ask option on; q, change
  // folder and resync ask whenever the option is on.
  rules.ask = s.opts.ask && !(quitting && !prompting);
  rules.alwaysdelete = s.opts.alwaysdelete;
  rules.alwaysstore = s.opts.alwaysstore;
  rules.alwayskeep = s.opts.alwayskeep;
  rules.resyncing = resyncing;
  AskFn ask = [&t](std::string_view q, int def) { return ask_yes_no(t, q, def); };
  // A nonzero result from decide_actions means a question was answered with a cancel, so nothing
  // is written and the caller stays in the folder.
  if (decide_actions(f, rules, ask) != 0) return -1;

  LeaveCounts c = count_actions(f);
  // Every message must fall into exactly one of keep, store and delete; a mismatch goes to
  // emergency_exit before anything is written.
  if (c.keep + c.store + c.del != f.message_count) {
    put_status_line(t, COUNTS_WRONG);
    emergency_exit(s);
  }
  // Leaving clears NEW on each message and sets status_changed, which also makes the folder count
  // as changed below; a resync keeps NEW as it is.
  if (!resyncing) {
    for (std::int32_t i = 0; i < f.message_count; ++i) {
      MessageHeader& h = *f.headers[i];
      if (h.status & NEW) {
        h.status &= static_cast<std::uint16_t>(~NEW);
        h.status_changed = 1;
      }
    }
  }
  bool changed = false;
  for (std::int32_t i = 0; i < f.message_count && !changed; ++i)
    changed = f.headers[i]->status_changed != 0;
  // Nothing deleted or stored and no status change: the folder is left as it is. A resync always
  // goes on to the write-back.
  if (c.del == 0 && c.store == 0 && !changed && !resyncing) {
    put_message(t, UNCHANGED);
    return 0;
  }
  // Written in file order, whatever the index shows; `sortby` keeps its value.
  if ((c.keep > 0 || c.store > 0) && s.opts.sortby != SORT_MAILBOX) {
    SortNames who{s.names.user, s.opts.fullname, {}};
    sort_headers(f, f.message_count, SORT_MAILBOX, who);
  }

  WriteBackSetup setup;
  // The received folder is the name already worked out in Names when there is one, else the
  // expanded receivedmail option.
  setup.received = s.names.received.empty() ? s.opts.receivedmail.expanded : s.names.received;
  setup.temp_dir = s.names.private_dir;
  // Without a private directory the temporary file goes in tmpdir, with trailing separators
  // trimmed but a lone root kept: "/tmp//" becomes "/tmp", "/" stays "/".
  if (setup.temp_dir.empty()) {
    setup.temp_dir = s.names.tmpdir;
    while (setup.temp_dir.size() > 1 &&
           (setup.temp_dir.back() == '/' || setup.temp_dir.back() == '\\'))
      setup.temp_dir.pop_back();
  }
  // With process number 4123 the temporary base is "snd4123".
  setup.temp_base = std::string(TEMP_PREFIX) + std::to_string(platform::process_number());
  setup.rescue_path = s.names.home + "/" + std::string(RESCUE_FILE);
  setup.keepempty = s.opts.keepempty;
  setup.now = s.now();
  setup.lock_wait_ms = f.lock_wait_ms;
  const std::string summary = leave_summary(c);
  // The summary is shown on the status line only when write_back calls on_checked. The lambda
  // holds `summary` by reference, which is valid because write_back runs while `summary` still
  // exists.
  setup.on_checked = [&] { put_status_line(t, summary); };

  WriteBackReport report;
  std::string err;
  switch (write_back(f, setup, &report, &err)) {
    // New mail arrived during the write-back: -1, so the caller stays in the folder.
    case WriteBack::NEW_MAIL: put_message(t, NEW_MAIL); return -1;
    case WriteBack::INTACT:
      while (!err.empty() && err.back() == '\n') err.pop_back();  // one line on the screen
      put_message(t, err);
      if (failed) *failed = true;
      return 0;
    case WriteBack::REWRITTEN:
      // The note appears only when an ordinary folder kept no messages and keepempty is on.
      if (c.keep == 0 && f.folder_type == ORDINARY_FOLDER && s.opts.keepempty)
        put_message(t, format_text(KEEPING_EMPTY.data(), f.folder_path.c_str()));
      return 1;
    case WriteBack::REMOVED: return 1;
    // RESCUED still counts as left (1); the message names what failed and the rescue file in the
    // home directory.
    case WriteBack::RESCUED:
      put_message(
          t, format_text(COULDNT_MODIFY.data(), report.failed.c_str(), setup.rescue_path.c_str()));
      return 1;
    case WriteBack::TEMP_KEPT:
      put_message(t, format_text(SYSTEM_TROUBLE.data(), report.temp_path.c_str()));
      emergency_exit(s);
  }
  return 0;
}

void quit_folder(Session& s, bool prompting) {
  FolderState& f = s.folder;
  show_command_name(s, prompting ? QUIT_NAME : QUICK_QUIT_NAME);
  // A change stamp that differs from the size recorded at reading means the mailbox changed since
  // it was read, so the quit is cancelled. A spool folder's lock is released first.
  if (f.folder_type != NO_FOLDER && change_stamp(f) != f.mailbox_size) {
    if (f.folder_type == SPOOL_FOLDER) release_mailbox_lock(s);
    put_message(s.term, prompting ? QUIT_CANCELLED : QUICK_QUIT_CANCELLED);
    return;
  }
  bool failed = false;
  // Both 0 (unchanged) and 1 (rewritten) end the program; -1 or a failure that left the folder as
  // it was keeps it open.
  if (leave_folder(s, false, true, prompting, &failed) != -1 && !failed) leave(s);
}

void resynchronize(Session& s) {
  show_command_name(s, RESYNC_NAME);
  // The folder is read again only when it was rewritten. A copy of the path is passed, so newmbox
  // is not given a view into the folder state it changes.
  if (leave_folder(s, true, false, true) == 1) {
    std::string path = s.folder.folder_path;
    (void)newmbox(s, path, false);
  }
}

std::string finish_interrupted_write_backs(Session& s) {
  // Without a private directory there are no journals to look at, and the answer is "".
  if (s.names.private_dir.empty()) return "";
  std::string out;
  for (const FinishReport& r : finish_write_backs(s.names.private_dir, s.folder.lock_wait_ms)) {
    std::string line;
    const std::string name = display_name(s.names, r.folder);
    const std::string tail = platform::host_path(r.tail);
    // Three forms: finished, unfinished with an unknown folder, and unfinished with the folder
    // named. Each unfinished form names the kept messages' file in host form.
    if (r.status == Finish::DONE)
      line = format_text(FINISHED_WRITING.data(), name.c_str());
    else if (r.folder.empty())
      line = format_text(NOT_FINISHED_UNKNOWN.data(), r.why.c_str(), tail.c_str());
    else
      line = format_text(NOT_FINISHED.data(), name.c_str(), r.why.c_str(), tail.c_str());
    // Sentences are joined by two spaces into the single line the caller shows.
    if (!out.empty()) out += "  ";
    out += line;
  }
  return out;
}

}  // namespace vek
