/*
 * Records, reads and replays the journal that guards the in-place copy of a folder's tail.
 * write_journal fills in the writer's pid, the folder's identity and old length, and the tail
 * file's CRC. It publishes the journal by writing it beside its final name, renaming it into place
 * and syncing the directory. copy_tail then does the copy and remove_journal ends it. On a later
 * start, finish_write_backs sweeps ".new" leftovers of dead writers and hands each journal to
 * finish_write_back. That function checks the journal and the tail file, locks the folder the way
 * its writer did, and lets finish_locked confirm, redo or refuse the copy.
 */
#include "folder/journal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "env/strings.h"
#include "platform/fs.h"
#include "platform/mailbox_lock.h"
#include "platform/replace_file.h"
#include "platform/signal_hold.h"
#include "platform/system.h"

namespace vek {
namespace {

// parse_journal requires this exact first line, so changing it makes every existing journal
// unreadable.
constexpr std::string_view JOURNAL_HEADER = "vek write-back journal 1";
constexpr std::string_view LOCKS_MAILBOX = "mailbox";
constexpr std::string_view LOCKS_FOLDER = "folder";
// finish_write_backs recognises a journal still being written by this suffix after
// "<journal>.<pid>".
constexpr std::string_view NEW_SUFFIX = ".new";  // the name write_beside gives before the rename
constexpr std::size_t PIECE = 1 << 20;           // bytes read at a time
// read_journal rejects a larger file before parsing it.
constexpr std::size_t JOURNAL_MAX = 64 * 1024;   // a journal is a few hundred bytes

constexpr std::string_view UNREADABLE = "the journal cannot be read";
constexpr std::string_view FOLDER_GONE = "the folder is gone";
constexpr std::string_view FOLDER_REPLACED = "the folder was replaced by another file";
constexpr std::string_view FOLDER_CHANGED = "the folder was changed since";
constexpr std::string_view TAIL_CHANGED = "the temporary file is not as it was written";

// The slicing-by-8 tables of the reflected CRC-32 polynomial.
constexpr std::array<std::array<std::uint32_t, 256>, 8> make_tables() {
  // t[0] is the byte-at-a-time table; t[k][i] is t[k-1][i] advanced by one more zero byte, which
  // lets crc32_update fold eight bytes per step.
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t i = 0; i < 256; ++i)
    for (std::size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}
constexpr auto CRC_TABLES = make_tables();

// '%' is escaped as well as control bytes, so unescape_path can undo it without ambiguity and a
// newline can never split a journal line; "a\nb%" becomes "a%0Ab%25".
std::string escape_path(std::string_view p) {
  std::string out;
  for (char ch : p) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '%' || c < 0x20 || c == 0x7F)
      out += format_text("%%%02X", c);
    else
      out += ch;
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Accepts lowercase hex too. It fails on a '%' that is not followed by two hex digits, leaving
// *out partly filled.
bool unescape_path(std::string_view p, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '%') {
      *out += p[i];
      continue;
    }
    // Fewer than two characters after the '%' also fails; "%4" has size 2, so i + 2 >= 2.
    if (i + 2 >= p.size() || hex_value(p[i + 1]) < 0 || hex_value(p[i + 2]) < 0) return false;
    *out += static_cast<char>(hex_value(p[i + 1]) * 16 + hex_value(p[i + 2]));
    i += 2;
  }
  return true;
}

// Twenty characters is the most a uint64 needs in decimal. Empty input fails, and overflow fails
// through errno (ERANGE).
bool parse_number(std::string_view v, int base, std::uint64_t* out) {
  if (v.empty() || v.size() > 20) return false;
  std::string s(v);
  char* end = nullptr;
  errno = 0;
  unsigned long long n = std::strtoull(s.c_str(), &end, base);
  // A sign is refused because strtoull would turn "-1" into a huge value; any text after the
  // digits is refused through *end.
  if (errno != 0 || *end != '\0' || s[0] == '-' || s[0] == '+') return false;
  *out = n;
  return true;
}

