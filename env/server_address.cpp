/*
 * Parses the server addresses users write for SMTP and POP3 into a ServerAddress, and writes them
 * back as text. parse_server_address trims the text and matches an optional scheme against the
 * SCHEMES table, which sets the TLS mode, the insecure flag and the default port. It then takes
 * off an optional %-escaped user before the last '@' and splits the host from the port, with or
 * without IPv6 brackets. Without a scheme the port defaults to 25 or 110, and a user is refused.
 * server_address_text finds the scheme again from the protocol, TLS mode and insecure flag to
 * rebuild the prefix.
 */
#include "env/server_address.h"

#include <array>
#include <cctype>

namespace vek {
namespace {

// One row per accepted scheme name: the protocol it belongs to, its TLS mode, whether no login may
// be sent, and the port used when none is written.
struct Scheme {
  std::string_view name;
  MailProtocol protocol;
  TlsMode tls;
  bool insecure;
  int port;
};

// Each protocol has one row per pairing of TLS mode and insecure flag, so the reverse lookup in
// server_address_text finds at most one row.
constexpr std::array<Scheme, 6> SCHEMES = {{
    {"smtps", MailProtocol::SMTP, TlsMode::IMPLICIT, false, 465},
    {"smtp", MailProtocol::SMTP, TlsMode::STARTTLS, false, 587},
    {"smtp+insecure", MailProtocol::SMTP, TlsMode::NONE, true, 25},
    {"pop3s", MailProtocol::POP3, TlsMode::IMPLICIT, false, 995},
    {"pop3", MailProtocol::POP3, TlsMode::STARTTLS, false, 110},
    {"pop3+insecure", MailProtocol::POP3, TlsMode::NONE, true, 110},
}};
// Ports for a bare host written without a scheme; they equal the ports of the +insecure rows.
constexpr int SMTP_PLAIN_PORT = 25;
constexpr int POP3_PLAIN_PORT = 110;
constexpr int MAX_PORT = 65535;
constexpr std::string_view SEPARATOR = "://";

// isspace also removes newlines and carriage returns, unlike is_blank in env/strings.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The accepted forms, quoted in the error messages.
std::string_view forms(MailProtocol p) {
  return p == MailProtocol::SMTP ? "smtps://, smtp:// or smtp+insecure://"
                                 : "pop3s://, pop3:// or pop3+insecure://";
}

// "an SMTP", "a POP3": the name with its article.
std::string_view server_kind(MailProtocol p) {
  return p == MailProtocol::SMTP ? "an SMTP" : "a POP3";
}

// Either letter case is accepted; -1 for anything else.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes undone; false on a broken escape or a control character.
bool decode_user(std::string_view in, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      if (i + 2 >= in.size()) return false;
      int hi = hex_digit(in[i + 1]), lo = hex_digit(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Tested after decoding, so an escaped control character such as %0A is refused too; bytes
    // from 128 up pass.
    if (static_cast<unsigned char>(c) < ' ' || c == 127) return false;
    out->push_back(c);
  }
  return !out->empty();
}

// Five digits at most keep the value far from int overflow before the range test. "0" and signs
// are refused; "00025" is read as 25.
bool parse_port(std::string_view s, int* port) {
  if (s.empty() || s.size() > 5) return false;
  int v = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > MAX_PORT) return false;
  *port = v;
  return true;
}

// A colon is allowed here, since a bracketed IPv6 address reaches this test without its brackets.
bool host_chars_ok(std::string_view h) {
  for (char c : h) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= ' ' || u == 127 || c == '/' || c == '@' || c == '[' || c == ']') return false;
  }
  return !h.empty();
}

}  // namespace

