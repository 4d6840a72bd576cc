#include "helpers/pop3/pop3.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>
#include <vector>

#include "env/server_address.h"
#include "folder/maildir.h"
#include "helpers/pop3/folder_append.h"
#include "helpers/pop3/uidl_store.h"
#include "platform/fs.h"
#include "platform/net.h"
#include "platform/private_file.h"
#include "platform/sasl.h"
#include "platform/system.h"
#include "platform/tls.h"

namespace vek {
namespace {

constexpr std::string_view USAGE_TEXT =
    "pop3: usage: pop3 [-p-] [--trust-file FILE] [--fingerprint sha256:HEX] [--auth MECH] [-k "
    "[--uidl-dir DIR]] -uUSER [-d] -pPASSWORD MAILBOX SERVER (-p- reads the password from the "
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
  PopConnection(platform::NetStream* stream, int timeout_ms)
      : stream_(stream), timeout_ms_(timeout_ms), buf_(READ_CHUNK) {}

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
        long n = stream_->read(buf_.data(), buf_.size(), static_cast<int>(left.count()));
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
    return stream_->write_all(line.data(), line.size(), timeout_ms_) == 0;
  }

  // TLS on the open connection; whatever the server sent before it is
  // dropped unread (only the handshake may follow "+OK" to STLS).
  int start_tls(const platform::TlsPolicy& policy, std::string* why) {
    const std::size_t unread = len_ - pos_;
    pos_ = len_ = 0;
    return stream_->start_tls(policy, unread, timeout_ms_, why);
  }

  int timeout_ms() const { return timeout_ms_; }
  // The cap of the line read last.
  std::size_t line_cap() const { return line_cap_; }

 private:
  platform::NetStream* stream_;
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
  ServerAddress server;
  std::string user;  // the login name: the server address's, else -u
  PopConnection* conn = nullptr;
  std::vector<std::string> caps;  // CAPA lines, upper case
  bool tls = false;
  int total = 0;      // messages on the server
  int wanted = 0;     // of them to fetch
  int stored = 0;     // appended to the mailbox
  int deleted = 0;    // marked deleted on the server
  std::string reply;  // last status line from the server
  std::string uidl_path;
  UidlList uidls;
};

int write_error(int status, const std::string& paragraph) {
  std::string text = paragraph + "\n";
  if (platform::write_private_file(platform::host_path(POP3_ERROR_FILE), text, nullptr) != 0)
    std::fputs(text.c_str(), stderr);
  return status;
}

