/*
 * Decides what becomes of each message when a folder is left and carries that decision out.
 * decide_actions marks every header KEEP, STORE or DELETE, by asking or by the rules' defaults,
 * and count_actions and leave_summary report the tally. mbox_write_back holds the folder's lock
 * throughout. Under it, the method checks that no mail arrived, writes the kept tail to a synced
 * temporary file and appends stored messages to the received folder. It then either removes the
 * folder or copies the tail over it in place under a journal. A failed copy leaves the kept
 * messages in the rescue file or in the temporary file. mbox_append_copies appends copies to
 * another mailbox, all or nothing.
 */
#include "folder/leave.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "env/strings.h"
#include "folder/copy_message.h"
#include "folder/journal.h"
#include "folder/locator.h"
#include "folder/mbox_store.h"
#include "platform/fdfile.h"
#include "platform/fs.h"
#include "platform/mailbox_lock.h"
#include "platform/signal_hold.h"

namespace vek {
namespace {

// Each question's %s takes plural(count).
constexpr std::string_view DELETE_QUESTION = "Delete message%s? (y/n) ";
constexpr std::string_view MOVE_QUESTION = "Move read message%s to \"received\" folder? (y/n) ";
constexpr std::string_view KEEP_QUESTION = "Keep unread message%s in incoming mailbox? (y/n) ";
constexpr std::string_view TEMP_DENIED =
    "Permission to create temp file %s for writing denied! Leaving folder intact.";
constexpr std::string_view TEMP_WRITE_FAILED =
    "Write to temp file %s failed (%s)! Leaving folder intact.";
constexpr std::string_view APPEND_DENIED =
    "Permission to append to %s denied!  Leaving folder intact.\n";
constexpr std::string_view APPEND_FAILED =
    "Could not append to folder %s! (%s) Leaving folder intact.";
constexpr std::string_view NO_ROOM =
    "No room on the disk for folder %s (%s)! Leaving folder intact.";
constexpr std::string_view CANT_LOCK = "Can't lock folder %s (%s); leaving folder intact.";
constexpr std::string_view NO_JOURNAL =
    "Could not write the journal %s (%s)! Leaving folder intact.";
constexpr int TEMP_TRIES = 100;  // names tried for the temporary file

const char* plural(int n) {
  return n == 1 ? "" : "s";
}

// An errno of 0 is shown as EIO's text, so a message never gives a no-error reason.
std::string reason_text(int e) {
  return std::strerror(e ? e : EIO);
}

// Copies [0, size) of `from` to `to` at `at`.  0, or -1 with errno set.
std::int64_t start_of(const MessageHeader& h) {
  return LocatorAccess::get(h.where);
}

// Source offset 0, since the temporary file holds only the tail.
int copy_range(int from, std::int64_t size, int to, std::int64_t at) {
  return platform::copy_between(from, 0, to, at, size);
}

// Appends the temporary file's messages to the rescue file (created 0600,
// never overwritten).  0, or -1.
int rescue(int temp_fd, std::int64_t size, const std::string& path, int wait_ms) {
  platform::MailboxLock lock;
  std::string why;
  if (platform::lock_mailbox(path, platform::LockMode::CREATE, &lock, &why, wait_ms) != 0)
    return -1;
  TargetInfo info;
  int r = inspect_target(lock.fd, &info, &why);
  std::int64_t at = info.size;
  if (r == 0 && !info.ends_line) {
    r = platform::write_all_at(lock.fd, "\n", 1, at);
    ++at;
  }
  if (r == 0) r = copy_range(temp_fd, size, lock.fd, at);
  if (r == 0) r = platform::sync_descriptor(lock.fd);
  if (r != 0 && info.size >= 0) {
    (void)platform::truncate_descriptor(lock.fd, info.size);
    (void)platform::sync_descriptor(lock.fd);
  }
  platform::unlock_mailbox(&lock);
  return r == 0 ? 0 : -1;
}

// A fresh temporary file in `dir`: "base", else "base.1", "base.2", ...
int create_temp(const WriteBackSetup& setup, std::string* path) {
  for (int k = 0; k < TEMP_TRIES; ++k) {
    *path = setup.temp_dir + "/" + setup.temp_base + (k ? "." + std::to_string(k) : "");
    int fd = platform::create_exclusive(*path, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

// UNDECIDED headers are not counted.
LeaveCounts count_actions(const FolderState& f) {
  LeaveCounts c;
  for (std::int32_t i = 0; i < f.message_count; ++i) {
    switch (f.headers[i]->leave_action) {
      case LEAVE_KEEP: ++c.keep; break;
      case LEAVE_STORE: ++c.store; break;
      case LEAVE_DELETE: ++c.del; break;
    }
  }
  return c;
}

// Keep 1, store 2, delete 0 gives "[Keeping 1 message and storing 2.]". When only one kind
// applies, the wording is "all messages" for more than one and "message" for one. No messages give
// "".
std::string leave_summary(const LeaveCounts& c) {
  const int k = c.keep, s = c.store, d = c.del;
  if (k > 0) {
    if (s > 0 && d > 0)
      return format_text("[Keeping %d message%s, storing %d, and deleting %d.]", k, plural(k), s,
                         d);
    if (s > 0) return format_text("[Keeping %d message%s and storing %d.]", k, plural(k), s);
    if (d > 0) return format_text("[Keeping %d message%s and deleting %d.]", k, plural(k), d);
    return format_text("[Keeping %s.]", k > 1 ? "all messages" : "message");
  }
  if (s > 0) {
    if (d > 0) return format_text("[Storing %d message%s and deleting %d.]", s, plural(s), d);
    return format_text("[Storing %s.]", s > 1 ? "all messages" : "message");
  }
  if (d > 0) return "[Deleting all messages.]";
  return "";
}

// Every mark is reset first. When the delete answer is not YES, deleted messages stay undecided
// and fall into the read or unread groups below. CANCEL returns -1 with the marks made so far left
// in place.
int decide_actions(FolderState& f, const LeaveRules& rules, const AskFn& ask) {
  auto answer = [&](std::string_view question, int count, bool default_yes) {
    // Without asking, the alwaysdelete, alwaysstore and alwayskeep rules give the answers.
    if (!rules.ask) return default_yes ? Answer::YES : Answer::NO;
    return ask(format_text(std::string(question).c_str(), plural(count)), default_yes ? 'y' : 'n');
  };
  const std::int32_t n = f.message_count;
  for (std::int32_t i = 0; i < n; ++i) f.headers[i]->leave_action = LEAVE_UNDECIDED;

  int deleted = 0;
  for (std::int32_t i = 0; i < n; ++i)
    if (f.headers[i]->status & DELETED) ++deleted;
  if (deleted > 0) {
    Answer a = answer(DELETE_QUESTION, deleted, rules.alwaysdelete);
    if (a == Answer::CANCEL) return -1;
    if (a == Answer::YES)
      for (std::int32_t i = 0; i < n; ++i)
        if (f.headers[i]->status & DELETED) f.headers[i]->leave_action = LEAVE_DELETE;
  }

  auto set_undecided = [&](bool unread, int action) {
    for (std::int32_t i = 0; i < n; ++i) {
      MessageHeader& h = *f.headers[i];
      if (h.leave_action == LEAVE_UNDECIDED && ((h.status & NOT_READ) != 0) == unread)
        h.leave_action = action;
    }
  };
  auto count_undecided = [&](bool unread) {
    int c = 0;
    for (std::int32_t i = 0; i < n; ++i) {
      const MessageHeader& h = *f.headers[i];
      if (h.leave_action == LEAVE_UNDECIDED && ((h.status & NOT_READ) != 0) == unread) ++c;
    }
    return c;
  };

  // Only the incoming mailbox, when not resyncing, moves messages to "received"; anywhere else
  // everything left is kept.
  if (f.folder_type != SPOOL_FOLDER || rules.resyncing) {
    set_undecided(false, LEAVE_KEEP);
    set_undecided(true, LEAVE_KEEP);
    return 0;
  }
  int read = count_undecided(false);
  if (read > 0) {
    Answer a = answer(MOVE_QUESTION, read, rules.alwaysstore);
    if (a == Answer::CANCEL) return -1;
    set_undecided(false, a == Answer::YES ? LEAVE_STORE : LEAVE_KEEP);
    // Declining to move read messages keeps the unread ones too, without asking about them.
    if (a != Answer::YES) {
      set_undecided(true, LEAVE_KEEP);
      return 0;
    }
  }
  int unread = count_undecided(true);
  if (unread > 0) {
    Answer a = answer(KEEP_QUESTION, unread, rules.alwayskeep);
    if (a == Answer::CANCEL) return -1;
    // The question asks about keeping, so NO stores the unread messages and any other answer keeps
    // them.
    set_undecided(true, a == Answer::NO ? LEAVE_STORE : LEAVE_KEEP);
  }
  return 0;
}

// Returns 1 when the target refuses writing (a permission, read-only, missing-path or directory
// errno, or a failed inspection), -1 when only this attempt failed, and 0 on success.
int mbox_append_copies(std::string_view path, const FolderState& f,
                       const std::vector<int>& positions, const AppendSetup& setup, bool* appended,
                       std::string* err) {
  platform::MailboxLock lock;
  if (platform::lock_mailbox(path, platform::LockMode::CREATE, &lock, err, setup.lock_wait_ms) !=
      0) {
    // Only a refusal means "cannot be written"; a full disk or a busy lock
    // is a failure of this attempt.
    return errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOENT ||
                   errno == ENOTDIR || errno == EISDIR
               ? 1
               : -1;
  }
  TargetInfo info;
  if (inspect_target(lock.fd, &info, err) != 0) {
    platform::unlock_mailbox(&lock);
    return 1;
  }
  *appended = info.size > 0;
  const TargetStyle style = target_style(info, setup.folder);
  OutBuffer out(lock.fd, info.size);
  // An unfinished last line is closed so the first copied message starts on a line of its own.
  if (!info.ends_line) out.put(style.eol);
  CopyOptions opt;
  opt.update_status = setup.update_status;
  if (style.kind != TargetKind::PLAIN_FILE) opt.opening = opening_line(style, setup.now);
  int r = 0;
  for (int pos : positions) {
    const MessageHeader& h = *f.headers[static_cast<std::size_t>(pos)];
    // With clear_new, the copies lose their NEW flag; the original headers are unchanged.
    std::uint16_t status = setup.clear_new ? static_cast<std::uint16_t>(h.status & ~NEW) : h.status;
    r = copy_out(f, h, status, opt, style, out, err);
    if (r != 0) break;
    if (style.kind == TargetKind::CONTROL_A_FOLDER) out.put(style.control_a + style.eol);
    if (style.kind == TargetKind::PLAIN_FILE) out.put(setup.separator);
  }
  if (r == 0 && out.flush() != 0) {
    *err = reason_text(out.error());
    r = -1;
  }
  if (r == 0 && platform::sync_descriptor(lock.fd) != 0) {
    *err = reason_text(errno);
    r = -1;
  }
  if (r != 0) {
    // All or nothing: a half-written message would be read as mail.
    (void)platform::truncate_descriptor(lock.fd, info.size);
    (void)platform::sync_descriptor(lock.fd);
  }
  platform::unlock_mailbox(&lock);
  return r;
}

// The size check under the lock turns mail that arrived since the folder was read into NEW_MAIL
// before anything is written. Every return before the journal leaves the folder as it was.
WriteBack mbox_write_back(FolderState& f, std::FILE* text, const WriteBackSetup& setup,
                          WriteBackReport* report, std::string* err) {
  err->clear();
  const bool incoming = f.folder_type == SPOOL_FOLDER;
  const std::string& path = f.folder_path;

  // 1. The lock, held to the end, and the size check under it.
  platform::MailboxLock mlock;
  int fd = -1;
  if (incoming) {
    std::string why;
    if (platform::lock_mailbox(path, platform::LockMode::WRITE, &mlock, &why, setup.lock_wait_ms) !=
        0) {
      *err = format_text(CANT_LOCK.data(), path.c_str(), why.c_str());
      return WriteBack::INTACT;
    }
    fd = mlock.fd;
  } else {
    bool writable = false;
    fd = platform::open_locked(path, setup.lock_wait_ms, &writable);
    if (fd < 0 || !writable) {
      *err =
          format_text(CANT_LOCK.data(), path.c_str(), reason_text(fd < 0 ? errno : EACCES).c_str());
      platform::close_descriptor(fd);
      return WriteBack::INTACT;
    }
  }
  auto unlock = [&] {
    if (incoming)
      platform::unlock_mailbox(&mlock);
    else
      (void)platform::close_descriptor(fd);
  };
  if (platform::descriptor_size(fd) != f.mailbox_size) {
    unlock();
    return WriteBack::NEW_MAIL;
  }
  if (setup.on_checked) setup.on_checked();

  TargetInfo info;
  if (inspect_target(fd, &info, err) != 0) {
    unlock();
    return WriteBack::INTACT;
  }
  const TargetStyle style = target_style(info, true);
  const LeaveCounts counts = count_actions(f);
  std::vector<std::int64_t> ends = message_ends(f);

  // Messages before the first changed one stay where they are.
  std::int64_t first = f.text_end;
  std::vector<int> kept, stored;
  for (std::int32_t i = 0; i < f.message_count; ++i) {
    const MessageHeader& h = *f.headers[i];
    // `first` is the earliest start of any message that is not kept unchanged. With messages at 0,
    // 500 and 1200 and the second deleted, first is 500 and only the third is rewritten.
    if (h.leave_action != LEAVE_KEEP || h.status_changed) first = std::min(first, start_of(h));
    if (h.leave_action == LEAVE_STORE) stored.push_back(i);
  }
  // An incoming mailbox whose copies are not exact is rewritten from its start.
  if (incoming && !f.copy_exact) first = 0;
  for (std::int32_t i = 0; i < f.message_count; ++i)
    if (f.headers[i]->leave_action == LEAVE_KEEP && start_of(*f.headers[i]) >= first)
      kept.push_back(i);
  // The kept messages go to the temporary file in folder order, since the tail replaces the folder
  // from `first` on.
  std::sort(kept.begin(), kept.end(),
            [&](int a, int b) { return start_of(*f.headers[a]) < start_of(*f.headers[b]); });
  // Only a folder other than the incoming mailbox is removed when nothing is kept, and only
  // without keepempty.
  const bool remove_folder = counts.keep == 0 && !incoming && !setup.keepempty;

  // 2. The kept tail, complete on disk before the folder changes.
  std::string temp_path;
  int tfd = create_temp(setup, &temp_path);
  if (tfd < 0) {
    *err = format_text(TEMP_DENIED.data(), temp_path.c_str());
    unlock();
    return WriteBack::INTACT;
  }
  auto drop_temp = [&] {
    (void)platform::close_descriptor(tfd);
    (void)platform::remove_file(temp_path);
  };
  OutBuffer out(tfd, 0);
  MessageSource src(text);
  CopyOptions opt;
  opt.update_status = true;
  opt.opening = opening_line(style, setup.now);
  // A copy failure breaks the loop and leaves its text in *err, which is checked after the flush.
  for (int i : kept) {
    const MessageHeader& h = *f.headers[static_cast<std::size_t>(i)];
    if (copy_message(src, start_of(h), ends[static_cast<std::size_t>(i)], h.status, opt, style, out,
                     err) != 0)
      break;
    if (style.kind == TargetKind::CONTROL_A_FOLDER) out.put(style.control_a + style.eol);
  }
  if (out.flush() != 0 || platform::sync_descriptor(tfd) != 0) {
    *err = format_text(TEMP_WRITE_FAILED.data(), temp_path.c_str(),
                       reason_text(out.error() ? out.error() : errno).c_str());
    drop_temp();
    unlock();
    return WriteBack::INTACT;
  }
  if (!err->empty()) {  // a read failure inside copy_message
    drop_temp();
    unlock();
    return WriteBack::INTACT;
  }
  const std::int64_t tail = out.position();
  const std::int64_t new_size = first + tail;
  // Reserving the new length before anything irreversible makes a full disk stop the write-back
  // here.
  if (!remove_folder && platform::reserve_descriptor(fd, new_size) != 0) {
    *err = format_text(NO_ROOM.data(), path.c_str(), reason_text(errno).c_str());
    drop_temp();
    unlock();
    return WriteBack::INTACT;
  }

  // 3. The stored messages, on disk before the folder loses them.
  if (!stored.empty()) {
    // Stored messages are appended before the folder loses them, so a failure leaves both copies
    // rather than neither.
    if (store_in_received(f, stored, setup, err) != 0) {
      drop_temp();
      unlock();
      return WriteBack::INTACT;
    }
  }

  // 4. The folder itself.
  if (remove_folder) {
    drop_temp();
    // The removal happens before unlocking. A failure reuses CANT_LOCK's wording.
    int r = platform::remove_file(path);
    unlock();
    if (r != 0) {
      *err = format_text(CANT_LOCK.data(), path.c_str(), reason_text(errno).c_str());
      return WriteBack::INTACT;
    }
    f.mailbox_size = 0;
    return WriteBack::REMOVED;
  }
  // A kill from here on is finished at the next start from the journal; a
  // hang-up or kill request waits for a whole journal, then a whole folder.
  platform::SignalHold hold;
  WriteBackJournal journal;
  journal.mailbox_locks = incoming;
  journal.start = first;
  journal.length = tail;
  journal.folder = path;
  const std::string journal_path = journal_path_for(temp_path);
  std::string why;
  // write_journal fills in the pid, the folder's identity, its old length and the tail's CRC; it
  // must succeed before any folder byte changes.
  if (write_journal(journal_path, fd, tfd, &journal, &why) != 0) {
    *err = format_text(NO_JOURNAL.data(), journal_path.c_str(), why.c_str());
    drop_temp();
    unlock();
    return WriteBack::INTACT;
  }
  int r = copy_tail(tfd, journal, fd);
  if (r != 0) {
    report->failed = reason_text(errno);
    // The copy's errno is recorded before rescue can change it.
    int rescued = rescue(tfd, tail, setup.rescue_path, setup.lock_wait_ms);
    // Rescued, the kept messages must not come back into the folder too;
    // otherwise the journal stays and the next start tries the copy again.
    if (rescued == 0) (void)remove_journal(journal_path);
    // The folder keeps its unchanged head; the rest is in one named file.
    (void)platform::truncate_descriptor(fd, first);
    (void)platform::sync_descriptor(fd);
    // The cached size matches the cut folder, so the next size check agrees.
    f.mailbox_size = first;
    unlock();
    if (rescued == 0) {
      drop_temp();
      return WriteBack::RESCUED;
    }
    (void)platform::close_descriptor(tfd);
    report->temp_path = temp_path;
    return WriteBack::TEMP_KEPT;
  }
  (void)remove_journal(journal_path);
  drop_temp();
  hold.release();
  f.mailbox_size = new_size;
  unlock();
  return WriteBack::REWRITTEN;
}

// Only the time and lock wait are passed on. A positive result becomes APPEND_DENIED, which has no
// reason, and a negative one becomes APPEND_FAILED with the reason.
int store_in_received(const FolderState& f, const std::vector<int>& stored,
                      const WriteBackSetup& setup, std::string* err) {
  AppendSetup as;
  as.now = setup.now;
  as.lock_wait_ms = setup.lock_wait_ms;
  bool appended = false;
  std::string why;
  int r = append_messages(f, stored, setup.received, as, &appended, &why);
  if (r != 0)
    *err = r > 0 ? format_text(APPEND_DENIED.data(), setup.received.c_str())
                 : format_text(APPEND_FAILED.data(), setup.received.c_str(), why.c_str());
  return r;
}

}  // namespace vek