// Each of the nine keys sets its own bit in `seen`, and 511 means all nine were present. A
// repeated key simply overwrites the earlier value. A line with no space, an unknown key or a bad
// value fails the whole journal.
bool parse_journal(std::string_view text, WriteBackJournal* j) {
  auto next_line = [&](std::string_view* line) {
    auto nl = text.find('\n');
    // A last line without '\n' stops the loop with text left over, so the final text.empty() check
    // rejects a truncated journal.
    if (nl == std::string_view::npos) return false;  // every line ends
    *line = text.substr(0, nl);
    text.remove_prefix(nl + 1);
    return true;
  };
  std::string_view line;
  if (!next_line(&line) || line != JOURNAL_HEADER) return false;
  unsigned seen = 0;
  while (next_line(&line)) {
    auto sp = line.find(' ');
    if (sp == std::string_view::npos) return false;
    std::string_view key = line.substr(0, sp), value = line.substr(sp + 1);
    std::uint64_t n = 0;
    bool ok = true;
    if (key == "pid") {
      ok = parse_number(value, 10, &n) && n <= 0x7FFFFFFF;
      j->pid = static_cast<int>(n), seen |= 1;
    } else if (key == "locks") {
      ok = value == LOCKS_MAILBOX || value == LOCKS_FOLDER;
      j->mailbox_locks = value == LOCKS_MAILBOX, seen |= 2;
    } else if (key == "device") {
      ok = parse_number(value, 10, &j->id.device), seen |= 4;
    } else if (key == "inode") {
      ok = parse_number(value, 10, &j->id.inode), seen |= 8;
    } else if (key == "start") {
      // Capping at INT64_MAX / 2 keeps start + length and similar sums in finish_locked from
      // overflowing.
      ok = parse_number(value, 10, &n) && n <= INT64_MAX / 2;
      j->start = static_cast<std::int64_t>(n), seen |= 16;
    } else if (key == "old-size") {
      ok = parse_number(value, 10, &n) && n <= INT64_MAX / 2;
      j->old_size = static_cast<std::int64_t>(n), seen |= 32;
    } else if (key == "length") {
      ok = parse_number(value, 10, &n) && n <= INT64_MAX / 2;
      j->length = static_cast<std::int64_t>(n), seen |= 64;
    } else if (key == "crc32") {
      ok = parse_number(value, 16, &n) && n <= 0xFFFFFFFFu;
      j->crc = static_cast<std::uint32_t>(n), seen |= 128;
    } else if (key == "folder") {
      ok = unescape_path(value, &j->folder) && !j->folder.empty();
      seen |= 256;
    } else {
      ok = false;
    }
    if (!ok) return false;
  }
  // start may not lie past the old end, which finish_locked's size cases assume.
  return text.empty() && seen == 511 && j->start <= j->old_size;
}

// Whether folder bytes [from, to) equal the tail's bytes at the same place
// (the tail file holds the folder from j.start on).  -1 on a read failure.
int matches_tail(int folder_fd, int tail_fd, const WriteBackJournal& j, std::int64_t from,
                 std::int64_t to) {
  // Folder offset `from` is read from tail offset from - j.start; with j.start 5120, folder byte
  // 9000 is tail byte 3880. A short read on either side counts as a mismatch (0), not as a
  // failure.
  std::unique_ptr<char[]> a(new char[PIECE]), b(new char[PIECE]);
  while (from < to) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(to - from, PIECE));
    long n = platform::read_at(folder_fd, a.get(), want, from);
    long m = platform::read_at(tail_fd, b.get(), want, from - j.start);
    if (n < 0 || m < 0) return -1;
    if (n != static_cast<long>(want) || m != n) return 0;
    if (std::memcmp(a.get(), b.get(), want) != 0) return 0;
    from += n;
  }
  return 1;
}

// The folder locked as its writer locked it.  0, or -1 with *why set.
struct FolderLock {
  platform::MailboxLock mailbox;
  int fd = -1;
  bool mailbox_locks = false;
  void release() {
    if (mailbox_locks)
      platform::unlock_mailbox(&mailbox);
    else
      (void)platform::close_descriptor(fd);
    fd = -1;
  }
};

