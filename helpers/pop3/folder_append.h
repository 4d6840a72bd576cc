// Adding fetched messages to the incoming mailbox through its folder store
// (folder/store.h): each message is gathered while it arrives, then added
// whole under the mailbox's locks in the folder's form (a separator line
// before it, lines that would read as a separator quoted with '>', an
// empty line after it), on disk (fsync) before it counts as done.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "folder/store.h"

namespace vek {

// The bytes a mailbox of `eol` line ends gets for one message given as its
// lines (without line ends).
std::string folder_entry(const std::vector<std::string>& lines, std::int64_t t,
                         std::string_view eol);

// One message gathered while it arrives, before it joins the mailbox: its
// lines go into an unnamed scratch file, so a message of any size costs no
// memory and a message cut off half-way never reaches the mailbox.
using SpooledMessage = NewMessage;

// Makes `m` ready for a new message, with its scratch file beside `mailbox`
// (same file system) or, when that directory refuses, in TMPDIR or /tmp.
// Returns 0, or -1 with the reason in *err.
[[nodiscard]] int start_message(SpooledMessage* m, std::string_view mailbox, std::string* err);
// Adds one line (without its end).  Returns 0, or -1 with *err filled.
[[nodiscard]] int add_message_line(SpooledMessage* m, std::string_view line, std::string* err);

// Appends the gathered message to `mailbox` (package form; created with mode
// 0600 when missing), with the separator line of the mailbox's kind (a From_
// line with the message's envelope sender).  The line end follows the
// mailbox: LF unless its first line ends in CR LF.  On any failure the
// mailbox is cut back to its old size.  Returns 0, or -1 with the reason in
// *err.
// A Maildir mailbox gets the message as a file of its own in new/, named
// `maildir_name` when that is given and free.
[[nodiscard]] int append_message(std::string_view mailbox, SpooledMessage* m, std::int64_t t,
                                 std::string* err, std::string_view maildir_name = {});

// The same for a message given as its lines.
[[nodiscard]] int append_to_mailbox(std::string_view mailbox, const std::vector<std::string>& lines,
                                    std::int64_t t, std::string* err);

}  // namespace vek
