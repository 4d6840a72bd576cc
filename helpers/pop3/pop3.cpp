#include "helpers/pop3/pop3.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>
#include <vector>

#include "helpers/pop3/folder_append.h"
#include "platform/fs.h"
#include "platform/net.h"
#include "platform/private_file.h"
#include "platform/system.h"

namespace vek {
namespace {

constexpr std::string_view USAGE_TEXT =
    "pop3: usage: pop3 -uUSER [-d] -pPASSWORD MAILBOX HOST (-p- reads the password from the "
    "standard input).";
constexpr std::string_view TIMEOUT_VARIABLE = "VEK_NET_TIMEOUT";
constexpr int DEFAULT_TIMEOUT_MS = 5 * 60 * 1000;  // per reply, as for SMTP commands
constexpr int DEFAULT_PORT = 110;
constexpr std::size_t READ_CHUNK = 65536;

int timeout_from_env() {
  std::string v;
  if (platform::get_env(TIMEOUT_VARIABLE, &v) && !v.empty()) {
    char* end = nullptr;
    double secs = std::strtod(v.c_str(), &end);
    if (end != v.c_str() && secs > 0 && secs < 86400) return static_cast<int>(secs * 1000);
  }
  return DEFAULT_TIMEOUT_MS;
}

// Whether a value may go into a POP command line: a line end inside it would
// start a command of its own.
bool one_line(std::string_view v) {
  return v.find_first_of("\r\n") == std::string_view::npos;
}

// Blanks a password in place in the argument list.
void scrub(char* s) {
  for (; *s; ++s) *s = 'x';
}

enum class ReadResult { OK, END, ERROR, TIMEOUT };

// The connection to the server: line reading with a bounded wait.
class PopConnection {
 public:
  PopConnection(int fd, int timeout_ms) : fd_(fd), timeout_ms_(timeout_ms), buf_(READ_CHUNK) {}
  ~PopConnection() { platform::net_close(fd_); }

  // One line without its CR LF (a bare LF also ends it).
  ReadResult read_line(std::string* line) {
    line->clear();
    for (;;) {
      if (pos_ == len_) {
        long n = platform::net_read(fd_, buf_.data(), buf_.size(), timeout_ms_);
        if (n == -2) return ReadResult::TIMEOUT;
        if (n < 0) return ReadResult::ERROR;
        if (n == 0) return ReadResult::END;
        len_ = static_cast<std::size_t>(n);
        pos_ = 0;
      }
      const char* start = buf_.data() + pos_;
      const void* nl = std::memchr(start, '\n', len_ - pos_);
      if (!nl) {
        line->append(start, len_ - pos_);
        pos_ = len_;
        continue;
      }
      std::size_t take = static_cast<std::size_t>(static_cast<const char*>(nl) - start);
      line->append(start, take);
      pos_ += take + 1;
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return ReadResult::OK;
    }
  }

  bool send(std::string_view command) {
    std::string line = std::string(command) + "\r\n";
    return platform::net_write_all(fd_, line.data(), line.size(), timeout_ms_) == 0;
  }

  int timeout_ms() const { return timeout_ms_; }

