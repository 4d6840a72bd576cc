// TCP client sockets for the network programs: service lookup, connecting
// with a bounded wait, and reads and writes that never wait longer than the
// caller allows.  The descriptor is a plain int, as the package's callers
// expect; -1 means "no connection".
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Port of a named service ("smtp"/"tcp") from the services database, in host
// byte order; -1 when there is no such entry.
[[nodiscard]] int service_port(const char* service, const char* protocol);

enum class ConnectResult {
  OK,
  UNKNOWN_HOST,   // the name does not resolve
  SOCKET_ERROR,   // no socket could be made
  CONNECT_ERROR,  // every address refused, failed or timed out
};

// Resolves `host` (IPv4 or IPv6) and connects a stream socket to `port` on
// the first address that answers within `timeout_ms`.  On success *fd is the
// connected descriptor, non-blocking: use it only through net_read and
// net_write_all, which do the waiting.  Otherwise *why is the system's text for
// the failure (resolver or errno text).
[[nodiscard]] ConnectResult tcp_connect(std::string_view host, int port, int timeout_ms, int* fd,
                                        std::string* why);

// Waits at most `timeout_ms` (negative: no limit) for data, then reads up to
// `size` bytes.  Returns the count, 0 at the end of the stream, -1 on error,
// -2 on time-out.
[[nodiscard]] long net_read(int fd, char* buf, std::size_t size, int timeout_ms);

// Writes every byte within `timeout_ms` in all (negative: no limit), so a
// peer that takes a byte now and then cannot stretch the wait.  A closed
// peer is an error, never a signal.
// Returns 0, or -1 (error or time-out; *why says which when given).
[[nodiscard]] int net_write_all(int fd, const char* data, std::size_t size, int timeout_ms,
                                std::string* why = nullptr);

// Closes the descriptor; -1 is ignored.
void net_close(int fd);

}  // namespace platform