// The journal's `locks` value decides the locking, so the folder is locked the same way
// mbox_write_back locked it.
int lock_folder(const WriteBackJournal& j, int wait_ms, FolderLock* lock, std::string* why) {
  lock->mailbox_locks = j.mailbox_locks;
  if (j.mailbox_locks) {
    // The writer is gone (else the journal would be in progress): a dot-lock
    // of its own is left from the kill.
    platform::remove_dotlock_of(j.folder, j.pid);
    if (platform::lock_mailbox(j.folder, platform::LockMode::WRITE, &lock->mailbox, why, wait_ms) !=
        0)
      return -1;
    lock->fd = lock->mailbox.fd;
    return 0;
  }
  bool writable = false;
  // A folder that opens only for reading counts as a failure with EACCES.
  lock->fd = platform::open_locked(j.folder, wait_ms, &writable);
  if (lock->fd < 0 || !writable) {
    // errno is saved before the close may change it; finish_write_back tests it for ENOENT.
    int e = lock->fd < 0 ? errno : EACCES;
    (void)platform::close_descriptor(lock->fd);
    lock->fd = -1;
    errno = e;
    *why = std::strerror(e);
    return -1;
  }
  return 0;
}

// "mbox" gives ".", "/mbox" gives "/", and "/home/u/t.journal" gives "/home/u".
std::string dir_of(std::string_view path) {
  auto slash = path.find_last_of("/\\");
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

Finish stuck(FinishReport* r, std::string_view why) {
  r->why = std::string(why);
  return r->status = Finish::STUCK;
}

// The journal is removed before the tail file. A stop between the two leaves a tail file with no
// journal, rather than a journal whose tail is missing.
Finish done(FinishReport* r, std::string_view journal) {
  (void)remove_journal(journal);
  (void)platform::remove_file(r->tail);
  return r->status = Finish::DONE;
}

// The journal's folder, locked, is the same file: redo or confirm the copy.
Finish finish_locked(std::string_view journal, const WriteBackJournal& j, int folder_fd,
                     int tail_fd, FinishReport* r) {
  // A folder with a different device or inode is a different file, and copying into it would
  // damage unrelated data.
  platform::FileId id;
  if (!platform::file_id(folder_fd, &id) || !(id == j.id)) return stuck(r, FOLDER_REPLACED);
  const std::int64_t size = platform::descriptor_size(folder_fd);
  const std::int64_t new_size = j.start + j.length;
  const std::int64_t reach = std::max(j.old_size, new_size);
  if (size < 0) {
    r->why = std::strerror(errno);
    return r->status = Finish::FAILED;
  }
  // Finished before the journal went (mail may have been appended since).
  if (size == new_size || (size > new_size && new_size >= j.old_size)) {
    int m = matches_tail(folder_fd, tail_fd, j, j.start, new_size);
    if (m < 0) {
      r->why = std::strerror(errno);
      return r->status = Finish::FAILED;
    }
    if (m == 1) {
      if (platform::sync_descriptor(folder_fd) != 0) {
        r->why = std::strerror(errno);
        return r->status = Finish::FAILED;
      }
      return done(r, journal);
    }
  }
  // Cut back to the unchanged head by a failed copy, or anywhere in the
  // copy: beyond the old length only the tail's own bytes.
  bool redo = size == j.start;
  if (!redo && size >= j.old_size && size <= reach) {
    // At exactly old-size there is nothing past the old end to compare.
    int m = size == j.old_size ? 1 : matches_tail(folder_fd, tail_fd, j, j.old_size, size);
    if (m < 0) {
      r->why = std::strerror(errno);
      return r->status = Finish::FAILED;
    }
    redo = m == 1;
  }
  if (!redo) return stuck(r, FOLDER_CHANGED);
  platform::SignalHold hold;
  // copy_tail is idempotent, so redoing it over a partly copied folder gives the same result.
  if (copy_tail(tail_fd, j, folder_fd) != 0) {
    r->why = std::strerror(errno);
    // Back to the head alone, a state the next try can start from.
    (void)platform::truncate_descriptor(folder_fd, j.start);
    (void)platform::sync_descriptor(folder_fd);
    return r->status = Finish::FAILED;
  }
  return done(r, journal);
}

}  // namespace

// Appends the suffix; finish_write_back strips it off again to find the tail file.
std::string journal_path_for(std::string_view tail_path) {
  return std::string(tail_path) + std::string(JOURNAL_SUFFIX);
}

