/*
 * Carries one stream connection, first plain and then, after start_tls, through a GnuTLS session
 * that lives in the private Tls object. The descriptor comes from connect or the constructor;
 * until start_tls creates a Tls, read and write_all go to net_read and net_write_all. start_tls
 * builds the credentials and session, runs the handshake by polling the socket against one
 * deadline, and then either lets GnuTLS check the chain and host name or compares the SHA-256 pin
 * itself. Only when every step passes is ready set; a failure leaves a Tls that is not ready, so
 * later reads and writes fail instead of going out in the clear. close tries one close_notify,
 * frees the session and closes the descriptor.
 */
#include "platform/tls.h"

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
// Lower case: fingerprint_bytes lowers each input character before comparing, so "SHA256:" is
// accepted too.
constexpr std::string_view SHA256_PREFIX = "sha256:";
constexpr std::size_t SHA256_BYTES = 32;

// Milliseconds left until `deadline`; -1 (no limit) when unlimited.
int remaining_ms(bool limited, Clock::time_point deadline) {
  // Once the deadline has passed this gives 0, so poll returns at once and the caller sees a
  // time-out rather than waiting again.
  if (!limited) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// poll() for one event, restarting after signals.  1 ready, 0 time-out, -1 error.
int wait_for(int fd, short events, bool limited, Clock::time_point deadline) {
  // Each restart after EINTR polls again with what is left of the same deadline, so signals
  // shorten the wait instead of restarting it; any returned event, errors and hang-ups included,
  // counts as ready and the following GnuTLS call reports it.
  for (;;) {
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, remaining_ms(limited, deadline));
    if (r > 0) return 1;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The 32 bytes of a "sha256:HEX" text; false when it is not one.
bool fingerprint_bytes(std::string_view text, std::string* raw) {
  // A colon is skipped only after at least one byte and before more text, so a leading or trailing
  // colon, or one splitting a digit pair ("a:b"), fails; "sha256:AB:cd..." gives bytes 0xab, 0xcd,
  // and exactly 32 bytes (64 digits) must result.
  raw->clear();
  if (text.size() < SHA256_PREFIX.size()) return false;
  for (std::size_t i = 0; i < SHA256_PREFIX.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != SHA256_PREFIX[i]) return false;
  text.remove_prefix(SHA256_PREFIX.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ':' && !raw->empty() && i + 1 < text.size()) {
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return false;
    int hi = hex_value(text[i]), lo = hex_value(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    raw->push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return raw->size() == SHA256_BYTES;
}

// Writes lower-case digits with no colons, e.g. byte 0x3f as "3f", a form fingerprint_bytes reads
// back.
std::string hex_fingerprint(const unsigned char* bytes, std::size_t n) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out(SHA256_PREFIX);
  for (std::size_t i = 0; i < n; ++i) {
    out += DIGITS[bytes[i] >> 4];
    out += DIGITS[bytes[i] & 15];
  }
  return out;
}

// The buffer is sized for an IPv6 address, which also holds an IPv4 one; a literal gets no SNI,
// since server names are DNS names only.
bool is_address_literal(const std::string& host) {
  unsigned char buf[sizeof(in6_addr)];
  return ::inet_pton(AF_INET, host.c_str(), buf) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// The reason a certificate failed, most telling first.
std::string verify_reason(unsigned status) {
  // The first matching bit wins, so a certificate both expired and from an unknown signer is
  // reported as expired.
  if (status & GNUTLS_CERT_EXPIRED) return "certificate has expired";
  if (status & GNUTLS_CERT_NOT_ACTIVATED) return "certificate is not yet valid";
  if (status & GNUTLS_CERT_REVOKED) return "certificate has been revoked";
  if (status & (GNUTLS_CERT_SIGNER_NOT_FOUND | GNUTLS_CERT_SIGNER_NOT_CA)) {
    return "certificate is not trusted";
  }
  if (status & GNUTLS_CERT_UNEXPECTED_OWNER) return "host name does not match";
  if (status & GNUTLS_CERT_INSECURE_ALGORITHM) return "certificate uses an insecure algorithm";
  return "certificate is not trusted";
}

}  // namespace

// The session refers to the credentials, so the destructor frees the session before them.
struct NetStream::Tls {
  gnutls_certificate_credentials_t cred = nullptr;
  gnutls_session_t session = nullptr;
  bool ready = false;  // the handshake succeeded and the certificate was accepted
  ~Tls() {
    if (session) gnutls_deinit(session);
    if (cred) gnutls_certificate_free_credentials(cred);
  }
};

// A null err still gets the answer; only the message is dropped.
int check_fingerprint(std::string_view text, std::string* err) {
  std::string raw;
  if (fingerprint_bytes(text, &raw)) return 0;
  if (err) *err = "a fingerprint is sha256: and 64 hex digits, not " + std::string(text);
  return -1;
}

NetStream::NetStream() = default;
NetStream::NetStream(int fd) : fd_(fd) {}
NetStream::~NetStream() {
  close();
}

ConnectResult NetStream::connect(std::string_view host, int port, int timeout_ms,
                                 std::string* why) {
  // Drops any earlier descriptor and TLS state, so the new connection starts plain.
  close();
  return tcp_connect(host, port, timeout_ms, &fd_, why);
}

bool NetStream::is_tls() const {
  return tls_ && tls_->ready;
}

std::string NetStream::tls_description() const {
  if (!is_tls()) return "";
  const char* version = gnutls_protocol_get_name(gnutls_protocol_get_version(tls_->session));
  const char* cipher = gnutls_cipher_get_name(gnutls_cipher_get(tls_->session));
  return std::string(version ? version : "TLS") + " " + (cipher ? cipher : "");
}

void NetStream::close() {
  if (tls_ && tls_->ready) {
    // One try at close_notify: the socket is non-blocking, so this never waits.
    (void)gnutls_bye(tls_->session, GNUTLS_SHUT_WR);
  }
  tls_.reset();
  net_close(fd_);
  fd_ = -1;
}

long NetStream::read(char* buf, std::size_t size, int timeout_ms) {
  if (fd_ < 0) return -1;
  if (!tls_) return net_read(fd_, buf, size, timeout_ms);
  if (!tls_->ready) return -1;
  // Without a limit the deadline is never read, so its value does not matter.
  bool limited = timeout_ms >= 0;
  auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeout_ms : 0);
  for (;;) {
    // Records GnuTLS has already decrypted do not make the socket readable, so poll is skipped
    // while any are buffered; otherwise buffered data could wait for a time-out.
    if (gnutls_record_check_pending(tls_->session) == 0) {
      int r = wait_for(fd_, POLLIN, limited, deadline);
      if (r == 0) return -2;
      if (r < 0) return -1;
    }
    ssize_t n = gnutls_record_recv(tls_->session, buf, size);
    if (n >= 0) return static_cast<long>(n);
    // A peer that closes without close_notify has still ended the stream.
    if (n == GNUTLS_E_PREMATURE_TERMINATION) return 0;
    if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED || n == GNUTLS_E_REHANDSHAKE) continue;
    // Other non-fatal codes, such as warning alerts, are retried within the same deadline.
    if (!gnutls_error_is_fatal(static_cast<int>(n))) continue;
    return -1;
  }
}

int NetStream::write_all(const char* data, std::size_t size, int timeout_ms, std::string* why) {
  if (fd_ < 0) {
    if (why) *why = std::strerror(EBADF);
    return -1;
  }
  if (!tls_) return net_write_all(fd_, data, size, timeout_ms, why);
  if (!tls_->ready) {
    if (why) *why = "the TLS session failed";
    return -1;
  }
  bool limited = timeout_ms >= 0;
  auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeout_ms : 0);
  while (size > 0) {
    ssize_t n = gnutls_record_send(tls_->session, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) {
      // GnuTLS keeps the record it began; the next call with the same data
      // finishes it.
      int r = wait_for(fd_, POLLOUT, limited, deadline);
      if (r == 1) continue;
      // errno here is the one poll left.
      if (why) *why = r == 0 ? std::strerror(ETIMEDOUT) : std::strerror(errno);
      return -1;
    }
    if (why) *why = gnutls_strerror(static_cast<int>(n));
    return -1;
  }
  return 0;
}

