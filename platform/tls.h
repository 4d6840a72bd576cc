// One connection for the network programs, plain or TLS: the TLS layer is
// GnuTLS, and no other file includes it.  The server's certificate is
// checked against the system trust store (or a trust file of the user's),
// its name against the host we meant to reach, or it is pinned by its
// SHA-256 fingerprint.  Every wait keeps the caller's limit, the handshake
// included.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/net.h"

namespace platform {

// How the server's certificate is judged.
struct TlsPolicy {
  std::string host;         // sent as SNI (unless an address literal); the certificate must name it
  std::string trust_file;   // PEM certificates to trust; empty: the system trust store
  std::string fingerprint;  // "sha256:HEX": this certificate alone is accepted (chain and name
                            // are not checked); empty: chain and name are checked
};

// Checks the form of a pinned fingerprint: "sha256:" and 32 bytes in hex,
// colons between bytes allowed, either case.  Returns 0, or -1 with *err.
[[nodiscard]] int check_fingerprint(std::string_view text, std::string* err);

// A connected stream socket, plain until start_tls succeeds.  Read and
// write codes are those of net_read and net_write_all.
class NetStream {
 public:
  NetStream();
  explicit NetStream(int fd);  // takes over the descriptor
  ~NetStream();                // closes it (a TLS stream says goodbye first, never waiting)
  NetStream(const NetStream&) = delete;
  NetStream& operator=(const NetStream&) = delete;

  // tcp_connect into this stream (which must be closed).
  [[nodiscard]] ConnectResult connect(std::string_view host, int port, int timeout_ms,
                                      std::string* why);

  // Waits at most `timeout_ms` (negative: no limit) for data, then reads up
  // to `size` bytes: the count, 0 at the end of the stream, -1 on error, -2
  // on time-out.
  [[nodiscard]] long read(char* buf, std::size_t size, int timeout_ms);
  // Writes every byte within `timeout_ms` in all.  0, or -1 with *why.
  [[nodiscard]] int write_all(const char* data, std::size_t size, int timeout_ms,
                              std::string* why = nullptr);

  // Runs the TLS handshake on the connection and checks the certificate as
  // `policy` says, all within `timeout_ms`: right after connecting (implicit
  // TLS), or after the server's go-ahead to STARTTLS/STLS.  `unread` is the
  // count of plain bytes the caller has received and not used: nothing may
  // follow the go-ahead, so any such byte (or one already waiting in the
  // socket) refuses the handshake; the caller drops its buffer either way.
  // Returns 0, or -1 with the reason in *why ("certificate has expired",
  // "certificate is not trusted", "host name does not match", "fingerprint
  // does not match", ...); the stream is unusable after a failure.
  [[nodiscard]] int start_tls(const TlsPolicy& policy, std::size_t unread, int timeout_ms,
                              std::string* why);

  bool is_open() const { return fd_ >= 0; }
  bool is_tls() const;
  // "TLS1.3 AES-256-GCM", for logs; empty when plain.
  std::string tls_description() const;
  void close();

 private:
  struct Tls;
  int fd_ = -1;
  std::unique_ptr<Tls> tls_;
};

}  // namespace platform
