// The folder store: the one way everything outside folder/ reads and writes
// a folder.  A store knows how messages are kept on disk (one mailbox file
// today, a directory of message files tomorrow); the rest of the program
// sees the index (`FolderState`, `MessageHeader`) and this interface only,
// never a file handle of a folder or where in it a message lies.
//
// Which store a folder has is decided here from its name (`make_store`):
// the index records a `MessageLocator` per message that only the store
// reads.  Reading, copying out, writing back and appending all go through
// the store, under the folder's locks.
//
// The calls, in the order a run makes them:
//   open_folder / scan_folder_store  - the folder read into the index (or
//                                      new mail added to it)
//   message_reader                   - a message's text, line by line
//   copy_out                         - a message written to an OutBuffer
//                                      with the copy rules (copy_message.h)
//   change_stamp                     - new mail since the last read?
//   write_back                       - leaving: keep / store / delete
//   append_copies, append_new        - messages added to a folder by name
//   close                            - the folder's files let go
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "folder/copy_message.h"
#include "folder/folder_state.h"
#include "folder/leave.h"
#include "folder/read_headers.h"

namespace vek {

// --- reading one message ---------------------------------------------------

// Pieces a line of `length` characters (line end and trailing CRs not
// counted) takes in the scan's count of a message's lines.
inline std::int32_t line_pieces(std::size_t length) {
  constexpr std::size_t PIECE = 511;
  return length <= PIECE ? 1 : static_cast<std::int32_t>((length + PIECE - 1) / PIECE);
}

// A reader's buffer for whole-message work (search, pickout).
constexpr std::size_t READ_BUFFER = 1 << 20;

// A message's text as the scan counted it: the separator line (if the store
// has one) first, then its header block and body.  Lines are handed out
// whole, their LF and any CRs before it included; the views stay valid
// until the next call.
class MessageReader {
 public:
  enum Result {
    GOT,          // a line or a block was handed out
    END,          // the message is used up
    END_OF_FILE,  // the store's text ended before the message did
    READ_FAILED,  // a read failed; error() is the errno
  };
  virtual ~MessageReader() = default;
  // Starts on message `h` of the folder this reader was made for.
  virtual void start(const MessageHeader& h) = 0;
  // The next whole line.
  virtual Result next_line(std::string_view* line) = 0;
  // The next run of whole lines the reader's buffer holds (at least one).
  virtual Result next_block(std::string_view* block) = 0;
  virtual int error() const = 0;
  // Where the last line handed out (or the failed read) is, as a number for
  // messages only ("read failed at ...").
  virtual std::int64_t position_of_last() const = 0;
};

// Calls `line(text)` for each line of message `h`, the text without its
// line end (one CR before the LF dropped).  0, or -1 with *err when the
// message cannot be read (also when no folder is open).
[[nodiscard]] int each_message_line(const FolderState& f, const MessageHeader& h,
                                    const std::function<void(std::string_view)>& line,
                                    std::string* err);
// The same, stopping when `line` returns false.
[[nodiscard]] int each_message_line_until(const FolderState& f, const MessageHeader& h,
                                          const std::function<bool(std::string_view)>& line,
                                          std::string* err);

// --- the store -------------------------------------------------------------

// How opening a folder went.
enum class OpenStatus {
  OPENED,      // ready for scan
  MISSING,     // no such file: an empty folder (nothing to read)
  NOT_FOLDER,  // a directory or device that no store reads
  FAILED,      // cannot be opened; `error` is the errno
};

// How a scan went; every status but OK and FORMAT_ERROR leaves the index as
// it was.  The screen turns these into its messages and exits.
enum class ScanStatus {
  OK,
  FORMAT_ERROR,       // not in folder format: the index is empty
  LOCK_BUSY,          // the incoming mailbox's lock is taken (`why`)
  COPY_TAKEN,         // the incoming mailbox's copy exists: another reader has it
  COPY_OPEN_FAILED,   // the copy cannot be made (`error`)
  COPY_GONE,          // the copy we made is gone (`why`); new mail left in the mailbox
  SEEK_FAILED,        // the old end of the folder cannot be reached (`error`)
  COPY_WRITE_FAILED,  // a write to the copy failed (`error`, `failed_line`, `failed_position`)
  FOLDER_CLOSE_FAILED,
  COPY_CLOSE_FAILED,
  COPY_REREAD_FAILED,  // the copy cannot be opened again for reading
};

struct ScanSetup {
  ReaderSetup reader;  // what the format reader needs (progress callback included)
  // Called once the incoming mailbox's copy is made (the caller marks it as
  // its own and removes it on a fatal signal).
  std::function<void()> on_copy_made;
  // Called when the reading starts (after the locks), and with the count
  // when it ended in a readable folder.
  std::function<void()> on_start;
  std::function<void(int count)> on_scanned;
};

struct ScanReport {
  ScanStatus status = ScanStatus::OK;
  int count = 0;  // messages in the index
  int error = 0;  // errno of a failure
  std::string why;
  std::string forwarded_to;  // a "Forward to" line's rest
  bool forwarded = false;
  std::string failed_line;  // COPY_WRITE_FAILED: the line and its position
  std::int64_t failed_position = 0;
  std::int64_t seek_position = 0;  // SEEK_FAILED: where
};

// New messages handed to `append_new`: gathered first into a private
// scratch file (any size, no memory), as lines or as bytes a writer puts
// there, so a message cut off half-way never reaches the folder.
class NewMessage {
 public:
  NewMessage() = default;
  NewMessage(const NewMessage&) = delete;
  NewMessage& operator=(const NewMessage&) = delete;
  ~NewMessage();
  // Makes the scratch file beside `folder` (same file system), else in
  // TMPDIR or /tmp.  0, or -1 with *err.
  [[nodiscard]] int start(std::string_view folder, std::string* err);
  // One line without its end.  0, or -1 with *err.
  [[nodiscard]] int add_line(std::string_view line, std::string* err);
  // The scratch file for a writer that puts whole text (lines ending LF).
  std::FILE* file() { return file_; }
  // The Return-Path: and From: lines of the header block given by add_line.
  const std::vector<std::string>& head() const { return head_; }