int parse_server_address(std::string_view text, MailProtocol protocol, ServerAddress* out,
                         std::string* err) {
  *out = ServerAddress{};
  std::string_view rest = trim(text);
  std::string_view original = rest;
  if (rest.empty()) {
    *err = "no server named";
    return -1;
  }
  // Set before the scheme lookup, so a bare host keeps the plain port unless one is written.
  out->port = protocol == MailProtocol::SMTP ? SMTP_PLAIN_PORT : POP3_PLAIN_PORT;
  std::size_t sep = rest.find(SEPARATOR);
  if (sep != std::string_view::npos) {
    std::string name = lower(rest.substr(0, sep));
    const Scheme* found = nullptr;
    for (const auto& s : SCHEMES)
      if (s.name == name) found = &s;
    if (!found) {
      *err = "unknown kind of server address " + name + "://; " +
             std::string(server_kind(protocol)) + " server is written " +
             std::string(forms(protocol));
      return -1;
    }
    if (found->protocol != protocol) {
      *err = name + ":// names " + std::string(server_kind(found->protocol)) + " server; " +
             std::string(server_kind(protocol)) + " server is written " +
             std::string(forms(protocol));
      return -1;
    }
    out->url = true;
    out->tls = found->tls;
    out->insecure = found->insecure;
    out->port = found->port;
    rest.remove_prefix(sep + SEPARATOR.size());
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    // The test covers the user part too, so a '/' in a user name must be escaped.
    if (rest.find_first_of("/?#") != std::string_view::npos) {
      *err = "a server address has no path: " + std::string(original);
      return -1;
    }
    // Everything before the last '@' is the user, so the host can never contain '@'.
    std::size_t at = rest.rfind('@');
    if (at != std::string_view::npos) {
      if (!decode_user(rest.substr(0, at), &out->user)) {
        *err = "the user name in " + std::string(original) +
               " is empty or badly escaped (write @ in it as %40)";
        return -1;
      }
      rest.remove_prefix(at + 1);
    }
  } else if (rest.find('@') != std::string_view::npos) {
    *err = "a user name needs the full form, such as " +
           std::string(protocol == MailProtocol::SMTP ? "smtps://" : "pop3s://") +
           std::string(rest);
    return -1;
  }

  std::string_view host = rest, port;
  bool has_port = false;
  // "[::1]:25" gives host "::1" and port "25"; "[]" leaves an empty host, which host_chars_ok
  // refuses.
  if (!rest.empty() && rest.front() == '[') {
    std::size_t close = rest.find(']');
    if (close == std::string_view::npos) {
      *err = "no ] after the IPv6 address in " + std::string(original);
      return -1;
    }
    host = rest.substr(1, close - 1);
    std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        *err = "unexpected text after ] in " + std::string(original);
        return -1;
      }
      port = after.substr(1);
      has_port = true;
    }
  } else {
    std::size_t colon = rest.find(':');
    // In the bare form, "fe80::1" is kept whole as the host with the default port.
    if (colon != std::string_view::npos && rest.find(':', colon + 1) != std::string_view::npos) {
      // More than one colon: a bare IPv6 address, which can carry no port.
      if (out->url) {
        *err = "write an IPv6 address in brackets: [" + std::string(rest) + "]";
        return -1;
      }
    } else if (colon != std::string_view::npos) {
      host = rest.substr(0, colon);
      port = rest.substr(colon + 1);
      has_port = true;
    }
  }
  if (!host_chars_ok(host)) {
    *err = "no usable host name in " + std::string(original);
    return -1;
  }
  // "host:" gives an empty port, which parse_port refuses; port_given is set only for a port
  // actually written.
  if (has_port) {
    if (!parse_port(port, &out->port)) {
      *err = "the port in " + std::string(original) + " is not a number from 1 to 65535";
      return -1;
    }
    out->port_given = true;
  }
  out->host = std::string(host);
  return 0;
}

std::string server_address_text(const ServerAddress& a, MailProtocol protocol) {
  // A host holding ':' gets its brackets back, so the text parses to the same host again. The port
  // is always written, default or not.
  std::string host = a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host;
  std::string hostport = host + ":" + std::to_string(a.port);
  if (!a.url) return hostport;
  for (const auto& s : SCHEMES)
    if (s.protocol == protocol && s.tls == a.tls && s.insecure == a.insecure)
      return std::string(s.name) + "://" + hostport;
  // Reached for a bare address, or for a TLS mode and insecure flag that no row has.
  return hostport;
}

}  // namespace vek
