/*
 * Implements the Maildir format declared in maildir.h: checking and making the directory, taking
 * file names apart and building them, mapping flag letters to and from the index's status bits,
 * listing message files in delivery order, and renaming or removing entries that another reader
 * may have moved. When a file is missing, lookups fall back to find_again, which searches new/ and
 * cur/ for the same unique part. Delivery goes through MaildirDelivery in a fixed order: start()
 * creates the tmp/ file, write() buffers bytes, finish() flushes, syncs and links the file into
 * place. abandon() or the destructor removes an unfinished file. The only state shared across
 * calls is the per-process counter behind fresh names.
 */
#include "folder/maildir.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "env/errno.h"
#include "platform/dir_ops.h"
#include "platform/fdfile.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace vek {
namespace {

// The info marker: name_flags reads the flags after it, and name_with_flags writes it before them.
constexpr std::string_view INFO_PREFIX = ":2,";
constexpr int DIR_MODE = 0700;
constexpr int FILE_MODE = 0600;
// Bounds the retries on EEXIST in both start() and finish().
constexpr int NAME_TRIES = 100;  // fresh names tried before giving up
// write() flushes once the buffer reaches 64 KiB; finish() flushes whatever is left.
constexpr std::size_t WRITE_BUFFER = 1 << 16;

// Adds a slash only when one is missing: "m" and "m/" both give "m/cur".
std::string sub_dir(std::string_view host_dir, std::string_view sub) {
  std::string p(host_dir);
  if (p.empty() || p.back() != '/') p += '/';
  p += sub;
  return p;
}

// End slashes are dropped before conversion; an empty result becomes "." (the current directory).
std::string host_dir_of(std::string_view dir) {
  std::string h = platform::host_path(without_end_slash(dir));
  return h.empty() ? std::string(".") : h;
}

// The per-run part of fresh names: the count of names made so far.
unsigned next_count() {
  // Counts up across the whole run, so two names made in the same microsecond still differ in
  // their Q part.
  static unsigned count = 0;
  return count++;
}

// Looks for a file with the unique part of e->name in new/ and cur/; true
// (and *e updated) when one is there.
bool find_again(std::string_view host_dir, MaildirEntry* e) {
  // Searches cur/ first, then new/. An unreadable directory is skipped rather than treated as an
  // error.
  const std::string_view want = unique_part(e->name);
  for (bool in_new : {false, true}) {
    std::vector<std::string> names;
    if (platform::list_names(sub_dir(host_dir, in_new ? MAILDIR_NEW : MAILDIR_CUR), &names) != 0)
      continue;
    for (std::string& n : names) {
      if (unique_part(n) == want) {
        // *e now names the file where it is now, so the caller can retry on it.
        e->name = std::move(n);
        e->in_new = in_new;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// --- the directory ----------------------------------------------------------

std::string_view without_end_slash(std::string_view name) {
  while (name.size() > 1 && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
  // The loop keeps at least one character: "/" stays "/", while "box//" becomes "box".
  return name;
}

bool names_maildir(std::string_view name) {
  // A lone "/" does not count as a request for a Maildir.
  return name.size() > 1 && (name.back() == '/' || name.back() == '\\');
}

bool is_maildir(std::string_view path) {
  if (path.empty()) return false;
  const std::string host = host_dir_of(path);
  return platform::host_is_directory(sub_dir(host, MAILDIR_CUR)) &&
         platform::host_is_directory(sub_dir(host, MAILDIR_NEW)) &&
         platform::host_is_directory(sub_dir(host, MAILDIR_TMP));
}

int make_maildir(std::string_view path, std::string* err) {
  const std::string host = host_dir_of(path);
  // The Maildir itself comes first so that its subdirectories have a parent. An existing directory
  // is accepted, so making an existing Maildir succeeds, but a plain file of any of these names
  // fails.
  for (const std::string& d :
       {host, sub_dir(host, MAILDIR_TMP), sub_dir(host, MAILDIR_NEW), sub_dir(host, MAILDIR_CUR)}) {
    if (platform::host_make_directory(d, DIR_MODE) != 0 &&
        !(errno == EEXIST && platform::host_is_directory(d))) {
      *err = d + ": " + error_text(errno);
      return -1;
    }
  }
  // Syncs the Maildir so the names of the new subdirectories reach the disk.
  if (platform::sync_directory(host) != 0) {
    *err = host + ": " + error_text(errno);
    return -1;
  }
  return 0;
}

// --- names and flags --------------------------------------------------------

std::string_view unique_part(std::string_view name) {
  // A name without ':' is its own unique part: "42.X:2,S" gives "42.X" and "42.X" gives "42.X".
  return name.substr(0, name.find(':'));
}

std::string_view name_flags(std::string_view name) {
  // A name with ':' but no ":2," has no flags.
  std::size_t at = name.find(INFO_PREFIX);
  return at == std::string_view::npos ? std::string_view() : name.substr(at + INFO_PREFIX.size());
}

std::string sorted_flags(std::string_view flags) {
  // A table indexed by character sorts and deduplicates in one pass: "SFS" gives "FS". Spaces,
  // control characters and bytes of 127 or above are dropped.
  bool has[128] = {};
  for (char c : flags) {
    // Only printable letters can be flags; a separator would change the name.
    if (c > ' ' && c < 127 && c != '/' && c != ':' && c != ',') has[static_cast<int>(c)] = true;
  }
  std::string out;
  for (int c = 0; c < 128; ++c)
    if (has[c]) out += static_cast<char>(c);
  return out;
}

std::string with_flag(std::string_view flags, char letter, bool on) {
  std::string f(flags);
  // Every copy of the letter is removed before it is added back once, so with_flag("FS", 'T',
  // true) gives "FST".
  f.erase(std::remove(f.begin(), f.end(), letter), f.end());
  if (on) f += letter;
  return sorted_flags(f);
}

std::string name_with_flags(std::string_view name, std::string_view flags) {
  // Any existing info is replaced, not appended to.
  std::string out(unique_part(name));
  out += INFO_PREFIX;
  out += sorted_flags(flags);
  return out;
}

std::int64_t name_time(std::string_view name) {
  std::int64_t t = 0;
  std::size_t i = 0;
  // Reads at most 18 digits, so the value fits in int64. The digits must be followed by '.':
  // "42.M1" gives 42, while "abc" and "12345" both give -1.
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && i < 18; ++i)
    t = t * 10 + (name[i] - '0');
  if (i == 0 || i >= name.size() || name[i] != '.') return -1;
  return t;
}

std::string name_host(std::string_view host) {
  std::string out;
  for (char c : host) {
    if (c == '/')
      out += "\\057";
    else if (c == ':')
      out += "\\072";
    else
      out += c;
  }
  // An empty host name becomes "localhost", so a name never ends in ".".
  return out.empty() ? std::string("localhost") : out;
}

std::string unique_name(std::int64_t usec, int pid, unsigned count, std::uint64_t random,
                        std::string_view host) {
  char buf[128];
  // The seconds and microseconds come from splitting usec; the microseconds are padded to 6 digits
  // and the random part to 16 hex digits, and the host follows the final '.'.
  std::snprintf(buf, sizeof buf, "%" PRId64 ".M%06" PRId64 "P%dQ%uR%016" PRIx64 ".", usec / 1000000,
                usec % 1000000, pid, count, random);
  return buf + std::string(host);
}

std::string fresh_unique_name() {
  return unique_name(platform::now_microseconds(), platform::process_number(), next_count(),
                     platform::random_bits(), name_host(platform::host_name()));
}

// --- flags and the index's status bits --------------------------------------

std::uint16_t status_from_flags(bool in_new, std::string_view flags) {
  std::uint16_t st = VISIBLE;
  // A file in new/ is new and unread whatever flags it has; T and F are still honoured below.
  if (in_new)
    st |= NEW | NOT_READ;
  else if (flags.find(FLAG_SEEN) == std::string_view::npos)
    st |= NOT_READ;
  if (flags.find(FLAG_TRASHED) != std::string_view::npos) st |= DELETED;
  if (flags.find(FLAG_FLAGGED) != std::string_view::npos) st |= URGENT;
  return st;
}

std::string flags_from_status(std::string_view old_flags, std::uint16_t status) {
  // Only S and T follow the status; F and every other letter stay as they were found.
  std::string f = with_flag(old_flags, FLAG_SEEN, !(status & NOT_READ));
  return with_flag(f, FLAG_TRASHED, (status & DELETED) != 0);
}

// --- the files --------------------------------------------------------------

int list_maildir(std::string_view dir, std::vector<MaildirEntry>* out, std::string* err) {
  const std::string host = host_dir_of(dir);
  out->clear();
  struct Keyed {
    std::int64_t time;
    MaildirEntry e;
  };
  std::vector<Keyed> all;
  for (bool in_new : {true, false}) {
    const std::string d = sub_dir(host, in_new ? MAILDIR_NEW : MAILDIR_CUR);
    std::vector<std::string> names;
    // Unlike find_again, an unreadable new/ or cur/ fails the whole listing.
    if (platform::list_names(d, &names) != 0) {
      *err = d + ": " + error_text(errno);
      return -1;
    }
    for (std::string& n : names) {
      std::int64_t t = name_time(n);
      all.push_back({t, MaildirEntry{std::move(n), in_new}});
    }
  }
  // Sorts by number before name: "9.A" precedes "10.B" although "10.B" is smaller as a string.
  // Names without a time get -1 and sort first.
  std::sort(all.begin(), all.end(), [](const Keyed& a, const Keyed& b) {
    if (a.time != b.time) return a.time < b.time;
    return a.e.name < b.e.name;
  });
  out->reserve(all.size());
  for (Keyed& k : all) out->push_back(std::move(k.e));
  return 0;
}

std::string entry_path(std::string_view host_dir, const MaildirEntry& e) {
  std::string p = sub_dir(host_dir, e.in_new ? MAILDIR_NEW : MAILDIR_CUR);
  p += '/';
  p += e.name;
  return p;
}

bool maildir_holds(std::string_view dir, std::string_view unique) {
  // find_again replaces both fields when it finds the file.
  MaildirEntry e{std::string(unique), false};
  return find_again(host_dir_of(dir), &e);
}

std::FILE* open_entry(std::string_view host_dir, MaildirEntry* e) {
  int fd = platform::host_open_read(entry_path(host_dir, *e));
  // Only ENOENT triggers a search; other open errors return null with errno as the open left it.
  if (fd < 0 && errno == ENOENT) {
    if (!find_again(host_dir, e)) {
      errno = ENOENT;
      return nullptr;
    }
    fd = platform::host_open_read(entry_path(host_dir, *e));
  }
  if (fd < 0) return nullptr;
  std::FILE* f = platform::open_descriptor(fd, "rb");
  // The descriptor is closed when no stream can wrap it.
  if (!f) (void)platform::close_descriptor(fd);
  return f;
}

EntryChange set_entry_flags(std::string_view host_dir, MaildirEntry* e, std::uint16_t status,
                            std::string* err) {
  for (int tries = 0; tries < 2; ++tries) {
    // Flags are recomputed from the current name on each try, so flags that another reader set on
    // the moved file are kept.
    MaildirEntry to{name_with_flags(e->name, flags_from_status(name_flags(e->name), status)),
                    false};
    // A file already in cur/ with the wanted name needs nothing, but a file in new/ is always
    // moved.
    if (!e->in_new && to.name == e->name) return EntryChange::DONE;
    const std::string from_path = entry_path(host_dir, *e);
    const std::string to_path = entry_path(host_dir, to);
    if (platform::rename_no_replace(from_path, to_path) == 0) {
      *e = std::move(to);
      return EntryChange::DONE;
    }
    if (errno == EEXIST) {
      // Two files of one unique part: neither is touched, nothing is lost.
      *err = to_path + ": " + error_text(EEXIST);
      return EntryChange::FAILED;
    }
    if (errno != ENOENT) {
      *err = from_path + ": " + error_text(errno);
      return EntryChange::FAILED;
    }
    // On ENOENT the file is looked up again and the rename tried once more; if it is missing
    // again, the result is GONE.
    if (!find_again(host_dir, e)) return EntryChange::GONE;
  }
  return EntryChange::GONE;
}

EntryChange remove_entry(std::string_view host_dir, MaildirEntry* e, std::string* err) {
  for (int tries = 0; tries < 2; ++tries) {
    const std::string path = entry_path(host_dir, *e);
    if (platform::host_remove(path) == 0) return EntryChange::DONE;
    if (errno != ENOENT) {
      *err = path + ": " + error_text(errno);
      return EntryChange::FAILED;
    }
    // Mirrors set_entry_flags: one re-find after ENOENT, then GONE.
    if (!find_again(host_dir, e)) return EntryChange::GONE;
  }
  return EntryChange::GONE;
}

// --- delivery ---------------------------------------------------------------

MaildirDelivery::~MaildirDelivery() {
  // After a successful finish() tmp_path_ is empty, so nothing placed is removed.
  abandon();
}

void MaildirDelivery::abandon() {
  if (fd_ >= 0) (void)platform::close_descriptor(fd_);
  fd_ = -1;
  if (!tmp_path_.empty()) (void)platform::host_remove(tmp_path_);
  tmp_path_.clear();
  buf_.clear();
}

int MaildirDelivery::start(std::string_view dir, std::string* err, std::string_view name) {
  // A previous unfinished delivery on this object is dropped first.
  abandon();
  host_dir_ = host_dir_of(dir);
  const std::string tmp = sub_dir(host_dir_, MAILDIR_TMP);
  for (int k = 0; k < NAME_TRIES; ++k) {
    // A given name is used only on the first try, and only when it holds no '/'. A taken name, or
    // any later try, gets a fresh name.
    name_ = k == 0 && !name.empty() && name.find('/') == std::string_view::npos
                ? std::string(name)
                : fresh_unique_name();
    tmp_path_ = tmp + "/" + name_;
    fd_ = platform::host_create_exclusive(tmp_path_, FILE_MODE);
    if (fd_ >= 0) return 0;
    // Only EEXIST is worth another name; any other error stops the loop.
    if (errno != EEXIST) break;
  }
  *err = tmp_path_ + ": " + error_text(errno);
  // Cleared so abandon() never removes a file this object did not create, such as the one whose
  // name was taken.
  tmp_path_.clear();
  return -1;
}

int MaildirDelivery::flush(std::string* err) {
  if (buf_.empty()) return 0;
  if (platform::write_all_at(fd_, buf_.data(), buf_.size()) != 0) {
    *err = tmp_path_ + ": " + error_text(errno);
    return -1;
  }
  buf_.clear();
  return 0;
}

int MaildirDelivery::write(std::string_view bytes, std::string* err) {
  if (fd_ < 0) {
    *err = error_text(EBADF);
    return -1;
  }
  buf_.append(bytes);
  return buf_.size() >= WRITE_BUFFER ? flush(err) : 0;
}

int MaildirDelivery::finish(bool to_cur, std::string_view flags, std::string* err) {
  if (fd_ < 0) {
    *err = error_text(EBADF);
    return -1;
  }
  int r = flush(err);
  if (r == 0 && platform::sync_descriptor(fd_) != 0) {
    *err = tmp_path_ + ": " + error_text(errno);
    r = -1;
  }
  if (r == 0 && platform::close_descriptor(fd_) != 0) {
    *err = tmp_path_ + ": " + error_text(errno);
    r = -1;
  }
  // The descriptor counts as spent whatever happened, so abandon() only removes the tmp/ file.
  fd_ = -1;
  if (r != 0) {
    abandon();
    return -1;
  }
  // A link never replaces a file: a name taken meanwhile gets a fresh one.
  MaildirEntry target{to_cur ? name_with_flags(name_, flags) : name_, !to_cur};
  for (int k = 0;; ++k) {
    // A link leaves the tmp/ file in place; it is removed once the target exists.
    if (platform::link_file(tmp_path_, entry_path(host_dir_, target)) == 0) break;
    if (errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP) {
      // A file system without hard links: a rename that never replaces.
      if (platform::rename_no_replace(tmp_path_, entry_path(host_dir_, target)) == 0) {
        tmp_path_.clear();
        break;
      }
    }
    if (errno != EEXIST || k + 1 >= NAME_TRIES) {
      *err = entry_path(host_dir_, target) + ": " + error_text(errno);
      abandon();
      return -1;
    }
    // Only the target name changes; the tmp/ file keeps its name.
    name_ = fresh_unique_name();
    target.name = to_cur ? name_with_flags(name_, flags) : name_;
  }
  // name() from now on returns the final name, flags included.
  name_ = target.name;
  if (!tmp_path_.empty()) (void)platform::host_remove(tmp_path_);
  tmp_path_.clear();
  const std::string placed = sub_dir(host_dir_, to_cur ? MAILDIR_CUR : MAILDIR_NEW);
  // A failure here returns -1 even though the file is already in place. The sync of tmp/ below is
  // best effort.
  if (platform::sync_directory(placed) != 0) {
    *err = placed + ": " + error_text(errno);
    return -1;  // the message is in place; only its name may not be on disk yet
  }
  (void)platform::sync_directory(sub_dir(host_dir_, MAILDIR_TMP));
  return 0;
}

int deliver_message(std::string_view dir, std::string_view bytes, bool to_cur,
                    std::string_view flags, std::string* name, std::string* err) {
  MaildirDelivery d;
  // On any failing step, d's destructor removes whatever tmp/ file start() made.
  if (d.start(dir, err) != 0 || d.write(bytes, err) != 0 || d.finish(to_cur, flags, err) != 0)
    return -1;
  if (name) *name = d.name();
  return 0;
}

}  // namespace vek
