// The recipients of one submission: taken from the arguments or from a
// recipient-list file (one name per line), then unquoted.  Shared by both
// builds of the submission command.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// Limits of a recipient-list file: at most this many names and this many
// bytes of names (each counted with one byte for its end).  A longer list is
// refused as a whole, never cut, so no run sends to part of its recipients.
inline constexpr std::size_t MAX_RECIPIENTS = 255;
inline constexpr std::size_t RECIPIENT_POOL_BYTES = 8192;

// The error text when the recipient-list file cannot be opened.
inline constexpr std::string_view NO_RECIPIENT_FILE_TEXT = "Cannot open file of recipient names";

// Reads the recipient-list file `path` (package form): one name per whole
// line.  Every CR and LF is removed from each line; lines left empty name
// nobody and are skipped.  Returns 0, or -1 with the error text in *err when
// the file cannot be opened or holds more than the limits allow.
[[nodiscard]] int read_recipient_file(std::string_view path, std::vector<std::string>* out,
                                      std::string* err);

// Removes the shell-style quoting of one recipient: a run in double quotes
// loses its quotes (a backslash inside escapes the next character), outside
// quotes a backslash escapes the next character, and a backslash at the very
// end is dropped.
std::string unquote_recipient(std::string_view in);

// The recipient list of a run: `args` are the recipient arguments.  When the
// first begins with '-', its rest names a recipient-list file and any further
// arguments are ignored.  The names come back unquoted.  Returns 0, or -1
// with the error text in *err when the file cannot be used.
[[nodiscard]] int gather_recipients(const std::vector<std::string>& args,
                                    std::vector<std::string>* out, std::string* err);

}  // namespace vek