 private:
  friend class MboxStore;
  std::FILE* file_ = nullptr;
  std::vector<std::string> head_;
  bool in_head_ = true;
};

struct NewMessageSetup {
  std::string sender;        // for a From_ line; "" takes the message's (envelope_sender)
  std::int64_t now = 0;      // for a From_ line
  bool blank_after = false;  // an empty line after the message (delivered mail)
  int lock_wait_ms = platform::MAILBOX_LOCK_WAIT_MS;
  // A Maildir's: the unique name its file is to have, chosen beforehand so
  // that a crash can be settled later by looking for it; "" takes a fresh one.
  std::string maildir_name;
};

// What a look at a mailbox without opening it finds (the -z check).
enum class MailProbe {
  HAS_MAIL,
  NO_MAIL,     // missing or empty
  UNREADABLE,  // no permission
  FORWARDED,   // its first line is "Forward to ADDRESS"
};

// One folder's way of keeping messages.  Made by `make_store` for a folder
// name; FolderState::store holds the open folder's.
class FolderStore {
 public:
  virtual ~FolderStore() = default;

  // Whether the name is one this store can keep a folder under (it may not
  // exist yet): false for a directory or device the store cannot read.
  virtual bool is_folder() const = 0;

  // --- opening and reading the index
  // Gets the folder ready for scan_folder_store (new mail of the open
  // folder with `adding`).  *error is the errno of FAILED.
  virtual OpenStatus open(FolderState& f, bool adding, int* error) = 0;
  // Reads the folder (or, `adding`, what came after the last read) into
  // the index, takes the incoming mailbox's locks for it, sets
  // f.message_count and f.mailbox_size; does not sort.
  virtual void scan(FolderState& f, bool adding, const ScanSetup& setup, ScanReport* report) = 0;
  // After a scan that was not OK with `adding`: the folder's text reads as
  // it did before it.
  virtual void scan_abandoned(FolderState& f) = 0;
  // Lets the folder's files go (the index stays).
  virtual void close() = 0;
  // Whether message text can be read.
  virtual bool readable() const = 0;