// The inversions at entry and exit let calls chain from 0: updating with "ab" then "cd" gives the
// CRC of "abcd". The main loop XORs four bytes, little-endian, into the CRC and looks up all eight
// bytes in tables 7 down to 0. The last loop handles the remaining bytes one at a time.
std::uint32_t crc32_update(std::uint32_t crc, const char* data, std::size_t size) {
  const auto& t = CRC_TABLES;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
  crc = ~crc;
  while (size >= 8) {
    std::uint32_t lo =
        crc ^ (static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
          t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    p += 8;
    size -= 8;
  }
  while (size-- > 0) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Positional reads leave the descriptor's offset untouched. A read of 0 before `length` means the
// file is shorter, which is reported as EIO.
int checksum_file(int fd, std::int64_t length, std::uint32_t* crc) {
  std::unique_ptr<char[]> buf(new char[PIECE]);
  std::uint32_t c = 0;
  std::int64_t at = 0;
  while (at < length) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(length - at, PIECE));
    long n = platform::read_at(fd, buf.get(), want, at);
    if (n < 0) return -1;
    if (n == 0) {
      errno = EIO;
      return -1;
    }
    c = crc32_update(c, buf.get(), static_cast<std::size_t>(n));
    at += n;
  }
  *crc = c;
  return 0;
}

// The caller sets mailbox_locks, start, length and folder; this fills in the rest. The lines are
// written in the order parse_journal accepts, though parse_journal takes any order.
int write_journal(std::string_view path, int folder_fd, int tail_fd, WriteBackJournal* j,
                  std::string* err) {
  j->pid = platform::process_number();
  j->old_size = platform::descriptor_size(folder_fd);
  if (!platform::file_id(folder_fd, &j->id) || j->old_size < 0 ||
      checksum_file(tail_fd, j->length, &j->crc) != 0) {
    *err = std::strerror(errno ? errno : EIO);
    return -1;
  }
  std::string text = std::string(JOURNAL_HEADER) + "\n";
  text += format_text("pid %d\n", j->pid);
  text += "locks " + std::string(j->mailbox_locks ? LOCKS_MAILBOX : LOCKS_FOLDER) + "\n";
  text += "device " + std::to_string(j->id.device) + "\n";
  text += "inode " + std::to_string(j->id.inode) + "\n";
  text += "start " + std::to_string(j->start) + "\n";
  text += "old-size " + std::to_string(j->old_size) + "\n";
  text += "length " + std::to_string(j->length) + "\n";
  text += format_text("crc32 %08x\n", static_cast<unsigned>(j->crc));
  text += "folder " + escape_path(j->folder) + "\n";
  std::string temp;
  platform::FileFailure failure;
  if (platform::write_beside(path, text, 0600, &temp, &failure) != 0 ||
      platform::rename_over(temp, path, &failure) != 0) {
    // A half-made temporary name is removed, so a failure leaves no journal file behind.
    if (!temp.empty()) (void)platform::remove_file(temp);
    *err = std::strerror(failure.error ? failure.error : EIO);
    return -1;
  }
  // The rename must be on disk before the folder's first byte changes.
  if (platform::sync_directory(dir_of(path)) != 0) {
    *err = std::strerror(errno);
    (void)platform::remove_file(path);
    return -1;
  }
  return 0;
}

// The whole file is read before the size cap applies. Both a parse failure and an oversize file
// report UNREADABLE.
int read_journal(std::string_view path, WriteBackJournal* j, std::string* err) {
  std::string text;
  if (platform::read_whole_file(path, &text) != 0) {
    *err = std::strerror(errno);
    return -1;
  }
  if (text.size() > JOURNAL_MAX || !parse_journal(text, j)) {
    *err = std::string(UNREADABLE);
    return -1;
  }
  return 0;
}

int remove_journal(std::string_view path) {
  if (platform::remove_file(path) != 0) return -1;
  // Syncing the directory makes the removal durable; a failure in either step returns -1.
  return platform::sync_directory(dir_of(path));
}

// The order is copy, then cut, then sync. The cut matters when the new tail is shorter than the
// old one, and the sync must come last for the copy to count as on disk.
int copy_tail(int tail_fd, const WriteBackJournal& j, int folder_fd) {
  if (platform::copy_between(tail_fd, 0, folder_fd, j.start, j.length) != 0) return -1;
  if (platform::truncate_descriptor(folder_fd, j.start + j.length) != 0) return -1;
  return platform::sync_descriptor(folder_fd);
}

