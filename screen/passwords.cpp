/*
 * Supplies the passwords for the fetch and the submission, and the options given to the programs
 * that use them. account_password tries passwordcommand first, then the secret remembered for the
 * account, then popsignature passed through scramble_pop_password, and only then asks. remembered
 * and forget_password choose between s.pop_password and s.submit_password through
 * shares_pop_account, so with no smtpserver both accounts use the POP secret. submission_server
 * derives the outgoing server from popserver when smtpserver is empty, and secure_server and
 * submission_logs_in classify a server by its scheme prefix.
 */
#include "screen/passwords.h"

#include <algorithm>
#include <cctype>

#include "config/settings.h"
#include "env/strings.h"
#include "platform/fs.h"
#include "platform/spawn.h"
#include "screen/pop_setup.h"
#include "send/gateway.h"
#include "term/prompts.h"
#include "term/runner.h"
#include "term/terminal.h"

namespace vek {
namespace {

// These are format strings for format_text, filled with the server name.
constexpr std::string_view ASK_PASSWORD = "Password for %s: ";
constexpr std::string_view NO_PASSWORD = "No password for %s.";
constexpr std::string_view BATCH_NO_PASSWORD =
    "No password for %s: set passwordcommand to give one to a run without a terminal.";
// This is the output_limit for what passwordcommand may print.
constexpr std::size_t MAX_SECRET = 8192;  // an OAuth token can be long

struct Form {
  std::string_view prefix;
  bool secure;
};
constexpr Form FORMS[] = {{"pop3s://", true},          {"pop3://", true},
                          {"smtps://", true},          {"smtp://", true},
                          {"pop3+insecure://", false}, {"smtp+insecure://", false}};

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// The part after "scheme://", or empty for a bare host.
std::string_view after_scheme(std::string_view server) {
  std::size_t at = server.find("://");
  return at == std::string_view::npos ? std::string_view() : server.substr(at + 3);
}

// Whether the submission shares the POP account (and so its password).
bool shares_pop_account(const Session& s, Account a) {
  return a == Account::FETCH || s.opts.smtpserver.empty();
}

std::string& remembered(Session& s, Account a) {
  return shares_pop_account(s, a) ? s.pop_password : s.submit_password;
}

}  // namespace

std::string submission_server(const RcOptions& o) {
  if (!o.smtpserver.empty()) return o.smtpserver;
  const std::string& pop = o.popserver;
  static constexpr std::pair<std::string_view, std::string_view> MAP[] = {
      {"pop3s://", "smtps://"}, {"pop3://", "smtp://"}, {"pop3+insecure://", "smtp+insecure://"}};
  for (const auto& [from, to] : MAP) {
    if (!starts_with_nocase(pop, from)) continue;
    std::string rest(pop.substr(from.size()));
    // The POP port says nothing about the submission port.
    std::size_t host_at = rest.rfind('@');
    host_at = host_at == std::string::npos ? 0 : host_at + 1;
    // Plain submission never logs in, so it takes no user.
    if (to == "smtp+insecure://") {
      rest.erase(0, host_at);
      host_at = 0;
    }
    // For a bracketed host the colon search starts at ']', so "[::1]:995" keeps "[::1]" and drops
    // only the port.
    std::size_t colon = rest.find(':', rest[host_at] == '[' ? rest.find(']', host_at) : host_at);
    if (colon != std::string::npos) rest.erase(colon);
    return std::string(to) + rest;
  }
  // With no known prefix, popserver is returned as it stands.
  return pop;
}

bool secure_server(std::string_view server) {
  for (const auto& f : FORMS)
    if (starts_with_nocase(server, f.prefix)) return f.secure;
  return false;
}

bool submission_logs_in(std::string_view server) {
  if (!secure_server(server)) return false;
  std::string_view rest = after_scheme(server);
  // The user is taken to be present when an '@' follows the scheme.
  return rest.find('@') != std::string_view::npos;
}

std::vector<std::string> program_options(const Session& s, Account a, std::string_view server,
                                         bool password_on_input) {
  const RcOptions& o = s.opts;
  std::vector<std::string> out;
  // "-p-" comes first, telling the program to read the password from its standard input.
  if (password_on_input) out.push_back("-p-");
  if (secure_server(server)) {
    // A fingerprint takes precedence; the trust file is passed only when there is no fingerprint.
    if (!o.tlsfingerprint.empty()) {
      out.push_back("--fingerprint");
      out.push_back(o.tlsfingerprint);
    } else if (!o.tlstrustfile.expanded.empty()) {
      out.push_back("--trust-file");
      out.push_back(platform::host_path(o.tlstrustfile.expanded));
    }
  }
  // Keeping messages, with the directory for their IDs, applies to the fetch only.
  if (a == Account::FETCH && o.popkeep) {
    out.push_back("-k");
    out.push_back("--uidl-dir");
    out.push_back(platform::host_path(expand_config_path(s.names, s.names.home)));
  }
  return out;
}

int run_password_command(Session& s, std::string* pw, std::string* why) {
  std::string output;
  Terminal& t = s.term;
  // The command may ask for a passphrase on the terminal.
  platform::Command c;
  // The command runs through /bin/sh -c, so the setting may be any shell command line.
  c.argv = {"/bin/sh", "-c", s.opts.passwordcommand};
  c.output = &output;
  c.output_limit = MAX_SECRET;
  const int status = run_with_terminal(t, c);
  // Only the first line is kept, with a trailing CR dropped: "secret\r\nmore" gives "secret".
  std::size_t nl = output.find('\n');
  std::string line = output.substr(0, nl);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // The captured output is overwritten with zeros before the function returns.
  std::fill(output.begin(), output.end(), '\0');
  // A negative status means the command could not be started; a positive one is its exit status.
  // The reason never quotes the output.
  if (status != 0) {
    *why = status < 0 ? "passwordcommand could not be started."
                      : format_text("passwordcommand failed with exit status %d.", status);
    return -1;
  }
  if (line.empty()) {
    *why = "passwordcommand printed no password.";
    return -1;
  }
  *pw = std::move(line);
  return 0;
}

int account_password(Session& s, Account a, std::string* pw, std::string* why) {
  // A -1 from the command maps to 1. Its result is never remembered, so the command runs each time
  // a password is needed.
  if (!s.opts.passwordcommand.empty()) return run_password_command(s, pw, why) == 0 ? 0 : 1;
  std::string& known = remembered(s, a);
  // popsignature is used only for the POP account and only when nothing is remembered yet. It is
  // kept in the remembered string after scramble_pop_password.
  if (known.empty() && shares_pop_account(s, a) && !s.opts.popsignature.empty()) {
    known = s.opts.popsignature;
    scramble_pop_password(known);
  }
  if (!known.empty()) {
    *pw = known;
    return 0;
  }
  const std::string server = a == Account::FETCH ? s.opts.popserver : submission_server(s.opts);
  // A batch run cannot ask, so the reason names the server.
  if (s.flags.batch_input) {
    *why = format_text(BATCH_NO_PASSWORD.data(), server.c_str());
    return 1;
  }
  if (a == Account::FETCH) {
    // known is checked again afterwards, so whatever pop_setup leaves in s.pop_password is used.
    pop_setup(s);
  } else {
    Terminal& t = s.term;
    const std::string prompt = format_text(ASK_PASSWORD.data(), server.c_str());
    put_line(t, t.lines, 0, prompt);
    clear_to_eol(t);
    std::string typed;
    // The typed text is kept only when editing ends with FIELD_DONE. Otherwise known stays empty
    // and "No password" is reported.
    if (edit_line(t, typed, t.lines, static_cast<int>(prompt.size()), true, true) == FIELD_DONE)
      known = typed;
    clear_message_line(t);
  }
  if (known.empty()) {
    *why = format_text(NO_PASSWORD.data(), server.c_str());
    return 1;
  }
  *pw = known;
  return 0;
}

void forget_password(Session& s, Account a) {
  remembered(s, a).clear();
  // For the shared account popsignature is cleared too, so the next request does not fall back to
  // it.
  if (shares_pop_account(s, a)) s.opts.popsignature.clear();
}

bool login_refused(std::string_view error_text) {
  // Detected by this substring anywhere in the program's error text.
  return error_text.find("refused the login") != std::string_view::npos;
}

}  // namespace vek
