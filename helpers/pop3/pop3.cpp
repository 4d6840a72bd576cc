#include "helpers/pop3/pop3.h"

#include <chrono>
#include <cstdint>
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
// Size caps, so that a server sending without end cannot exhaust memory or
// disk: a status line, a line of a message, and a whole message.
constexpr std::size_t MAX_STATUS_LINE = 4096;
constexpr std::size_t MAX_MESSAGE_LINE = 4 << 20;
constexpr std::uint64_t MAX_MESSAGE_BYTES = std::uint64_t{256} << 20;
// A message may take longer than one time limit, but each further
// PROGRESS_BYTES of it must arrive within the limit: a large message on a
// slow line gets there, one dripping without end does not.
constexpr std::uint64_t PROGRESS_BYTES = 1 << 20;

using Clock = std::chrono::steady_clock;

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

enum class ReadResult {
  OK,
  END,       // the server closed the connection
  ERROR,     // the connection failed
  TIMEOUT,   // the answer was not complete in time
  TOO_LONG,  // a line past its cap
  TOO_BIG,   // a message past MAX_MESSAGE_BYTES
};

// The connection to the server: line reading against a deadline.
class PopConnection {
 public:
  PopConnection(int fd, int timeout_ms) : fd_(fd), timeout_ms_(timeout_ms), buf_(READ_CHUNK) {}
  ~PopConnection() { platform::net_close(fd_); }

  // The deadline of an answer that starts now.
  Clock::time_point deadline() const {
    return Clock::now() + std::chrono::milliseconds(timeout_ms_);
  }

  // One line without its CR LF (a bare LF also ends it), complete by
  // `deadline` and at most `max` bytes long.
  ReadResult read_line(std::string* line, Clock::time_point deadline, std::size_t max) {
    line->clear();
    line_cap_ = max;
    for (;;) {
      if (line->size() > max) return ReadResult::TOO_LONG;
      if (pos_ == len_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return ReadResult::TIMEOUT;
        long n = platform::net_read(fd_, buf_.data(), buf_.size(), static_cast<int>(left.count()));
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
      return line->size() > max ? ReadResult::TOO_LONG : ReadResult::OK;
    }
  }

  bool send(std::string_view command) {
    std::string line = std::string(command) + "\r\n";
    return platform::net_write_all(fd_, line.data(), line.size(), timeout_ms_) == 0;
  }

  int timeout_ms() const { return timeout_ms_; }
  // The cap of the line read last.
  std::size_t line_cap() const { return line_cap_; }

 private:
  int fd_;
  int timeout_ms_;
  std::vector<char> buf_;
  std::size_t line_cap_ = 0;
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
  std::string what;
  switch (r) {
    case ReadResult::TIMEOUT:
      what = "did not answer within " + std::to_string(f.conn->timeout_ms() / 1000) + " seconds";
      break;
    case ReadResult::END: what = "closed the connection"; break;
    case ReadResult::TOO_LONG:
      what = "sent a line longer than " + std::to_string(f.conn->line_cap()) + " bytes";
      break;
    case ReadResult::TOO_BIG:
      what = "sent a message larger than " + std::to_string(MAX_MESSAGE_BYTES) + " bytes";
      break;
    default: what = "connection failed"; break;
  }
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
  *r = f->conn->read_line(&f->reply, f->conn->deadline(), MAX_STATUS_LINE);
  if (*r != ReadResult::OK) return -1;
  return f->reply.compare(0, 3, "+OK") == 0 ? 0 : 1;
}

// Reads a message up to its "." line into `m`, undoing the dot stuffing.
// The time limit runs from the command and starts again after each
// PROGRESS_BYTES.  A line that cannot be kept sets *kept_err.
ReadResult read_message(Fetch* f, SpooledMessage* m, std::string* kept_err) {
  Clock::time_point deadline = f->conn->deadline();
  std::uint64_t received = 0, next_progress = PROGRESS_BYTES;
  std::string line;
  for (;;) {
    ReadResult r = f->conn->read_line(&line, deadline, MAX_MESSAGE_LINE);
    if (r != ReadResult::OK) return r;
    if (line == ".") return ReadResult::OK;
    received += line.size() + 2;
    if (received > MAX_MESSAGE_BYTES) return ReadResult::TOO_BIG;
    if (received >= next_progress) {
      deadline = f->conn->deadline();
      next_progress = received + PROGRESS_BYTES;
    }
    std::string_view text(line);
    if (!text.empty() && text[0] == '.') text.remove_prefix(1);
    if (add_message_line(m, text, kept_err) != 0) return ReadResult::ERROR;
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

  SpooledMessage m;
  for (int i = 1; i <= f->total; ++i) {
    std::string n = std::to_string(i);
    std::string err;
    if (start_message(&m, f->opts.mailbox, &err) != 0)
      return write_error(POP3_MAILBOX_FAILED,
                         "pop3: no room to receive message " + n + ": " + err + "." + progress(*f));
    std::string kept_err;
    c = command(f, "RETR " + n, &r);
    if (c == 0) r = read_message(f, &m, &kept_err);
    if (!kept_err.empty())
      return write_error(POP3_MAILBOX_FAILED, "pop3: could not keep message " + n +
                                                  " while it arrived: " + kept_err +
                                                  ". It is still on the server." + progress(*f));
    if (c < 0 || r != ReadResult::OK)
      return write_error(POP3_SERVER_FAILED,
                         read_failure(*f, r, "sending message " + n) + progress(*f));
    if (c > 0) {
      (void)quit(f);
      return write_error(POP3_SERVER_FAILED, "pop3: the POP server " + host +
                                                 " would not send message " + n + ": " + f->reply +
                                                 progress(*f));
    }
    if (append_message(f->opts.mailbox, &m, platform::now_seconds(), &err) != 0) {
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
