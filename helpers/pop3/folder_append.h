// Appending fetched messages to the incoming mailbox in the folder format: a
// From_ line before each message, body lines that a reader would take for a
// separator quoted with '>', an empty line after it.  The append happens
// under the mailbox locks and is on disk (fsync) before it counts as done.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "folder/mbox.h"

namespace vek {

// The envelope sender for the From_ line: Return-Path, else the From:
// address, as one word; "MAILER-DAEMON" when neither gives one.
std::string envelope_sender(const std::vector<std::string>& lines);

// The bytes to append for one message given as its lines (without line
// ends), with `eol` after each line.
std::string folder_entry(const std::vector<std::string>& lines, std::int64_t t,
                         std::string_view eol);

// Appends `lines` as one message to `mailbox` (package form; created with
// mode 0600 when missing).  The line end follows the mailbox: CR LF unless
// its first line ends with a bare LF.  On any failure the mailbox is cut
// back to its old size.  Returns 0, or -1 with the reason in *err.
[[nodiscard]] int append_to_mailbox(std::string_view mailbox, const std::vector<std::string>& lines,
                                    std::int64_t t, std::string* err);

}  // namespace vek
