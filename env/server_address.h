// Server addresses as users write them for their provider:
//   smtps://[user@]host[:port]          implicit TLS, port 465
//   smtp://[user@]host[:port]           STARTTLS required, port 587
//   smtp+insecure://[user@]host[:port]  plain SMTP, never a login, port 25
//   pop3s://, pop3://, pop3+insecure:// the same for POP3 (995, 110, 110)
//   host or host:port (an IPv6 address in brackets): plain, port 25 or 110
// The user may carry %XX escapes ("joe%40example.org"); the host is kept as
// written, without the brackets of an IPv6 address.
#pragma once
#include <string>
#include <string_view>

namespace vek {

enum class MailProtocol { SMTP, POP3 };

enum class TlsMode {
  NONE,      // plain all along
  IMPLICIT,  // TLS from the first byte
  STARTTLS,  // plain greeting, then STARTTLS/STLS, which must succeed
};

struct ServerAddress {
  TlsMode tls = TlsMode::NONE;
  bool url = false;       // written as scheme://, not as a bare host
  bool insecure = false;  // the +insecure form: no login of any kind is ever sent
  std::string user;       // empty when none was written
  std::string host;
  int port = 0;
  bool port_given = false;  // the port was written, not the default
};

// Parses `text` as an address of a `protocol` server.  Returns 0, or -1
// with *err saying what is wrong (another protocol's scheme, an unknown
// scheme, a bad port, no host, a user in a bare address).
[[nodiscard]] int parse_server_address(std::string_view text, MailProtocol protocol,
                                       ServerAddress* out, std::string* err);

// The address written back in its own form, without the user: for messages.
std::string server_address_text(const ServerAddress& a, MailProtocol protocol);

}  // namespace vek
