// Leaving a folder, the core: which message is kept, stored in the
// "received" folder or deleted (the questions come through a callback), the
// summary text, and the write-back.
//
// The write-back never leaves mail nowhere.  In order:
//   1. the folder is locked (the incoming mailbox under both mailbox locks,
//      an ordinary folder under its fcntl lock) and its size checked: mail
//      that arrived meanwhile cancels the write (nothing written);
//   2. the kept messages from the first changed one on are written to a
//      private temporary file and forced to disk; the room the folder will
//      need is reserved (a full disk stops here, nothing changed);
//   3. the stored messages are appended to the "received" folder and forced
//      to disk (a failure cuts it back to its old length);
//   4. a journal of the copy is written beside the temporary file
//      (`journal.h`); then, with hang-up and kill requests held, the
//      folder's tail is overwritten in place from the temporary file, cut
//      to its new length and forced to disk (same inode, owner and mode: the
//      mail system holds the incoming mailbox open); messages before the
//      first changed one are not touched;
//   5. the journal goes, then the temporary file.
// A kill during step 4 leaves the journal: the next start finishes the copy
// (`finish_write_backs`).  A failure in step 4 (a full disk, the file-size
// limit) appends the kept messages to the rescue file ("emergncy.mbx"; made
// with mode 0600, never overwritten) and the journal goes; when that fails
// too, the temporary file and the journal are kept, the temporary file is
// named, and the next start tries the copy again.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "folder/folder_state.h"

namespace vek {

// `leave_action` values.
constexpr int LEAVE_UNDECIDED = 0;
constexpr int LEAVE_KEEP = 1;
constexpr int LEAVE_STORE = 2;
constexpr int LEAVE_DELETE = 3;

struct LeaveCounts {
  int keep = 0, store = 0, del = 0;
};
LeaveCounts count_actions(const FolderState& f);
// "[Keeping 3 messages and deleting 1.]" and the other forms; "" when none.
std::string leave_summary(const LeaveCounts& c);

// What decides the questions.
struct LeaveRules {
  bool ask = true;  // ask at all (false: every question takes its default)
  bool alwaysdelete = false;
  bool alwaysstore = false;
  bool alwayskeep = true;
  bool resyncing = false;
};
// The answer to one of the questions.
enum class Answer { YES, NO, CANCEL };
// Asks a yes/no question whose default is `default_key` ('y' or 'n').
using AskFn = std::function<Answer(std::string_view question, int default_key)>;

// Sets every `leave_action`.  Returns -1 when a question was cancelled,
// else 0.
int decide_actions(FolderState& f, const LeaveRules& rules, const AskFn& ask);

// How the write-back went.
enum class WriteBack {
  NEW_MAIL,   // the folder changed size: nothing written
  INTACT,     // a failure before the folder changed; it is as it was (see err)
  REWRITTEN,  // done; f.mailbox_size is the new size
  REMOVED,    // an ordinary folder with nothing kept was removed
  RESCUED,    // the folder could not be rewritten: its unchanged head stays,
              // the kept messages after it are in rescue_path
  TEMP_KEPT,  // neither worked: the kept messages after the head are only in
              // the temporary file `temp_path`
};

struct WriteBackSetup {
  std::string received;              // the "received" folder
  std::string temp_dir;              // the user's private directory
  std::string temp_base;             // base name of the temporary file ("snd" + pid)
  std::string rescue_path;           // "emergncy.mbx" in the home directory
  bool keepempty = false;            // keep an ordinary folder that became empty
  std::int64_t now = 0;              // for the From_ lines written
  int lock_wait_ms = 10000;          // bound on waiting for a lock
  std::function<void()> on_checked;  // after the size check, before writing
  bool keep_trash = false;           // a Maildir keeps deleted messages, flagged T
};

struct WriteBackReport {
  std::string temp_path;  // the temporary file (kept only for TEMP_KEPT)
  std::string failed;     // what failed in step 4, for RESCUED and TEMP_KEPT
};

// Writes the folder back by the `leave_action`s (every message decided).
// The index must be in mailbox order.  Messages to keep that are NEW are
// written without a Status line.
[[nodiscard]] WriteBack write_back(FolderState& f, const WriteBackSetup& setup,
                                   WriteBackReport* report, std::string* err);

// Appends the messages at `positions` (index positions, in that order) to
// the file `path`, created with mode 0600 when missing, under its locks:
// a line end first when its last byte is none, then each message with its
// opening line (folders) or followed by `separator` (plain files).  All or
// nothing: a failure cuts the file back to its old length.  `folder` false
// writes a plain file unless the file's first line is a separator.
// *appended tells whether the file had text before.  0; 1 when the file
// cannot be opened or locked (nothing written); -1 when a write failed (the
// file is as it was); *err says why.
struct AppendSetup {
  bool folder = true;
  std::string separator;  // after each message in a plain file; "" none
  bool update_status = true;
  std::int64_t now = 0;
  int lock_wait_ms = 10000;
  bool clear_new = true;  // write NEW messages with their Status line
};
[[nodiscard]] int append_messages(const FolderState& f, const std::vector<int>& positions,
                                  std::string_view path, const AppendSetup& setup, bool* appended,
                                  std::string* err);

// Write-back's step for the messages to store, whatever the folder's kind:
// appends those at `stored` to `setup.received` before the folder lets them
// go.  0; non-zero with the text that ends the leaving in *err.
[[nodiscard]] int store_in_received(const FolderState& f, const std::vector<int>& stored,
                                    const WriteBackSetup& setup, std::string* err);

}  // namespace vek