Finish finish_write_back(std::string_view journal_path, int lock_wait_ms, FinishReport* report) {
  FinishReport& r = *report;
  r = FinishReport{};
  r.journal = std::string(journal_path);
  // The tail path is the journal path without JOURNAL_SUFFIX, so journal_path must end in that
  // suffix; finish_write_backs checks this.
  r.tail = std::string(journal_path.substr(0, journal_path.size() - JOURNAL_SUFFIX.size()));
  WriteBackJournal j;
  std::string why;
  if (read_journal(journal_path, &j, &why) != 0) {
    // An unreadable journal that has vanished, or whose tail file is gone, needs nothing more.
    // Only an unreadable journal with its tail still present is STUCK.
    if (!platform::file_exists(journal_path)) return r.status = Finish::GONE;
    if (!platform::file_exists(r.tail)) {
      (void)remove_journal(journal_path);
      return r.status = Finish::GONE;
    }
    return stuck(&r, why);
  }
  r.folder = j.folder;
  // The journal's pid matching this process, or no process running under that pid, both mean no
  // writer is still at work.
  if (j.pid != platform::process_number() && platform::process_running(j.pid))
    return r.status = Finish::IN_PROGRESS;
  // The tail file was dealt with by hand: the journal has nothing to finish.
  if (!platform::file_exists(r.tail)) {
    (void)remove_journal(journal_path);
    return r.status = Finish::GONE;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> tail(platform::open_file(r.tail, "rb"),
                                                       std::fclose);
  if (!tail) {
    r.why = std::strerror(errno);
    return r.status = Finish::FAILED;
  }
  const int tail_fd = platform::stream_descriptor(tail.get());
  std::uint32_t crc = 0;
  // The tail must have exactly the journaled length and CRC before any folder byte is written from
  // it.
  if (platform::descriptor_size(tail_fd) != j.length ||
      checksum_file(tail_fd, j.length, &crc) != 0 || crc != j.crc)
    return stuck(&r, TAIL_CHANGED);
  if (!platform::file_exists(j.folder)) return stuck(&r, FOLDER_GONE);

  FolderLock lock;
  if (lock_folder(j, lock_wait_ms, &lock, &why) != 0) {
    // ENOENT here means the folder vanished between the existence check and the lock.
    if (errno == ENOENT) return stuck(&r, FOLDER_GONE);
    r.why = why;
    return r.status = Finish::FAILED;
  }
  Finish f;
  if (!platform::file_exists(journal_path))  // finished by another run while we waited
    f = r.status = Finish::GONE;
  else
    f = finish_locked(journal_path, j, lock.fd, tail_fd, &r);
  lock.release();
  return f;
}

// Names are sorted so journals are handled in a fixed order. A directory that cannot be listed
// yields no reports.
std::vector<FinishReport> finish_write_backs(std::string_view dir, int lock_wait_ms) {
  std::vector<FinishReport> out;
  std::vector<platform::DirEntry> entries;
  if (platform::list_directory(dir, &entries) != 0) return out;
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const auto& e : entries) {
    const std::string path = std::string(dir) + "/" + e.name;
    std::string_view name = e.name;
    // A journal being written: "<journal>.<pid>.new".
    auto mark = name.find(std::string(JOURNAL_SUFFIX) + ".");
    // For "t.journal.4321.new" the pid is "4321". The leftover is removed only when it is this
    // process's own or its writer is not running. A name whose pid does not parse is skipped and
    // kept.
    if (mark != std::string_view::npos && name.ends_with(NEW_SUFFIX)) {
      std::string_view pid = name.substr(mark + JOURNAL_SUFFIX.size() + 1);
      pid.remove_suffix(NEW_SUFFIX.size());
      std::uint64_t n = 0;
      if (parse_number(pid, 10, &n) && n <= 0x7FFFFFFF &&
          (static_cast<int>(n) == platform::process_number() ||
           !platform::process_running(static_cast<int>(n))))
        (void)platform::remove_file(path);
      continue;
    }
    // A bare ".journal" is skipped, as its tail path would be empty.
    if (!name.ends_with(JOURNAL_SUFFIX) || name.size() == JOURNAL_SUFFIX.size()) continue;
    FinishReport r;
    Finish f = finish_write_back(path, lock_wait_ms, &r);
    // GONE and IN_PROGRESS need no report.
    if (f == Finish::DONE || f == Finish::STUCK || f == Finish::FAILED) out.push_back(r);
  }
  return out;
}

}  // namespace vek
