// The journal of a write-back's in-place copy, and finishing a copy that
// was interrupted.
//
// Leaving a folder overwrites its tail in place from a temporary file (the
// tail file, `leave.h`).  A kill during that copy leaves the folder cut, with
// the whole tail only in the tail file.  So before the copy starts, a small
// journal is written beside the tail file (same name + ".journal"): made
// under another name with O_EXCL, synced, then renamed into place and the
// directory synced, so a journal is never seen half written.  It is removed
// once the folder is cut to its new length and synced; the tail file after
// it.  A journal found later means the copy may be unfinished: the copy is
// done again from the tail file (it is idempotent) under the folder's locks,
// but only while the folder is the same file and holds nothing that neither
// the old folder nor the tail put there.
//
// The journal is text, one "key value" line each, the first line fixed:
//   vek write-back journal 1
//   pid 1234              the process that wrote it
//   locks mailbox         "mailbox" (dot-lock and fcntl lock) or "folder" (fcntl)
//   device 2049           the folder's device and inode
//   inode 131074
//   start 5120            where the copy starts in the folder
//   old-size 9000         the folder's length before the copy
//   length 4000           the tail file's length
//   crc32 1c291ca3        CRC-32 (as zlib's) of the tail file, hexadecimal
//   folder /home/u/mbox   the folder's path, '%' and control bytes as %XX
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fdfile.h"

namespace vek {

constexpr std::string_view JOURNAL_SUFFIX = ".journal";

struct WriteBackJournal {
  int pid = 0;                 // the writer's process id
  bool mailbox_locks = false;  // true: the incoming mailbox's two locks; false: fcntl lock
  platform::FileId id;         // the folder's device and inode
  std::int64_t start = 0;      // folder offset where the copy starts (bytes)
  std::int64_t old_size = 0;   // folder length before the copy (bytes)
  std::int64_t length = 0;     // tail file length (bytes)
  std::uint32_t crc = 0;       // CRC-32 of the tail file
  std::string folder;          // the folder's path, package form
};

// The journal that belongs to a tail file.
std::string journal_path_for(std::string_view tail_path);

// CRC-32 (the polynomial and bit order of zlib's crc32), continued from `crc`.
std::uint32_t crc32_update(std::uint32_t crc, const char* data, std::size_t size);
// The CRC-32 of bytes [0, length) of `fd`.  0, or -1 with errno set (EIO
// when the file is shorter).
[[nodiscard]] int checksum_file(int fd, std::int64_t length, std::uint32_t* crc);

// Fills in the writer, the folder's identity and length, and the tail
// file's checksum, then writes the journal `path` and syncs it and its
// directory.  0, or -1 with *err set (nothing left behind).
[[nodiscard]] int write_journal(std::string_view path, int folder_fd, int tail_fd,
                                WriteBackJournal* j, std::string* err);
// Reads a journal.  0, or -1 with *err set.
[[nodiscard]] int read_journal(std::string_view path, WriteBackJournal* j, std::string* err);
// Removes a journal and syncs its directory.  0 or -1.
int remove_journal(std::string_view path);

// The copy itself: the tail file over the folder at j.start, the folder cut
// to j.start + j.length and synced.  0, or -1 with errno set.
[[nodiscard]] int copy_tail(int tail_fd, const WriteBackJournal& j, int folder_fd);

// How finishing one journal went.
enum class Finish {
  DONE,         // the folder is whole: copy finished, journal and tail file removed
  GONE,         // nothing to do (finished meanwhile, or the tail file was removed by hand)
  IN_PROGRESS,  // its writer is still running
  STUCK,        // cannot be completed (folder gone, replaced or changed, tail file
                // not as written): tail file and journal stay
  FAILED,       // the copy could not be done now (a lock, a write): tried again next time
};

struct FinishReport {
  Finish status = Finish::GONE;
  std::string journal;  // the journal's path
  std::string folder;   // the folder's path ("" when the journal cannot be read)
  std::string tail;     // the tail file's path
  std::string why;      // for STUCK and FAILED
};

// Finishes the write-back of one journal.
[[nodiscard]] Finish finish_write_back(std::string_view journal_path, int lock_wait_ms,
                                       FinishReport* report);
// Finishes every journal in the directory `dir`; a report for each journal
// that was DONE, STUCK or FAILED.  Leftovers of a journal being written by
// a process that is gone are removed.
std::vector<FinishReport> finish_write_backs(std::string_view dir, int lock_wait_ms);

}  // namespace vek
