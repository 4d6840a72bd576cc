// Direct build of the submission command: one message to the gateway over
// SMTP.  Failures before the connection stands give statuses 4, 2 and 3;
// from then on 1 until the server has accepted the message text.
#include "postout/postout.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>

#include "env/server_address.h"
#include "platform/fs.h"
#include "platform/net.h"
#include "platform/private_file.h"
#include "platform/sasl.h"
#include "platform/tls.h"
#include "postout/recipients.h"
#include "postout/smtp.h"

namespace vek {
namespace {

constexpr std::string_view USAGE_TEXT =
    "501 usage: postout <file> <gateway> <fromuser> <touser_list>\nVersion 1.0\n";
constexpr std::string_view UNREADABLE_TEXT = "\n554 mail file unreadable\n";
constexpr std::string_view CONNECT_FAILED_TEXT = "Failed to connect\n";
constexpr std::string_view ACCEPTED_TEXT = "250 OK\n";
constexpr std::string_view PRESS_RETURN = "\nPress Return to continue: ";
constexpr const char* SERVICE = "smtp";
constexpr const char* PROTOCOL = "tcp";
// Fewer than this many arguments leave the run without a sender or a
// recipient argument.
constexpr std::size_t MIN_ARGUMENTS = 4;

class SocketTransport : public Transport {
 public:
  SocketTransport(platform::NetStream& stream, platform::TlsPolicy policy)
      : stream_(stream), policy_(std::move(policy)) {}
  long read(char* buf, std::size_t size, int timeout_ms) override {
    return stream_.read(buf, size, timeout_ms);
  }
  int write(const char* data, std::size_t size, int timeout_ms) override {
    return stream_.write_all(data, size, timeout_ms);
  }
  int start_tls(std::size_t unread, int timeout_ms, std::string* why) override {
    return stream_.start_tls(policy_, unread, timeout_ms, why);
  }

