// Direct build of the submission command: one message to the gateway over
// SMTP.  Failures before the connection stands give statuses 4, 2 and 3;
// from then on 1 until the server has accepted the message text.
#include "postout/postout.h"

#include <cstdio>
#include <memory>

#include "platform/fs.h"
#include "platform/net.h"
#include "platform/private_file.h"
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
constexpr int DEFAULT_PORT = 25;
// Fewer than this many arguments leave the run without a sender or a
// recipient argument.
constexpr std::size_t MIN_ARGUMENTS = 4;

class SocketTransport : public Transport {
 public:
  explicit SocketTransport(int fd) : fd_(fd) {}
  long read(char* buf, std::size_t size, int timeout_ms) override {
    return platform::net_read(fd_, buf, size, timeout_ms);
  }
  int write(const char* data, std::size_t size, int timeout_ms) override {
    return platform::net_write_all(fd_, data, size, timeout_ms);
  }

 private:
  int fd_;
};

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

int run_postout(const Arguments& args) {
  if (args.size() < MIN_ARGUMENTS) {
    std::fputs(std::string(USAGE_TEXT).c_str(), stderr);
    return fail(POSTOUT_USAGE, args, USAGE_TEXT);
  }
  Envelope env;
  env.gateway = args[1];
  env.sender = args[2];
  Arguments recipient_args(args.begin() + 3, args.end());

  // A directory opens for reading here but yields nothing.
  std::FILE* message =
      platform::is_directory(args[0]) ? nullptr : platform::open_file(args[0], "r");
  if (!message) return fail(POSTOUT_NO_FILE, args, UNREADABLE_TEXT);

  auto s = std::make_unique<SmtpSession>();  // 5 KB of buffers: not on the stack
  s->limits = smtp_timeouts_from_env();
  int fd = -1;
  std::string err, why;
  if (net_connect(env.gateway, SERVICE, PROTOCOL, DEFAULT_PORT, s->limits.greeting_ms, &fd, &err,
                  &why) != 0) {
    std::fprintf(stderr, "550 %s\n", why.c_str());
    std::fclose(message);
    return fail(POSTOUT_NO_CONNECTION, args, CONNECT_FAILED_TEXT);
  }
  SocketTransport conn(fd);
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
  platform::net_close(fd);
  if (status != POSTOUT_OK) return fail(status, args, s->error_text);
  return POSTOUT_OK;
}

}  // namespace vek
