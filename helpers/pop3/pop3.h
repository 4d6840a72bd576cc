// The POP3 client (RFC 1939) that the mail reader runs to fetch new mail:
//
//   pop3 -uUSER [-d] -pPASSWORD MAILBOX HOST
//
// It logs in, retrieves every message into a scratch file, appends each
// complete one to MAILBOX under the mailbox locks and syncs it to disk, and
// only then (with -d) marks it
// deleted on the server; deletions take effect at QUIT, so a run that dies
// half-way leaves every message on the server or in the mailbox.  With
// "-p-" the password is read from the first line of standard input, so it
// never appears in an argument list; a password given in the arguments is
// blanked out of them at once.  On failure the file "pop.err" in the current
// directory says what went wrong (with the server's reply, never the
// password).  Every answer of the server must be complete within 5 minutes
// (VEK_NET_TIMEOUT seconds when that is set; tests use it), a message within
// that time for each megabyte, and lines and messages have size caps, so a
// stalled, dripping or endless server ends the run with "pop.err".
#pragma once
#include <string>

namespace vek {

// Exit statuses.
inline constexpr int POP3_OK = 0;
inline constexpr int POP3_SERVER_FAILED = 1;   // refused login, error reply, lost or silent server
inline constexpr int POP3_MAILBOX_FAILED = 2;  // the mailbox could not be written
inline constexpr int POP3_NO_CONNECTION = 3;
inline constexpr int POP3_USAGE = 4;

inline constexpr const char* POP3_ERROR_FILE = "pop.err";

struct PopOptions {
  std::string user;
  std::string password;
  bool password_from_stdin = false;  // "-p-"
  bool delete_after = false;         // -d
  std::string mailbox;               // package form
  std::string host;
};

// Reads the command line and blanks every password character in argv.
// Returns 0, or -1 with a usage message in *err.
[[nodiscard]] int parse_pop3_arguments(int argc, char** argv, PopOptions* opts, std::string* err);

// Runs the whole fetch; returns the exit status, having written "pop.err"
// for any status but 0.
[[nodiscard]] int run_pop3(int argc, char** argv);

}  // namespace vek