 private:
  platform::NetStream& stream_;
  platform::TlsPolicy policy_;
};

// The options before the file argument.
struct Options {
  bool password_on_stdin = false;  // -p-
  std::string trust_file;          // --trust-file FILE
  std::string fingerprint;         // --fingerprint sha256:HEX
  std::string mechanism;           // --auth MECH
};

// Takes the options off the front of `args`.  0, or -1 with *err.
int take_options(Arguments* args, Options* o, std::string* err) {
  std::size_t i = 0;
  while (i < args->size()) {
    const std::string& a = (*args)[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "-p-") {
      o->password_on_stdin = true;
      ++i;
      continue;
    }
    if (a != "--trust-file" && a != "--fingerprint" && a != "--auth") break;
    if (i + 1 >= args->size()) {
      *err = a + " needs a value";
      return -1;
    }
    const std::string& v = (*args)[i + 1];
    if (a == "--trust-file") o->trust_file = v;
    if (a == "--fingerprint") {
      if (platform::check_fingerprint(v, err) != 0) return -1;
      o->fingerprint = v;
    }
    if (a == "--auth") {
      if (!platform::sasl_mechanism_known(v)) {
        *err =
            "--auth takes scram-sha-256, scram-sha-1, plain, login, xoauth2 or oauthbearer, "
            "not " +
            v;
        return -1;
      }
      o->mechanism = v;
    }
    i += 2;
  }
  args->erase(args->begin(), args->begin() + static_cast<long>(i));
  return 0;
}

// The checks that need both the options and the address: a login goes only
// over TLS and needs its secret, TLS settings need TLS.  0, or -1 with *err.
int check_security(const Options& o, const ServerAddress& a, std::string* err) {
  bool tls = a.tls != TlsMode::NONE;
  if (!tls && (!o.trust_file.empty() || !o.fingerprint.empty())) {
    *err = "--trust-file and --fingerprint need TLS: write smtps:// or smtp://";
    return -1;
  }
  if (!a.user.empty() && !tls) {
    *err = "no login is ever sent over a plain connection: write smtps:// or smtp:// for " + a.user;
    return -1;
  }
  if (!a.user.empty() && !o.password_on_stdin) {
    *err = "the login " + a.user + " needs its password on standard input (-p-)";
    return -1;
  }
  if (a.user.empty() && (o.password_on_stdin || !o.mechanism.empty())) {
    *err = "a password or --auth needs a login name in the address, as smtps://NAME@host";
    return -1;
  }
  return 0;
}

// The first line of standard input, without its line end.
std::string read_secret() {
  std::string line;
  std::getline(std::cin, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Connects to host's service (or `port` when no service is named).  Returns
// 0 and the descriptor, or -1 with the error text in *err and the system's
// reason in *why.
int net_connect(std::string_view host, const char* service, const char* protocol, int port,
                int timeout_ms, int* fd, std::string* err, std::string* why) {
  if (service && protocol) {
    port = platform::service_port(service, protocol);
    if (port < 0) {
      *err = std::string("\nnet_connect ") + protocol + "/" + service + ": not a service\n";
      *why = "Unknown service";
      return -1;
    }
  }
  switch (platform::tcp_connect(host, port, timeout_ms, fd, why)) {
    case platform::ConnectResult::OK: return 0;
    case platform::ConnectResult::UNKNOWN_HOST:
      *err = "\nnet_connect " + std::string(host) + ": unknown host\n";
      return -1;
    case platform::ConnectResult::SOCKET_ERROR:
      *err = "\nnet_connect socket error (" + *why + ")\n";
      return -1;
    case platform::ConnectResult::CONNECT_ERROR:
      *err = "\nnet_connect connect error(" + *why + ")";
      return -1;
  }
  return -1;
}

// Ends a run that failed: the error file, or the same text on the screen
// followed by a wait for a key when the file cannot be written.
int fail(int status, const Arguments& args, std::string_view error_text) {
  std::string file = !args.empty() ? args[0] : "";
  std::string gateway = args.size() > 1 ? args[1] : "";
  std::string text = postout_headline(status, file, gateway);
  char exit_line[40];
  std::snprintf(exit_line, sizeof exit_line, "\n\nERROR EXIT %d\n", status);
  text += exit_line;
  text += '\n';
  text += error_text;
  text += '\n';
  if (write_error_file(text) != 0) {
    std::fputs(text.c_str(), stderr);
    std::fputs(std::string(PRESS_RETURN).c_str(), stderr);
    std::fflush(stderr);
    (void)std::getchar();
  }
  return status;
}

}  // namespace

std::string postout_headline(int status, std::string_view file, std::string_view gateway) {
  switch (status) {
    case 1: return "Postout: failure during transfer\n";
    case 2:
      return "Postout: could not open the file '" + std::string(file) +
             "'\nThat you wanted to send.\n";
    case 3: return "Postout: could not connect to host " + std::string(gateway) + "\n";
    case 4: return "Postout: usage error \n";
    default: return "";
  }
}

int write_error_file(std::string_view text) {
  return platform::write_private_file(platform::host_path(POSTOUT_ERROR_FILE), text, nullptr);
}

int run_postout(const Arguments& all_args) {
  Arguments args = all_args;
  Options opts;
  std::string err;
  if (take_options(&args, &opts, &err) != 0 || args.size() < MIN_ARGUMENTS) {
    std::string text = err.empty() ? std::string(USAGE_TEXT) : "501 " + err + "\n";
    std::fputs(text.c_str(), stderr);
    return fail(POSTOUT_USAGE, args, text);
  }
  ServerAddress address;
  if (parse_server_address(args[1], MailProtocol::SMTP, &address, &err) != 0 ||
      check_security(opts, address, &err) != 0) {
    std::string text = "501 " + err + "\n";
    std::fputs(text.c_str(), stderr);
    return fail(POSTOUT_USAGE, args, text);
  }
  auto s = std::make_unique<SmtpSession>();  // 5 KB of buffers: not on the stack
  SmtpSecurity& sec = s->security;
  sec.tls = address.tls;
  sec.user = address.user;
  sec.mechanism = opts.mechanism;
  sec.host = address.host;
  sec.port = address.port;
  sec.url = address.url;
  if (opts.password_on_stdin) {
    sec.secret = read_secret();
    if (sec.secret.empty()) {
      std::string text = "501 no password on standard input for the login " + sec.user + "\n";
      std::fputs(text.c_str(), stderr);
      return fail(POSTOUT_USAGE, args, text);
    }
  }

  Envelope env;
  // Local names are qualified with the host alone, never with a scheme or port.
  env.gateway = address.host;
  env.sender = args[2];
  Arguments recipient_args(args.begin() + 3, args.end());

  // A directory opens for reading here but yields nothing.
  std::FILE* message =
      platform::is_directory(args[0]) ? nullptr : platform::open_file(args[0], "r");
  if (!message) return fail(POSTOUT_NO_FILE, args, UNREADABLE_TEXT);

  s->limits = smtp_timeouts_from_env();
  int fd = -1;
  std::string why;
  // A bare host keeps the services database's port, as before.
  bool by_service = !address.url && !address.port_given;
  if (net_connect(address.host, by_service ? SERVICE : nullptr, PROTOCOL, address.port,
                  s->limits.greeting_ms, &fd, &err, &why) != 0) {
    std::fprintf(stderr, "550 %s\n", why.c_str());
    std::fclose(message);
    return fail(POSTOUT_NO_CONNECTION, args, CONNECT_FAILED_TEXT);
  }
  platform::NetStream stream(fd);
  SocketTransport conn(stream,
                       platform::TlsPolicy{address.host, opts.trust_file, opts.fingerprint});
  s->conn = &conn;

  int status = POSTOUT_TRANSFER_FAILED;
  // A list that cannot be read whole sends nothing, not part of the mail.
  if (gather_recipients(recipient_args, &env.recipients, &s->error_text) == 0) {
    for (const auto& r : env.recipients) std::fprintf(stderr, "To: %s\n", r.c_str());
    if (smtp_dialogue(*s, env, message) == 0) {
      s->error_text = ACCEPTED_TEXT;
      status = POSTOUT_OK;
    }
  }
  std::fclose(message);
  flush_output(*s);
  std::fill(sec.secret.begin(), sec.secret.end(), '\0');
  stream.close();
  if (s->connection_failed) status = POSTOUT_NO_CONNECTION;
  if (status != POSTOUT_OK) return fail(status, args, s->error_text);
  return POSTOUT_OK;
}

}  // namespace vek