 private:
  int fd_;
  int timeout_ms_;
  std::vector<char> buf_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
};

// One run: the options, the connection and what has been done so far, so
// that every failure can say where it happened.
struct Fetch {
  PopOptions opts;
  PopConnection* conn = nullptr;
  int total = 0;      // messages on the server
  int stored = 0;     // appended to the mailbox
  int deleted = 0;    // marked deleted on the server
  std::string reply;  // last status line from the server
};

int write_error(int status, const std::string& paragraph) {
  std::string text = paragraph + "\n";
  if (platform::write_private_file(platform::host_path(POP3_ERROR_FILE), text, nullptr) != 0)
    std::fputs(text.c_str(), stderr);
  return status;
}

std::string progress(const Fetch& f) {
  if (f.stored == 0) return " No message was stored in " + f.opts.mailbox + ".";
  std::string s = " " + std::to_string(f.stored) + " of " + std::to_string(f.total) +
                  " messages were stored in " + f.opts.mailbox;
  if (f.opts.delete_after) s += "; those not stored are still on the server";
  return s + ".";
}

std::string read_failure(const Fetch& f, ReadResult r, std::string_view doing) {
  std::string what =
      r == ReadResult::TIMEOUT
          ? "did not answer within " + std::to_string(f.conn->timeout_ms() / 1000) + " seconds"
      : r == ReadResult::END ? "closed the connection"
                             : "connection failed";
  return "pop3: the POP server " + f.opts.host + " " + what + " while " + std::string(doing) + ".";
}

// Sends a command (when not empty) and reads its status line into f->reply.
// Returns 0 on "+OK", 1 on any other reply, -1 when no reply came (then
// *r says why).
int command(Fetch* f, std::string_view cmd, ReadResult* r) {
  if (!cmd.empty() && !f->conn->send(cmd)) {
    *r = ReadResult::ERROR;
    return -1;
  }
  *r = f->conn->read_line(&f->reply);
  if (*r != ReadResult::OK) return -1;
  return f->reply.compare(0, 3, "+OK") == 0 ? 0 : 1;
}

// Reads a multi-line response body up to its "." line, undoing the dot
// stuffing.
ReadResult read_body(Fetch* f, std::vector<std::string>* lines) {
  lines->clear();
  std::string line;
  for (;;) {
    ReadResult r = f->conn->read_line(&line);
    if (r != ReadResult::OK) return r;
    if (line == ".") return ReadResult::OK;
    if (!line.empty() && line[0] == '.') line.erase(0, 1);
    lines->push_back(std::move(line));
  }
}

// QUIT, which makes the deletions take effect.  Returns 0 when the server
// confirmed it.
int quit(Fetch* f) {
  ReadResult r;
  return command(f, "QUIT", &r) == 0 ? 0 : -1;
}

int fetch_all(Fetch* f) {
  ReadResult r;
  const std::string& host = f->opts.host;
  int c = command(f, "", &r);
  if (c < 0) return write_error(POP3_SERVER_FAILED, read_failure(*f, r, "greeting us"));
  if (c > 0)
    return write_error(POP3_SERVER_FAILED,
                       "pop3: the POP server " + host + " did not greet us: " + f->reply);
  if (!one_line(f->opts.user) || !one_line(f->opts.password))
    return write_error(POP3_USAGE, "pop3: the user name and password must be single lines.");
  c = command(f, "USER " + f->opts.user, &r);
  if (c == 0) c = command(f, "PASS " + f->opts.password, &r);
  if (c < 0) return write_error(POP3_SERVER_FAILED, read_failure(*f, r, "logging in"));
  if (c > 0)
    return write_error(POP3_SERVER_FAILED, "pop3: the POP server " + host +
                                               " refused the login of user " + f->opts.user + ": " +
                                               f->reply);
  c = command(f, "STAT", &r);
  if (c < 0) return write_error(POP3_SERVER_FAILED, read_failure(*f, r, "counting the messages"));
  if (c > 0 || std::sscanf(f->reply.c_str(), "+OK %d", &f->total) != 1 || f->total < 0)
    return write_error(
        POP3_SERVER_FAILED,
        "pop3: the POP server " + host + " did not say how many messages there are: " + f->reply);

  std::vector<std::string> lines;
  for (int i = 1; i <= f->total; ++i) {
    std::string n = std::to_string(i);
    c = command(f, "RETR " + n, &r);
    if (c == 0) r = read_body(f, &lines);
    if (c < 0 || r != ReadResult::OK)
      return write_error(POP3_SERVER_FAILED,
                         read_failure(*f, r, "sending message " + n) + progress(*f));
    if (c > 0) {
      (void)quit(f);
      return write_error(POP3_SERVER_FAILED, "pop3: the POP server " + host +
                                                 " would not send message " + n + ": " + f->reply +
                                                 progress(*f));
    }
    std::string err;
    if (append_to_mailbox(f->opts.mailbox, lines, platform::now_seconds(), &err) != 0) {
      // What is stored may go from the server; this message stays there.
      (void)quit(f);
      return write_error(POP3_MAILBOX_FAILED, "pop3: could not add message " + n + " to " +
                                                  f->opts.mailbox + ": " + err +
                                                  ". It is still on the server." + progress(*f));
    }
    ++f->stored;
    if (!f->opts.delete_after) continue;
    c = command(f, "DELE " + n, &r);
    if (c != 0) {
      if (c > 0) (void)quit(f);
      return write_error(POP3_SERVER_FAILED,
                         (c < 0 ? read_failure(*f, r, "deleting message " + n)
                                : "pop3: the POP server " + host + " would not delete message " +
                                      n + ": " + f->reply) +
                             progress(*f));
    }
    ++f->deleted;
  }
  c = command(f, "QUIT", &r);
  if (c != 0 && f->deleted > 0)
    return write_error(
        POP3_SERVER_FAILED,
        "pop3: all " + std::to_string(f->stored) + " messages were stored in " + f->opts.mailbox +
            ", but the POP server " + host + " did not confirm their deletion" +
            (c > 0 ? ": " + f->reply : std::string(".")) + " They may be fetched again next time.");
  return POP3_OK;
}

}  // namespace

int parse_pop3_arguments(int argc, char** argv, PopOptions* opts, std::string* err) {
  std::vector<std::string> positional;
  bool have_user = false, have_password = false;
  for (int i = 1; i < argc; ++i) {
    char* a = argv[i];
    if (a[0] == '-' && (a[1] == 'u' || a[1] == 'p')) {
      char opt = a[1];
      char* value = a + 2;
      if (!*value && i + 1 < argc) value = argv[++i];
      if (opt == 'u') {
        opts->user = value;
        have_user = true;
      } else {
        opts->password = value;
        opts->password_from_stdin = opts->password == "-";
        if (opts->password_from_stdin) opts->password.clear();
        have_password = true;
        scrub(value);
      }
    } else if (std::strcmp(a, "-d") == 0) {
      opts->delete_after = true;
    } else if (a[0] == '-' && a[1]) {
      positional.clear();
      break;
    } else {
      positional.push_back(a);
    }
  }
  if (!have_user || opts->user.empty() || !have_password || positional.size() != 2) {
    *err = USAGE_TEXT;
    return -1;
  }
  opts->mailbox = positional[0];
  opts->host = positional[1];
  return 0;
}

int run_pop3(int argc, char** argv) {
  Fetch f;
  std::string err;
  if (parse_pop3_arguments(argc, argv, &f.opts, &err) != 0) return write_error(POP3_USAGE, err);
  if (f.opts.password_from_stdin) {
    std::getline(std::cin, f.opts.password);
    if (!f.opts.password.empty() && f.opts.password.back() == '\r') f.opts.password.pop_back();
  }
  if (f.opts.password.empty())
    return write_error(POP3_USAGE, "pop3: no password was given for user " + f.opts.user + ".");

  int timeout_ms = timeout_from_env();
  int port = platform::service_port("pop3", "tcp");
  if (port < 0) port = DEFAULT_PORT;
  int fd = -1;
  std::string why;
  if (platform::tcp_connect(f.opts.host, port, timeout_ms, &fd, &why) !=
      platform::ConnectResult::OK)
    return write_error(POP3_NO_CONNECTION, "pop3: could not connect to the POP server " +
                                               f.opts.host + ": " + why + ".");
  PopConnection conn(fd, timeout_ms);
  f.conn = &conn;
  return fetch_all(&f);
}

}  // namespace vek
