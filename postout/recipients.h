// The recipients of one submission: taken from the arguments or from a
// recipient-list file (one name per line), then unquoted.  Shared by both
// builds of the submission command.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// A recipient-list file line is read in pieces of this many characters; a
// longer line continues as the next recipient.
inline constexpr std::size_t RECIPIENT_PIECE = 254;
// Limits of the recipient text pool: names beyond either are cut off.
inline constexpr std::size_t MAX_RECIPIENTS = 255;
inline constexpr std::size_t RECIPIENT_POOL_BYTES = 8192;

// Reads the recipient-list file `path` (package form).  Every CR and LF is
// removed from each line; lines left empty name nobody and are skipped.
// Returns 0, or -1 when the file cannot be opened.
[[nodiscard]] int read_recipient_file(std::string_view path, std::vector<std::string>* out);

// Removes the shell-style quoting of one recipient: a run in double quotes
// loses its quotes (a backslash inside escapes the next character), outside
// quotes a backslash escapes the next character, and a backslash at the very
// end is dropped.
std::string unquote_recipient(std::string_view in);

// The recipient list of a run: `args` are the recipient arguments.  When the
// first begins with '-', its rest names a recipient-list file and any further
// arguments are ignored.  The names come back unquoted.  Returns 0, or -1
// when the file cannot be opened.
[[nodiscard]] int gather_recipients(const std::vector<std::string>& args,
                                    std::vector<std::string>* out);

}  // namespace vek
