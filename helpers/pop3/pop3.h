// The POP3 client (RFC 1939) that the mail reader runs to fetch new mail:
//
//   pop3 [-p-] [--trust-file FILE] [--fingerprint sha256:HEX] [--auth MECH]
//        [-k [--uidl-dir DIR]] -uUSER [-d] -pPASSWORD MAILBOX SERVER
//
// SERVER is pop3s://[USER@]HOST[:PORT] (TLS from the start, port 995),
// pop3://[USER@]HOST[:PORT] (STLS, which the server must offer, port 110),
// pop3+insecure://[USER@]HOST[:PORT] or a bare HOST[:PORT] (no TLS; port
// 110).  A user in SERVER wins over -u.  The certificate is checked against
// the system's authorities, or those of --trust-file, and the host name;
// --fingerprint accepts one certificate instead.  Inside TLS the login is
// SASL AUTH (SCRAM-SHA-256, SCRAM-SHA-1, PLAIN; XOAUTH2 or OAUTHBEARER
// only when --auth names them, the secret being a token) when CAPA offers
// it, else USER/PASS; without TLS only USER/PASS, as ever.
//
// With -k the mail stays on the server (no DELE whatever -d says): the ids
// of the messages fetched are kept in a private file per server and user in
// DIR (default: $HOME), and only messages with new ids are fetched; a
// server without UIDL is refused.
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
  bool keep = false;                 // -k
  std::string uidl_dir;              // --uidl-dir; empty: $HOME
  std::string trust_file;            // --trust-file
  std::string fingerprint;           // --fingerprint
  std::string auth;                  // --auth, upper case; empty: the strongest offered
  std::string mailbox;               // package form
  std::string host;                  // the SERVER argument as given
};

// Reads the command line and blanks every password character in argv.
// Returns 0, or -1 with a usage message in *err.
[[nodiscard]] int parse_pop3_arguments(int argc, char** argv, PopOptions* opts, std::string* err);

// Runs the whole fetch; returns the exit status, having written "pop.err"
// for any status but 0.
[[nodiscard]] int run_pop3(int argc, char** argv);

}  // namespace vek
