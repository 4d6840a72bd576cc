// The submission command: `postout [OPTIONS] FILE GATEWAY FROMUSER
// RECIPIENT...` (or `-LISTFILE` in place of the recipients).  GATEWAY is a
// bare host or smtps://, smtp:// (STARTTLS) or smtp+insecure://, with the
// login as user@; the options, before the rest: -p- (the password or OAuth
// token is the first line of standard input), --trust-file FILE,
// --fingerprint sha256:HEX, --auth MECH.  The direct build delivers over
// SMTP, the spool build queues into the spool directory; both report by exit
// status and by the error file "postout.err" in the current directory.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// Exit statuses shared by both builds.
inline constexpr int POSTOUT_OK = 0;
inline constexpr int POSTOUT_TRANSFER_FAILED = 1;  // also: recipient list unreadable
inline constexpr int POSTOUT_NO_FILE = 2;
inline constexpr int POSTOUT_NO_CONNECTION = 3;
inline constexpr int POSTOUT_USAGE = 4;
inline constexpr int POSTOUT_SPOOL_FAILED = 99;

// The name of the error file, relative to the current directory.
inline constexpr std::string_view POSTOUT_ERROR_FILE = "postout.err";

// The arguments after the program name.
using Arguments = std::vector<std::string>;

// Direct build: delivers the message and returns the exit status, having
// written the error file for any status but 0.
[[nodiscard]] int run_postout(const Arguments& args);

// Spool build: queues the message and returns the exit status, having
// written the error file for any status but 0.
[[nodiscard]] int run_postout_spool(const Arguments& args);

// The headline of the direct build's error file for `status` (1 to 4), with
// the message file and gateway filled in; empty for other statuses.
std::string postout_headline(int status, std::string_view file, std::string_view gateway);

// Writes `text` as the error file, a new private file in place of an older
// one (or of anything else under its name).  Returns 0, or -1 when the file
// could not be written (then nothing of it is left).
[[nodiscard]] int write_error_file(std::string_view text);

}  // namespace vek