std::string progress(const Fetch& f) {
  if (f.stored == 0) return " No message was stored in " + f.opts.mailbox + ".";
  std::string s = " " + std::to_string(f.stored) + " of " + std::to_string(f.wanted) +
                  " messages were stored in " + f.opts.mailbox;
  if (f.opts.delete_after && !f.opts.keep) s += "; those not stored are still on the server";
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
  return "pop3: the POP server " + f.server.host + " " + what + " while " + std::string(doing) +
         ".";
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

// The lines of a multi-line answer up to ".", dot stuffing undone.
ReadResult read_list(Fetch* f, std::vector<std::string>* lines) {
  Clock::time_point deadline = f->conn->deadline();
  std::string line;
  for (;;) {
    ReadResult r = f->conn->read_line(&line, deadline, MAX_STATUS_LINE);
    if (r != ReadResult::OK) return r;
    if (line == ".") return ReadResult::OK;
    if (lines->size() > 1000000) return ReadResult::TOO_BIG;
    lines->push_back(line.size() > 1 && line[0] == '.' ? line.substr(1) : line);
  }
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

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// CAPA (RFC 2449).  A server without it (an "-ERR") has no capabilities we
// may count on.  Returns 0, or an exit status with the error written.
int capabilities(Fetch* f) {
  ReadResult r;
  f->caps.clear();
  int c = command(f, "CAPA", &r);
  if (c < 0)
    return write_error(POP3_SERVER_FAILED, read_failure(*f, r, "listing its capabilities"));
  if (c > 0) return 0;
  std::vector<std::string> lines;
  r = read_list(f, &lines);
  if (r != ReadResult::OK)
    return write_error(POP3_SERVER_FAILED, read_failure(*f, r, "listing its capabilities"));
  for (const auto& l : lines) f->caps.push_back(upper(l));
  return 0;
}

// The capability line that begins with `name`, or nullptr.
const std::string* capability(const Fetch& f, std::string_view name) {
  for (const auto& c : f.caps) {
    if (c.compare(0, name.size(), name) == 0 && (c.size() == name.size() || c[name.size()] == ' '))
      return &c;
  }
  return nullptr;
}

platform::TlsPolicy tls_policy(const Fetch& f) {
  platform::TlsPolicy p;
  p.host = f.server.host;
  p.trust_file = f.opts.trust_file;
  p.fingerprint = f.opts.fingerprint;
  return p;
}

// STLS, required for pop3://: a server that does not offer it or refuses
// it is left before the password could go out in the clear.
int start_tls(Fetch* f) {
  const std::string& host = f->server.host;
  if (!capability(*f, "STLS")) {
    (void)quit(f);
    return write_error(POP3_SERVER_FAILED,
                       "pop3: the POP server " + host +
                           " does not offer STLS, so the login would not be encrypted; nothing "
                           "was sent.  Use pop3s:// when it takes TLS on port 995.");
  }
  ReadResult r;
  int c = command(f, "STLS", &r);
  if (c < 0) return write_error(POP3_SERVER_FAILED, read_failure(*f, r, "starting TLS"));
  if (c > 0)
    return write_error(POP3_SERVER_FAILED, "pop3: the POP server " + host +
                                               " refused to start TLS: " + f->reply +
                                               "; nothing was sent.");
  std::string why;
  if (f->conn->start_tls(tls_policy(*f), &why) != 0)
    return write_error(POP3_NO_CONNECTION,
                       "pop3: no secure connection to the POP server " + host + ": " + why + ".");
  f->tls = true;
  return capabilities(f);  // what was said before TLS counts for nothing
}

std::string refused_login(const Fetch& f) {
  return "pop3: the POP server " + f.server.host + " refused the login of user " + f.user + ": " +
         f.reply;
}

// USER and PASS.
int user_pass(Fetch* f) {
  ReadResult r;
  int c = command(f, "USER " + f->user, &r);
  if (c == 0) c = command(f, "PASS " + f->opts.password, &r);
  if (c < 0) return write_error(POP3_SERVER_FAILED, read_failure(*f, r, "logging in"));
  if (c > 0) return write_error(POP3_SERVER_FAILED, refused_login(*f));
  return 0;
}

// SASL AUTH (RFC 5034): the mechanism --auth names, else the strongest
// both sides have; USER/PASS when the server offers no common one.
int sasl_or_user(Fetch* f) {
  const std::string& host = f->server.host;
  std::vector<std::string> offered;
  if (const std::string* line = capability(*f, "SASL")) {
    std::string_view rest = std::string_view(*line).substr(4);
    while (!rest.empty()) {
      std::size_t b = rest.find_first_not_of(' ');
      if (b == std::string_view::npos) break;
      rest.remove_prefix(b);
      std::size_t e = rest.find(' ');
      offered.emplace_back(rest.substr(0, e));
      rest.remove_prefix(e == std::string_view::npos ? rest.size() : e);
    }
  }
  std::string mech = f->opts.auth;
  if (mech.empty()) {
    mech = platform::choose_sasl_mechanism(offered);
    if (mech.empty()) return user_pass(f);
  } else if (std::find(offered.begin(), offered.end(), mech) == offered.end()) {
    (void)quit(f);
    return write_error(POP3_SERVER_FAILED, "pop3: the POP server " + host +
                                               " does not offer the login " + mech +
                                               "; nothing was sent.");
  }
  platform::SaslClient sasl;
  platform::SaslLogin who{f->user, f->opts.password, host, f->server.port};
  std::string err, response;
  if (sasl.start(mech, who, &err) != 0)
    return write_error(POP3_USAGE, "pop3: cannot log in with " + mech + ": " + err + ".");
  std::string cmd = "AUTH " + sasl.mechanism();
  platform::SaslClient::Step step = platform::SaslClient::Step::MORE;
  if (sasl.client_first()) {
    step = sasl.step("", &response, &err);
    if (step == platform::SaslClient::Step::FAILED)
      return write_error(POP3_USAGE, "pop3: cannot log in with " + mech + ": " + err + ".");
    cmd += " " + (response.empty() ? std::string("=") : response);
  }
  ReadResult r;
  int c = command(f, cmd, &r);
  // A "+" line is a challenge (+OK ends the exchange, -ERR refuses it).
  std::string failed;
  for (int rounds = 0; c == 1 && f->reply.compare(0, 1, "+") == 0 && rounds < 16; ++rounds) {
    std::string challenge = f->reply.size() > 2 ? f->reply.substr(2) : std::string();
    step = sasl.step(challenge, &response, &err);
    if (step == platform::SaslClient::Step::FAILED) {
      failed = err;
      response = "*";  // cancels the exchange
    }
    if (!f->conn->send(response)) {
      r = ReadResult::ERROR;
      c = -1;
      break;
    }
    c = command(f, "", &r);
  }
  std::fill(response.begin(), response.end(), '\0');
  if (!failed.empty())
    return write_error(POP3_SERVER_FAILED, "pop3: the login " + mech + " to the POP server " +
                                               host + " failed: " + failed + ".");
  if (c < 0) return write_error(POP3_SERVER_FAILED, read_failure(*f, r, "logging in"));
  if (c > 0) return write_error(POP3_SERVER_FAILED, refused_login(*f));
  return 0;
}

int login(Fetch* f) {
  if (!one_line(f->user) || !one_line(f->opts.password))
    return write_error(POP3_USAGE, "pop3: the user name and password must be single lines.");
  const std::string& mech = f->opts.auth;
  if (!f->tls) {
    if (!mech.empty() && mech != "USER")
      return write_error(POP3_USAGE, "pop3: --auth " + mech +
                                         " needs a TLS connection (pop3s:// or pop3://); nothing "
                                         "was sent.");
    return user_pass(f);
  }
  if (mech == "USER") return user_pass(f);
  return sasl_or_user(f);
}

// Reads the server's UIDL list into `ids` (message number -> id).
int unique_ids(Fetch* f, std::vector<std::string>* ids) {
  const std::string& host = f->server.host;
  std::string no_uidl = "pop3: the POP server " + host +
                        " cannot name its messages (no UIDL), which leaving mail on the server "
                        "needs; nothing was fetched.  Fetch without keeping mail (popkeep off).";
  if (!f->caps.empty() && !capability(*f, "UIDL")) {
    (void)quit(f);
    return write_error(POP3_SERVER_FAILED, no_uidl);
  }
  ReadResult r;
  int c = command(f, "UIDL", &r);
  if (c < 0) return write_error(POP3_SERVER_FAILED, read_failure(*f, r, "listing message ids"));
  if (c > 0) {
    (void)quit(f);
    return write_error(POP3_SERVER_FAILED, no_uidl + " It said: " + f->reply);
  }
  std::vector<std::string> lines;
  r = read_list(f, &lines);
  if (r != ReadResult::OK)
    return write_error(POP3_SERVER_FAILED, read_failure(*f, r, "listing message ids"));
  ids->assign(static_cast<std::size_t>(f->total) + 1, std::string());
  for (const auto& l : lines) {
    int n = 0;
    char id[128];
    if (std::sscanf(l.c_str(), "%d %127s", &n, id) == 2 && n >= 1 && n <= f->total &&
        valid_uidl(id))
      (*ids)[static_cast<std::size_t>(n)] = id;
  }
  for (int i = 1; i <= f->total; ++i) {
    if ((*ids)[static_cast<std::size_t>(i)].empty()) {
      (void)quit(f);
      return write_error(POP3_SERVER_FAILED, "pop3: the POP server " + host +
                                                 " gave no valid id for message " +
                                                 std::to_string(i) + "; nothing was fetched.");
    }
  }
  return 0;
}

int fetch_all(Fetch* f) {
  ReadResult r;
  const std::string& host = f->server.host;
  int c = command(f, "", &r);
  if (c < 0) return write_error(POP3_SERVER_FAILED, read_failure(*f, r, "greeting us"));
  if (c > 0)
    return write_error(POP3_SERVER_FAILED,
                       "pop3: the POP server " + host + " did not greet us: " + f->reply);
  // Without TLS the old exchange stays as it was: no CAPA.
  if (f->server.tls != TlsMode::NONE || f->opts.keep) {
    if (int e = capabilities(f)) return e;
  }
  if (f->server.tls == TlsMode::STARTTLS) {
    if (int e = start_tls(f)) return e;
  }
  if (int e = login(f)) return e;
  c = command(f, "STAT", &r);
  if (c < 0) return write_error(POP3_SERVER_FAILED, read_failure(*f, r, "counting the messages"));
  if (c > 0 || std::sscanf(f->reply.c_str(), "+OK %d", &f->total) != 1 || f->total < 0)
    return write_error(
        POP3_SERVER_FAILED,
        "pop3: the POP server " + host + " did not say how many messages there are: " + f->reply);

  std::vector<std::string> ids;
  UidlList kept;  // what the file will hold: the ids still on the server
  if (f->opts.keep) {
    if (int e = unique_ids(f, &ids)) return e;
    for (int i = 1; i <= f->total; ++i)
      if (f->uidls.seen.count(ids[static_cast<std::size_t>(i)]))
        kept.seen.insert(ids[static_cast<std::size_t>(i)]);
  }
  auto wanted = [&](int i) {
    return !f->opts.keep || !f->uidls.seen.count(ids[static_cast<std::size_t>(i)]);
  };
  for (int i = 1; i <= f->total; ++i) f->wanted += wanted(i) ? 1 : 0;

  SpooledMessage m;
  for (int i = 1; i <= f->total; ++i) {
    if (!wanted(i)) continue;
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
    // A Maildir's file gets its name now, so the note below can name it.
    const std::string maildir_name = is_maildir(f->opts.mailbox) ? fresh_unique_name() : "";
    if (f->opts.keep) {
      // The id is noted as pending with the mailbox size before the append,
      // so a run killed between the append and the next note still knows.
      kept.pending = ids[static_cast<std::size_t>(i)];
      kept.pending_size = platform::file_size(f->opts.mailbox);
      kept.pending_name = maildir_name;
      if (save_uidls(f->uidl_path, kept, &err) != 0) {
        (void)quit(f);
        return write_error(POP3_MAILBOX_FAILED, "pop3: could not note the messages fetched: " +
                                                    err + "." + progress(*f));
      }
    }
    if (append_message(f->opts.mailbox, &m, platform::now_seconds(), &err, maildir_name) != 0) {
      // What is stored may go from the server; this message stays there.
      (void)quit(f);
      if (f->opts.keep) {
        kept.pending.clear();
        (void)save_uidls(f->uidl_path, kept, &err);
      }
      return write_error(POP3_MAILBOX_FAILED, "pop3: could not add message " + n + " to " +
                                                  f->opts.mailbox + ": " + err +
                                                  ". It is still on the server." + progress(*f));
    }
    ++f->stored;
    if (f->opts.keep) {
      kept.seen.insert(kept.pending);
      kept.pending.clear();
      continue;
    }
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
  if (f->opts.keep) {
    std::string err;
    if (save_uidls(f->uidl_path, kept, &err) != 0) {
      (void)quit(f);
      return write_error(POP3_MAILBOX_FAILED,
                         "pop3: could not note the messages fetched: " + err + "." + progress(*f));
    }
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

// The value of a long option: "--name=VALUE" or "--name VALUE".
bool long_option(int argc, char** argv, int* i, std::string_view name, std::string* value) {
  std::string_view a = argv[*i];
  if (a.substr(0, name.size()) != name) return false;
  if (a.size() == name.size()) {
    if (*i + 1 >= argc) return false;
    *value = argv[++*i];
    return true;
  }
  if (a[name.size()] != '=') return false;
  *value = std::string(a.substr(name.size() + 1));
  return true;
}

}  // namespace

int parse_pop3_arguments(int argc, char** argv, PopOptions* opts, std::string* err) {
  std::vector<std::string> positional;
  bool have_user = false, have_password = false, bad = false;
  for (int i = 1; i < argc && !bad; ++i) {
    char* a = argv[i];
    std::string value;
    if (a[0] == '-' && (a[1] == 'u' || a[1] == 'p')) {
      char opt = a[1];
      char* v = a + 2;
      if (!*v && i + 1 < argc) v = argv[++i];
      if (opt == 'u') {
        opts->user = v;
        have_user = true;
      } else {
        opts->password = v;
        opts->password_from_stdin = opts->password == "-";
        if (opts->password_from_stdin) opts->password.clear();
        have_password = true;
        scrub(v);
      }
    } else if (std::strcmp(a, "-d") == 0) {
      opts->delete_after = true;
    } else if (std::strcmp(a, "-k") == 0) {
      opts->keep = true;
    } else if (long_option(argc, argv, &i, "--trust-file", &value)) {
      opts->trust_file = value;
    } else if (long_option(argc, argv, &i, "--fingerprint", &value)) {
      opts->fingerprint = value;
    } else if (long_option(argc, argv, &i, "--auth", &value)) {
      opts->auth = upper(value);
    } else if (long_option(argc, argv, &i, "--uidl-dir", &value)) {
      opts->uidl_dir = value;
    } else if (a[0] == '-' && a[1]) {
      bad = true;
    } else {
      positional.push_back(a);
    }
  }
  if (bad || !have_user || opts->user.empty() || !have_password || positional.size() != 2) {
    *err = USAGE_TEXT;
    return -1;
  }
  if (!opts->fingerprint.empty() && platform::check_fingerprint(opts->fingerprint, err) != 0) {
    *err = "pop3: --fingerprint: " + *err;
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
  if (parse_server_address(f.opts.host, MailProtocol::POP3, &f.server, &err) != 0)
    return write_error(POP3_USAGE, "pop3: " + err);
  f.user = f.server.user.empty() ? f.opts.user : f.server.user;
  if (f.opts.password_from_stdin) {
    std::getline(std::cin, f.opts.password);
    if (!f.opts.password.empty() && f.opts.password.back() == '\r') f.opts.password.pop_back();
  }
  if (f.opts.password.empty())
    return write_error(POP3_USAGE, "pop3: no password was given for user " + f.user + ".");

  int port = f.server.port;
  // A bare host keeps the services database's port, as ever.
  if (!f.server.url && !f.server.port_given) {
    port = platform::service_port("pop3", "tcp");
    if (port < 0) port = DEFAULT_PORT;
  }

  if (f.opts.keep) {
    std::string dir = f.opts.uidl_dir;
    if (dir.empty() && !platform::get_env("HOME", &dir)) dir = ".";
    f.uidl_path = uidl_file_name(dir, f.user, f.server.host + ":" + std::to_string(port));
    if (load_uidls(f.uidl_path, f.opts.mailbox, &f.uidls, &err) != 0)
      return write_error(POP3_MAILBOX_FAILED, "pop3: " + err + "; nothing was fetched.");
  }

  int timeout_ms = timeout_from_env();
  platform::NetStream stream;
  std::string why;
  if (stream.connect(f.server.host, port, timeout_ms, &why) != platform::ConnectResult::OK)
    return write_error(POP3_NO_CONNECTION, "pop3: could not connect to the POP server " +
                                               f.server.host + ": " + why + ".");
  PopConnection conn(&stream, timeout_ms);
  f.conn = &conn;
  if (f.server.tls == TlsMode::IMPLICIT) {
    if (conn.start_tls(tls_policy(f), &why) != 0)
      return write_error(POP3_NO_CONNECTION, "pop3: no secure connection to the POP server " +
                                                 f.server.host + ": " + why + ".");
    f.tls = true;
  }
  return fetch_all(&f);
}

}  // namespace vek
