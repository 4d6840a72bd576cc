// The Maildir folder format: a directory holding tmp/, new/ and cur/, one
// file per message, no separator lines and no locks.
//
// A message arrives by being written whole under a fresh name in tmp/ (made
// exclusively, forced to disk), then linked into new/ (or into cur/ with its
// flags when it is a copy of a message already read), its tmp/ name
// removed and the directory forced to disk; so a reader never sees half a
// message and a crash leaves at worst a stray file in tmp/, which nobody
// reads.  A name is "SECONDS.M<usec>P<pid>Q<count>R<random>.HOST"; a name
// that is taken is never overwritten: another fresh one is tried.
//
// Files in new/ are new mail.  Every later change of state is a rename into
// cur/ with the info ":2," and the flags in ASCII order (D draft, F
// flagged, P passed, R replied, S seen, T trashed; other letters are kept
// as they were found), or the removal of the file.  A message file is never
// written again once it has arrived.
//
// Another reader may rename or remove files at any moment: an entry whose
// file is gone is looked up again by its unique part (the name before
// ':'), and when it is nowhere it is skipped, never an error that ends a
// run.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "folder/folder_state.h"

namespace vek {

constexpr std::string_view MAILDIR_TMP = "tmp";
constexpr std::string_view MAILDIR_NEW = "new";
constexpr std::string_view MAILDIR_CUR = "cur";

constexpr char FLAG_DRAFT = 'D';
constexpr char FLAG_FLAGGED = 'F';
constexpr char FLAG_PASSED = 'P';
constexpr char FLAG_REPLIED = 'R';
constexpr char FLAG_SEEN = 'S';
constexpr char FLAG_TRASHED = 'T';

// --- the directory --------------------------------------------------------

// Whether `path` (package form) is a Maildir: a directory holding the
// directories cur, new and tmp.
bool is_maildir(std::string_view path);
// Whether a folder name asks for a Maildir when the folder does not exist
// yet: it ends in a slash (either kind).
bool names_maildir(std::string_view name);
// `name` without the slashes that end it.
std::string_view without_end_slash(std::string_view name);
// Makes `path` a Maildir: the directory when missing, then tmp, new and
// cur, each mode 0700.  0, or -1 with *err set.
[[nodiscard]] int make_maildir(std::string_view path, std::string* err);

// --- names and flags -------------------------------------------------------

// The unique part of a message file name: all before the info's ':'.
std::string_view unique_part(std::string_view name);
// The flag letters of a name's ":2," info; empty when it has none.
std::string_view name_flags(std::string_view name);
// `flags` in ASCII order, each letter once.
std::string sorted_flags(std::string_view flags);
// `flags` with `letter` set or cleared (in ASCII order).
std::string with_flag(std::string_view flags, char letter, bool on);
// The name with the info ":2,FLAGS" (flags sorted) after its unique part.
std::string name_with_flags(std::string_view name, std::string_view flags);
// The delivery second a name begins with; -1 when it begins otherwise.
std::int64_t name_time(std::string_view name);
// A host name as a name part: '/' becomes "\057" and ':' "\072".
std::string name_host(std::string_view host);
// "SECONDS.M<usec>P<pid>Q<count>R<random>.HOST" from its parts (`usec`
// since the epoch; `host` as name_host gives it).
std::string unique_name(std::int64_t usec, int pid, unsigned count, std::uint64_t random,
                        std::string_view host);
// A fresh unique name for a message of this process, now.
std::string fresh_unique_name();

// --- flags and the index's status bits -----------------------------------

// The status bits of a message found in new/ (`in_new`) or with `flags` in
// cur/: new/ is new and unread, cur/ without S unread, S read, T marked
// deleted, F urgent (the index's mark for what wants attention).
std::uint16_t status_from_flags(bool in_new, std::string_view flags);
// The flags a kept message goes back with: S from its read state, T from
// its delete mark; every other flag as it was.
std::string flags_from_status(std::string_view old_flags, std::uint16_t status);

// --- the files -----------------------------------------------------------

// One message file.
struct MaildirEntry {
  std::string name;     // file name inside new/ or cur/
  bool in_new = false;  // in new/ (else cur/)
};

// The files of new/ and cur/ (never tmp/), in order of delivery: by the
// second a name begins with, then by name; names beginning with '.' are
// not messages.  0, or -1 with *err set when a directory cannot be read.
[[nodiscard]] int list_maildir(std::string_view dir, std::vector<MaildirEntry>* out,
                               std::string* err);
// The host path of an entry's file in the Maildir `host_dir`.
std::string entry_path(std::string_view host_dir, const MaildirEntry& e);

// Whether new/ or cur/ of the Maildir `dir` (package form) holds a file
// whose unique part is `unique`.
bool maildir_holds(std::string_view dir, std::string_view unique);

// Opens an entry's file for reading.  When it is gone (another reader
// moved it) it is looked up by its unique part in new/ and cur/ and *e is
// updated.  The stream, or null with errno ENOENT when it is nowhere.
std::FILE* open_entry(std::string_view host_dir, MaildirEntry* e);

// How a change of an entry went.
enum class EntryChange {
  DONE,    // renamed, removed, or already as asked
  GONE,    // the file is nowhere: another reader removed it
  FAILED,  // see err
};
// Moves the entry into cur/ with the flags `status` gives
// (flags_from_status over the flags its file has at that moment, so a flag
// another reader set meanwhile stays); a rename, and a name taken there is
// never replaced.  *e follows the file.
[[nodiscard]] EntryChange set_entry_flags(std::string_view host_dir, MaildirEntry* e,
                                          std::uint16_t status, std::string* err);
// Removes the entry's file.
[[nodiscard]] EntryChange remove_entry(std::string_view host_dir, MaildirEntry* e,
                                       std::string* err);

// --- delivery ------------------------------------------------------------

// One message on its way into a Maildir.  start() makes the file in tmp/,
// write() adds bytes (buffered), finish() puts it in place; a delivery
// dropped unfinished removes its tmp/ file.
class MaildirDelivery {
 public:
  MaildirDelivery() = default;
  MaildirDelivery(const MaildirDelivery&) = delete;
  MaildirDelivery& operator=(const MaildirDelivery&) = delete;
  ~MaildirDelivery();

  // Makes a fresh file in tmp/ of the Maildir `dir` (package form), named
  // `name` when given (a name chosen beforehand) and free, else afresh.
  [[nodiscard]] int start(std::string_view dir, std::string* err, std::string_view name = {});
  [[nodiscard]] int write(std::string_view bytes, std::string* err);
  // Forces the file to disk and gives it its place: new/ when `to_cur` is
  // false, else cur/ with `flags`; then forces the directory.  0, or -1
  // with *err set (the tmp/ file is then gone too).
  [[nodiscard]] int finish(bool to_cur, std::string_view flags, std::string* err);
  // Removes an unfinished file.
  void abandon();
  // The file name it has in new/ or cur/ once finished.
  const std::string& name() const { return name_; }
  // The tmp/ file's descriptor, for a writer of its own (after start,
  // before finish; write() buffers apart from it).
  int fd() const { return fd_; }

 private:
  int flush(std::string* err);
  std::string host_dir_;  // the Maildir, host form
  std::string tmp_path_;  // its file in tmp/; empty when none
  std::string name_;
  std::string buf_;
  int fd_ = -1;
};

// A whole message (its bytes as given) delivered into `dir`.  *name, when
// given, receives its file name.  0, or -1 with *err set.
[[nodiscard]] int deliver_message(std::string_view dir, std::string_view bytes, bool to_cur,
                                  std::string_view flags, std::string* name, std::string* err);

}  // namespace vek
