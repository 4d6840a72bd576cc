// The secrets of the fetch and the submission: the password or OAuth token
// comes from the `passwordcommand` setting (run each time one is needed),
// else from what was typed in this run, else it is asked for.  It is held
// in memory only and reaches `pop3` and `postout` on their standard input
// ("-p-"), never in a command line, the environment or a file.  A refused
// login forgets it, so the next fetch or send asks again.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "screen/session.h"

namespace vek {

enum class Account {
  FETCH,   // the POP server
  SUBMIT,  // the submission server
};

// The server that takes outgoing mail: `smtpserver`, else the POP server in
// the matching form (pop3s:// -> smtps://, pop3:// -> smtp://,
// pop3+insecure:// -> smtp+insecure://, with its user and host, the
// port left to the form's default), or the bare `popserver` as it is.
std::string submission_server(const RcOptions& o);

// Whether `server` names a TLS form (pop3s, pop3, smtps, smtp).
bool secure_server(std::string_view server);

// Whether a submission to `server` logs in: a TLS form with a user.
bool submission_logs_in(std::string_view server);

// The options of the settings for pop3 or postout, put before their other
// arguments: "-p-" when `password_on_input`, the trust file or fingerprint
// for a TLS form of `server`, and for the fetch "-k --uidl-dir HOME" when
// `popkeep` is on.
std::vector<std::string> program_options(const Session& s, Account a, std::string_view server,
                                         bool password_on_input);

// The password for the account into *pw.  Returns 0, or 1 when there is
// none (the reason is on the message line, or in *why for a batch run).
// `ask` is how a password is asked for when none is known.
[[nodiscard]] int account_password(Session& s, Account a, std::string* pw, std::string* why);

// Runs `passwordcommand`: its first output line, the exit status checked.
// Returns 0, or -1 with the reason in *why (never the output).
[[nodiscard]] int run_password_command(Session& s, std::string* pw, std::string* why);

// Forgets what this run remembers for the account.
void forget_password(Session& s, Account a);

// Whether a program's error text says the server refused the login.
bool login_refused(std::string_view error_text);

}  // namespace vek
