// The folder reader and the mailbox folder format.
//
// A folder is a sequence of messages, each opened by a separator line:
//   - a From_ line: "From " and 7 words (From, sender, weekday, month, day,
//     time, year) or 8 (a zone before the year); the sixth word is a time,
//     at least 3 characters with ':' second or third;
//   - a control-A line (two bytes of value 1); such lines come in pairs, the
//     first opens a message and the second closes it.
// Lines end in LF or CR LF.  A control-Z that is the file's last byte is the
// old end-of-text mark; one anywhere else is data.  Lines longer than 511
// characters count as several lines of 511.  The header block runs
// to the first blank line or the first line that neither starts with a blank
// or tab nor holds a ':'; header keywords are matched at the start of the
// line with their exact case.
//
// The scan reads the folder once, from start to end (or from the old end when
// new mail is added); only the index fields stay in memory.  When reading the
// incoming mailbox it also writes the temporary copy, byte for byte in the
// same pass, whose positions the index then holds (the same as the
// mailbox's when both start at the same offset).
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "folder/folder_state.h"
#include "folder/mbox.h"

namespace vek {

struct Names;

// Most characters of one line piece; longer lines are cut into pieces.
constexpr std::size_t PIECE_MAX = 511;

// What the scan needs besides the folder.
struct ReaderSetup {
  bool incoming = false;                   // the incoming mailbox: NEW|NOT_READ, "Forward to"
  std::string login;                       // the user's login name (recipient field)
  std::vector<std::string> own_addresses;  // the user's addresses (ownership test)
  std::tm today{};                         // local time now, for "Expires:"
  std::function<void(int)> on_message;     // called with the count as each message starts
};

// How a scan ended.
struct ScanResult {
  int count = 0;                // messages in the index, or READ_FORMAT_ERROR
  std::int64_t end_offset = 0;  // input position where reading stopped
  bool stopped_at_eof = true;   // false when a control-Z ended the folder
  std::string forwarded_to;     // rest of a "Forward to " line, when there was one
  bool forwarded = false;
  // A failed write to the copy: the error number, the line and its position.
  bool copy_failed = false;
  int copy_errno = 0;
  std::string failed_line;
  std::int64_t failed_position = 0;
};

constexpr int READ_FORMAT_ERROR = -1;

// Scans `in` from `start` (its current position must be `start`).  With
// `adding` the index keeps its first f.message_count entries and grows;
// otherwise it is rebuilt.  When `copy` is given every byte read is also
// written to it from position `copy_start`, and offsets are copy positions.
// Sets f.message_count; does not sort.
int scan_folder(FolderState& f, std::FILE* in, std::int64_t start, bool adding, std::FILE* copy,
                std::int64_t copy_start, const ReaderSetup& setup, ScanResult* result);

// Reads one message that is a file of its own (no separator line: a store
// with a file per message) into *h: the header block from the first line,
// then the body.  `opening` is a From_ line standing for the envelope the
// file lacks (its sender and arrival date); a Return-Path header names the
// sender until a From: header does.  h->lines counts the file's lines (its
// line pieces).  0, or -1 with *err set when reading failed.
[[nodiscard]] int scan_message_file(std::FILE* in, std::string_view opening,
                                    const ReaderSetup& setup, MessageHeader* h, std::string* err);

// --- pieces of the format, for tests and other readers --------------------
// Sender name from a whole "From:" line (without its end); false when empty.
bool extract_sender_name(std::string_view line, std::string* name);
// Applies one "To:" value (or a continuation line) to the recipient field.
void add_recipients(std::string_view value, const ReaderSetup& setup, MessageHeader* h);

}  // namespace vek
