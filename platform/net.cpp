/*
 * Client TCP over non-blocking sockets. Every wait goes through wait_for's poll, against a
 * deadline fixed on entry, so retries and partial transfers do not add up to more than the
 * caller's time-out. tcp_connect resolves the name and tries each address in turn with
 * connect_one; net_read and net_write_all then move bytes on the descriptor it returns.
 */
#include "platform/net.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, or -1 (no limit) when the caller gave
// no limit.
int remaining_ms(bool limited, Clock::time_point deadline) {
  if (!limited) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // A passed deadline gives 0, so poll checks readiness once and returns at once.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// poll() for one event, restarting after signals.  1 ready, 0 time-out, -1 error.
int wait_for(int fd, short events, int timeout_ms) {
  bool limited = timeout_ms >= 0;
  // The deadline is fixed once, so a signal that restarts poll does not restart the time-out.
  auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeout_ms : 0);
  for (;;) {
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, remaining_ms(limited, deadline));
    if (r > 0) return 1;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

// One non-blocking connect to one address, bounded by `timeout_ms`.
// Returns the descriptor, or -1 with errno set (ETIMEDOUT on time-out).
int connect_one(const addrinfo* ai, int timeout_ms, bool* socket_failed) {
  int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) {
    *socket_failed = true;
    return -1;
  }
  // An immediate success needs no wait.
  if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS) {
    int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  int r = wait_for(fd, POLLOUT, timeout_ms);
  int soerr = 0;
  socklen_t len = sizeof soerr;
  // Writability alone does not mean the socket is connected; SO_ERROR holds the outcome of the
  // connect.
  if (r == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len) == 0 && soerr == 0) return fd;
  // A time-out becomes ETIMEDOUT, a poll failure keeps poll's errno, and otherwise the socket's
  // pending error is used.
  int e = r == 0 ? ETIMEDOUT : (r < 0 ? errno : soerr);
  ::close(fd);
  errno = e;
  return -1;
}

}  // namespace

int service_port(const char* service, const char* protocol) {
  const servent* se = ::getservbyname(service, protocol);
  if (!se) return -1;
  return ntohs(static_cast<uint16_t>(se->s_port));
}

ConnectResult tcp_connect(std::string_view host, int port, int timeout_ms, int* fd,
                          std::string* why) {
  *fd = -1;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port is passed as decimal text, so AI_NUMERICSERV skips the service lookup.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  std::string h(host);
  std::string p = std::to_string(port);
  int g = ::getaddrinfo(h.c_str(), p.c_str(), &hints, &list);
  if (g != 0 || !list) {
    if (why) *why = g == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(g);
    return ConnectResult::UNKNOWN_HOST;
  }
  bool socket_failed = false;
  int err = 0;
  for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
    // Reset for each address, so SOCKET_ERROR is reported only when the last address tried could
    // not get a socket.
    socket_failed = false;
    *fd = connect_one(ai, timeout_ms, &socket_failed);
    if (*fd >= 0) break;
    // err keeps the last address's failure, and that is the one *why reports.
    err = errno;
  }
  ::freeaddrinfo(list);
  if (*fd >= 0) return ConnectResult::OK;
  if (why) *why = std::strerror(err);
  return socket_failed ? ConnectResult::SOCKET_ERROR : ConnectResult::CONNECT_ERROR;
}

long net_read(int fd, char* buf, std::size_t size, int timeout_ms) {
  bool limited = timeout_ms >= 0;
  auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeout_ms : 0);
  for (;;) {
    int r = wait_for(fd, POLLIN, remaining_ms(limited, deadline));
    if (r == 0) return -2;
    if (r < 0) return -1;
    ssize_t n = ::recv(fd, buf, size, 0);
    if (n >= 0) return static_cast<long>(n);
    // An empty readiness or an interrupted recv loops back to wait against the same deadline.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
  }
}

int net_write_all(int fd, const char* data, std::size_t size, int timeout_ms, std::string* why) {
  bool limited = timeout_ms >= 0;
  auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeout_ms : 0);
  while (size > 0) {
    // MSG_NOSIGNAL: a peer that hung up must show up as an error here (and a
    // failed read later), not end the program with SIGPIPE.
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int r = wait_for(fd, POLLOUT, remaining_ms(limited, deadline));
      if (r == 1) continue;
      if (why) *why = r == 0 ? std::strerror(ETIMEDOUT) : std::strerror(errno);
      return -1;
    }
    // A send that writes 0 bytes with no error is reported as EIO.
    if (why) *why = std::strerror(n < 0 ? errno : EIO);
    return -1;
  }
  return 0;
}

void net_close(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace platform
