// The POP fetch.  "pop.err" lives in this run's composer directory (the
// fetch runs there) and is removed before every run, so an old failure is
// never shown again; a failed run without an error file is a failure too.
#include "screen/pop_fetch.h"

#include <algorithm>
#include <cstdio>

#include "env/strings.h"
#include "platform/fs.h"
#include "platform/spawn.h"
#include "platform/system.h"
#include "screen/compose_dir.h"
#include "screen/passwords.h"
#include "screen/pop_setup.h"
#include "send/gateway.h"
#include "send/submit.h"
#include "term/colours.h"
#include "term/prompts.h"
#include "term/runner.h"
#include "term/terminal.h"

namespace vek {
namespace {

constexpr std::string_view SETUP_TITLE = "POP Server Setup";
constexpr const char* USERNAME = "Username:   %s";
constexpr std::string_view NOTICE_USER =
    "Your username has been determined from the network software.";
constexpr std::string_view NOTICE_SERVER1 =
    "The POP server is the machine to which your mail is delivered. It will";
constexpr std::string_view NOTICE_SERVER2 = "normally be your departments mail server.";
// The forms of a server address, the safe ones first.
constexpr std::string_view NOTICE_FORMS1 =
    "pop3s://user@host (TLS, port 995)   pop3://user@host (STLS required, port 110)";
constexpr std::string_view NOTICE_FORMS2 =
    "pop3+insecure://user@host or a bare host: no encryption, the password in clear";
constexpr const char* SERVER_SHOWN = "POP Server: %s";
constexpr std::string_view SERVER_PROMPT = "POP Server:   ";
constexpr std::string_view PASSWORD_NOTE =
    "Note. passwd IS case sensitive! Becareful since it is not echoed!";
constexpr std::string_view PASSWORD_PROMPT = "Password:   ";
constexpr std::string_view ABORTED = "POP Setup Aborted!";
constexpr std::string_view LOOKING = "Using POP to look for new mail";
constexpr const char* POP_STATUS = "\nPop returned status code %d.\n";
constexpr std::string_view POP_ERROR_HEAD = "\n\nPop returned the following error message:\n\n";
constexpr std::string_view POP_KEY = "\n\nPress any key to return to VEK from pop: ";
constexpr const char* NONZERO_STATUS = "The command returned exit status %d.";
constexpr int FIELD_COLUMN = 12;
// The -z check's status when no password could be had (pop3's own are 0-4).
constexpr int POP3_NO_PASSWORD_STATUS = 4;
constexpr std::size_t MAX_SERVER = FIELD_MAX_CHARS;  // an address with user and port
constexpr std::size_t MAX_PASSWORD = 31;

std::string stars() {
  return "\n\n" + std::string(41, '*');
}

}  // namespace

void pop_setup(Session& s) {
  Terminal& t = s.term;
  clear_screen(t);
  title_colour(t);
  move_cursor(t, 1, 0);
  clear_to_eol(t);
  centre_line(t, 1, SETUP_TITLE);
  normal_colour(t);
  put_line(t, 4, 0, format_text(USERNAME, s.names.user.c_str()));
  menu_colour(t);
  put_line(t, t.lines - 8, 0, NOTICE_USER);
  put_line(t, t.lines - 6, 0, NOTICE_SERVER1);
  put_line(t, t.lines - 5, 0, NOTICE_SERVER2);
  put_line(t, t.lines - 11, 0, NOTICE_FORMS1);
  put_line(t, t.lines - 10, 0, NOTICE_FORMS2);
  normal_colour(t);
  if (!s.opts.popserver.empty()) {
    put_line(t, 6, 0, format_text(SERVER_SHOWN, s.opts.popserver.c_str()));
  } else {
    put_line(t, 6, 0, SERVER_PROMPT);
    std::string server;
    int r = edit_line(t, server, 6, FIELD_COLUMN, true, false);
    server = r == FIELD_DONE ? trim_blanks(server) : std::string();
    // A server name is one word: it goes into a command line.
    if (server.empty() || server.size() > MAX_SERVER ||
        server.find_first_of(" \t") != std::string::npos)
      return;
    s.opts.popserver = server;
    s.pop_password.clear();
    s.opts.popsignature.clear();
  }
  if (s.pop_password.empty() && s.opts.passwordcommand.empty()) {
    menu_colour(t);
    put_line(t, t.lines - 3, 0, PASSWORD_NOTE);
    normal_colour(t);
    put_line(t, 8, 0, PASSWORD_PROMPT);
    std::string password;
    int r = edit_line(t, password, 8, FIELD_COLUMN, true, true);
    if (r == FIELD_DONE && password.size() <= MAX_PASSWORD) s.pop_password = password;
  }
  // The password stays in memory: nothing of it goes into the settings.
  clear_screen(t);
}

int pop_fetch(Session& s, const std::string& mailbox, bool silent) {
  Terminal& t = s.term;
  if (s.opts.popserver.empty()) {
    pop_setup(s);
    if (s.opts.popserver.empty() || (s.pop_password.empty() && s.opts.passwordcommand.empty())) {
      put_status_line(t, ABORTED);
      return 0;
    }
  }
  std::string password, why;
  if (account_password(s, Account::FETCH, &password, &why) != 0) {
    if (silent) return POP3_NO_PASSWORD_STATUS;
    put_status_line(t, s.opts.passwordcommand.empty() ? ABORTED : why);
    return 0;
  }
  if (!silent) {
    put_line(t, t.lines - 3, 0, LOOKING);
    clear_to_eol(t);
    flush(t);
  }
  if (s.opts.popcommand.empty()) s.opts.popcommand = DEFAULT_POP_TEMPLATE;
  std::string err;
  std::string error_file = compose_file(s, POP_ERROR_FILE, &err);
  TemplateValues v;
  v.bin_dir = s.names.bin_dir;
  v.file = mailbox;
  v.user = s.names.user;
  v.password = std::string(PASSWORD_ON_INPUT);
  v.host = s.opts.popserver;
  v.domain = s.names.full_host;
  v.program_options = program_options(s, Account::FETCH, s.opts.popserver, false);
  std::string line;
  int status = -1;
  if (!error_file.empty() && expand_command_template(s.opts.popcommand, v, &line, &err) == 0) {
    (void)platform::remove_file(error_file);
    std::string command = command_in_compose_dir(s, line);
    std::string secret = password + "\n";
    platform::Command c = platform::shell_command(command);
    c.input_text = secret;
    // A silent fetch runs under the screen: typed keys must not echo on it.
    flush(t);
    status = silent ? platform::run(c) : run_with_terminal(t, c);
    std::fill(password.begin(), password.end(), '\0');
    std::fill(secret.begin(), secret.end(), '\0');
    if (status != 0 && !silent) put_message(t, format_text(NONZERO_STATUS, status));
  } else if (!silent) {
    write_error_stream(s.term, err + "\n");
  }
  if (status != 0 && !silent) write_error_stream(s.term, format_text(POP_STATUS, status));
  std::string text;
  const bool have_text = !error_file.empty() && framed_error_file(error_file, "", &text);
  // A refused login forgets the password, so the next fetch asks again.
  if (have_text && login_refused(text)) forget_password(s, Account::FETCH);
  if (silent) {
    (void)platform::remove_file(error_file);
    return status;
  }
  int result = status != 0 ? 1 : 0;
  if (have_text) {
    write_error_stream(s.term, stars() + std::string(POP_ERROR_HEAD) + text + stars());
    (void)platform::remove_file(error_file);
    result = 1;
  }
  if (result == 1) {
    write_error_stream(s.term, POP_KEY);
    raw(t, true);
    (void)read_char(t);
  }
  return result;
}

}  // namespace vek
