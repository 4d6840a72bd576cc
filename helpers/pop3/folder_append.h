// Appending fetched messages to the incoming mailbox in the folder format: a
// From_ line before each message, body lines that a reader would take for a
// separator quoted with '>', an empty line after it.  The append happens
// under the mailbox locks and is on disk (fsync) before it counts as done.
// A mailbox that is a Maildir gets each message as a file of its own,
// unquoted, written in its tmp/ while it arrives and moved into new/ once
// whole (no locks: the format needs none).
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "folder/maildir.h"
#include "folder/mbox.h"

namespace vek {

// The envelope sender for the From_ line: Return-Path, else the From:
// address, as one word; "MAILER-DAEMON" when neither gives one.
std::string envelope_sender(const std::vector<std::string>& lines);

// The bytes to append for one message given as its lines (without line
// ends), with `eol` after each line.
std::string folder_entry(const std::vector<std::string>& lines, std::int64_t t,
                         std::string_view eol);

// One message gathered while it arrives, before it joins the mailbox: its
// lines go, already quoted for the folder and each ended by LF, into an
// unnamed scratch file, so a message of any size costs no memory and a
// message cut off half-way never reaches the mailbox.
struct SpooledMessage {
  SpooledMessage() = default;
  SpooledMessage(const SpooledMessage&) = delete;
  SpooledMessage& operator=(const SpooledMessage&) = delete;
  ~SpooledMessage();
  std::FILE* file = nullptr;  // the folder form of the lines
  // For a Maildir mailbox: the message's file in its tmp/ instead of `file`.
  std::unique_ptr<MaildirDelivery> maildir;
  std::vector<std::string> head;  // Return-Path: and From: lines of the header block
  bool in_head = true;            // no empty line seen yet
};

// Makes `m` ready for a new message, with its scratch file beside `mailbox`
// (same file system) or, when that directory refuses, in TMPDIR or /tmp; a
// Maildir's message goes straight to a fresh file in its tmp/.
// Returns 0, or -1 with the reason in *err.
[[nodiscard]] int start_message(SpooledMessage* m, std::string_view mailbox, std::string* err);
// Adds one line (without its end).  Returns 0, or -1 with *err filled.
[[nodiscard]] int add_message_line(SpooledMessage* m, std::string_view line, std::string* err);

// Appends the gathered message to `mailbox` (package form; created with mode
// 0600 when missing), with its From_ line; into a Maildir, moves it to new/.  The line end follows
// the mailbox: CR LF unless its first line ends with a bare LF.  On any failure the mailbox is cut
// back to its old size.  Returns 0, or -1 with the reason in *err.
[[nodiscard]] int append_message(std::string_view mailbox, SpooledMessage* m, std::int64_t t,
                                 std::string* err);

// The same for a message given as its lines.
[[nodiscard]] int append_to_mailbox(std::string_view mailbox, const std::vector<std::string>& lines,
                                    std::int64_t t, std::string* err);

}  // namespace vek