int NetStream::start_tls(const TlsPolicy& policy, std::size_t unread, int timeout_ms,
                         std::string* why) {
  std::string ignored;
  if (!why) why = &ignored;
  // A stream that already has a Tls, even a failed one, cannot try again.
  if (fd_ < 0 || tls_) {
    *why = "no plain connection to start TLS on";
    return -1;
  }
  // Anything the server sent after its go-ahead was sent in the clear and
  // could be an attacker's answer to a command we have not made yet.
  int waiting = 0;
  // FIONREAD catches bytes that arrived but were not yet read by the caller.
  if (unread > 0 || (::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0)) {
    *why = "the server sent plain text before the TLS handshake";
    return -1;
  }
  std::string pin;
  // A malformed pin is refused before any GnuTLS state is made.
  if (!policy.fingerprint.empty() && !fingerprint_bytes(policy.fingerprint, &pin)) {
    (void)check_fingerprint(policy.fingerprint, why);
    return -1;
  }

  // Made before the first failure can happen, so every early return leaves a non-ready Tls and the
  // stream refuses further use.
  tls_ = std::make_unique<Tls>();
  Tls& t = *tls_;
  if (gnutls_certificate_allocate_credentials(&t.cred) != GNUTLS_E_SUCCESS) {
    *why = "TLS credentials could not be allocated";
    return -1;
  }
  // A trust file takes the place of the system store; with a pin and no trust file no store is
  // loaded, since the chain is not checked then.
  if (!policy.trust_file.empty()) {
    int n = gnutls_certificate_set_x509_trust_file(t.cred, policy.trust_file.c_str(),
                                                   GNUTLS_X509_FMT_PEM);
    // The call returns how many certificates it loaded, so 0 means a readable file with none in
    // it.
    if (n <= 0) {
      *why = "no certificates could be read from the trust file " + policy.trust_file +
             (n < 0 ? std::string(" (") + gnutls_strerror(n) + ")" : std::string());
      return -1;
    }
  } else if (pin.empty()) {
    if (gnutls_certificate_set_x509_system_trust(t.cred) <= 0) {
      *why = "the system trust store has no certificates";
      return -1;
    }
  }
  // GNUTLS_NO_SIGNAL makes sends to a closed peer fail with an error instead of raising SIGPIPE.
  if (gnutls_init(&t.session, GNUTLS_CLIENT | GNUTLS_NO_SIGNAL) != GNUTLS_E_SUCCESS) {
    // Cleared so the destructor does not deinit a session that was never made.
    t.session = nullptr;
    *why = "a TLS session could not be made";
    return -1;
  }
  int rc = gnutls_set_default_priority(t.session);
  if (rc == GNUTLS_E_SUCCESS)
    rc = gnutls_credentials_set(t.session, GNUTLS_CRD_CERTIFICATE, t.cred);
  if (rc == GNUTLS_E_SUCCESS && !policy.host.empty() && !is_address_literal(policy.host))
    rc = gnutls_server_name_set(t.session, GNUTLS_NAME_DNS, policy.host.data(), policy.host.size());
  if (rc != GNUTLS_E_SUCCESS) {
    *why = gnutls_strerror(rc);
    return -1;
  }
  // Chain and name are checked by GnuTLS during the handshake only when there is no pin; with a
  // pin, an empty host is allowed.
  if (pin.empty()) {
    if (policy.host.empty()) {
      *why = "no host name to check the certificate against";
      return -1;
    }
    gnutls_session_set_verify_cert(t.session, policy.host.c_str(), 0);
  }
  gnutls_transport_set_int(t.session, fd_);
  // Zero turns off GnuTLS's own handshake limit.
  gnutls_handshake_set_timeout(t.session, 0);  // our deadline below rules

  bool limited = timeout_ms >= 0;
  auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeout_ms : 0);
  for (;;) {
    rc = gnutls_handshake(t.session);
    if (rc == GNUTLS_E_SUCCESS) break;
    if (rc == GNUTLS_E_AGAIN || rc == GNUTLS_E_INTERRUPTED) {
      // The direction tells whether the handshake stopped on sending (1) or receiving (0), so the
      // wait is for the event it needs.
      short ev = gnutls_record_get_direction(t.session) ? POLLOUT : POLLIN;
      int r = wait_for(fd_, ev, limited, deadline);
      if (r == 1) continue;
      *why = r == 0 ? "no TLS answer from the server in time" : std::strerror(errno);
      return -1;
    }
    if (rc == GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR) {
      *why = verify_reason(gnutls_session_get_verify_cert_status(t.session));
      return -1;
    }
    // Non-fatal codes, such as warning alerts, just run the handshake again.
    if (!gnutls_error_is_fatal(rc)) continue;
    if (rc == GNUTLS_E_PREMATURE_TERMINATION || rc == GNUTLS_E_PULL_ERROR ||
        rc == GNUTLS_E_PUSH_ERROR) {
      *why = "the server closed the connection during the TLS handshake";
    } else {
      *why = std::string("TLS handshake failed: ") + gnutls_strerror(rc);
    }
    return -1;
  }

  if (!pin.empty()) {
    unsigned count = 0;
    // The first certificate in the list is the server's own, so the pin matches that one and not a
    // CA.
    const gnutls_datum_t* certs = gnutls_certificate_get_peers(t.session, &count);
    if (!certs || count == 0) {
      *why = "the server sent no certificate";
      return -1;
    }
    unsigned char digest[SHA256_BYTES];
    std::size_t size = sizeof digest;
    if (gnutls_fingerprint(GNUTLS_DIG_SHA256, &certs[0], digest, &size) != GNUTLS_E_SUCCESS ||
        size != SHA256_BYTES) {
      *why = "the certificate's fingerprint could not be computed";
      return -1;
    }
    // The server's fingerprint goes into the message, so the user can compare it and choose
    // whether to pin it.
    if (std::memcmp(digest, pin.data(), SHA256_BYTES) != 0) {
      *why = "fingerprint does not match (the server's is " + hex_fingerprint(digest, size) + ")";
      return -1;
    }
  }
  // Set only here, after handshake and every check, so is_tls, read and write_all accept the
  // session from now on.
  t.ready = true;
  return 0;
}

}  // namespace platform