  // --- reading messages
  virtual std::unique_ptr<MessageReader> reader(std::size_t buffer) const = 0;
  // A number that places message `h` for the debug screens only.
  virtual std::int64_t display_position(const MessageHeader& h) const = 0;
  // Writes message `h` (as copy_message writes it) to `out`.  0, or -1
  // with *err.
  [[nodiscard]] virtual int copy_out(const FolderState& f, const MessageHeader& h,
                                     std::uint16_t status, const CopyOptions& opt,
                                     const TargetStyle& style, OutBuffer& out,
                                     std::string* err) const = 0;

  // --- changes behind our back
  // Whether the folder holds mail, without opening it as a folder;
  // *forwarded_to gets the address of FORWARDED.
  virtual MailProbe probe(std::string* forwarded_to) const = 0;
  // A number that differs from f.mailbox_size when mail came or went since
  // the last read: for a mailbox file its size (a missing incoming mailbox
  // is empty: 0; unreadable: -1).
  virtual std::int64_t change_stamp(const FolderState& f) const = 0;

  // --- writing
  // Leaving the folder (leave.h describes the order and the outcomes).
  [[nodiscard]] virtual WriteBack write_back(FolderState& f, const WriteBackSetup& setup,
                                             WriteBackReport* report, std::string* err) = 0;
  // Appends copies of messages of `from` to this store's folder
  // (`append_messages` in leave.h tells the rules and results).
  [[nodiscard]] virtual int append_copies(const FolderState& from,
                                          const std::vector<int>& positions,
                                          const AppendSetup& setup, bool* appended,
                                          std::string* err) = 0;
  // Appends one new message under the folder's locks; all or nothing.
  // 0, or -1 with *err.
  [[nodiscard]] virtual int append_new(NewMessage& m, const NewMessageSetup& setup,
                                       std::string* err) = 0;
};

// The store that keeps the folder named `path` (package form).  Never null:
// a name that is no folder gets the mailbox store, whose open says so.
std::unique_ptr<FolderStore> make_store(std::string_view path);

// --- the calls the program makes -----------------------------------------

// Reads the ordinary folder `path` into a fresh `f` through its store,
// with no screen (helper programs, tests).  *opened says how the open went;
// the scan's status comes back (OK too for a folder that did not open, whose
// index is then empty).
ScanStatus load_folder(FolderState& f, std::string_view path, const ReaderSetup& setup,
                       OpenStatus* opened);

// The reader of the open folder's messages, or null when none is open.
std::unique_ptr<MessageReader> message_reader(const FolderState& f, std::size_t buffer);
// Whether `path` names a folder (or nothing yet) rather than a directory or
// device no store reads.
bool names_a_folder(std::string_view path);
// Whether the open folder's messages can be read.
bool folder_readable(const FolderState& f);
// The debug screens' number for message `h`.
std::int64_t display_position(const FolderState& f, const MessageHeader& h);
// The open folder's change stamp (see FolderStore::change_stamp); -1 without one.
std::int64_t change_stamp(const FolderState& f);
// Writes message `h` of `f` as copy_message writes it (the one writer of
// saving, copying, storing and writing back).  0, or -1 with *err.
[[nodiscard]] int copy_out(const FolderState& f, const MessageHeader& h, std::uint16_t status,
                           const CopyOptions& opt, const TargetStyle& style, OutBuffer& out,
                           std::string* err);
// Appends one new message to the folder `path` (created 0600 when
// missing) through its store.  0, or -1 with *err.
[[nodiscard]] int append_new_message(std::string_view path, NewMessage& m,
                                     const NewMessageSetup& setup, std::string* err);

// The envelope sender of a message from its header lines: Return-Path,
// else the From: address, as one word; "MAILER-DAEMON" when neither.
std::string envelope_sender(const std::vector<std::string>& lines);

}  // namespace vek
