#include "platform/tty.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <deque>

namespace platform {
namespace {
struct termios saved_mode;
bool have_saved = false;
bool raw_now = false;
std::deque<int> pending;  // bytes already read but not yet handed out
volatile sig_atomic_t resized = 0;

void on_resize(int) {
  resized = 1;
}

// A lone ESC is told from a sequence by this wait, as a terminal sends a
// whole sequence at once.
constexpr int ESC_WAIT_MS = 50;

int read_byte_wait(int timeout_ms) {
  if (timeout_ms >= 0) {
    struct pollfd p = {0, POLLIN, 0};
    int r = ::poll(&p, 1, timeout_ms);
    if (r <= 0) return -3;  // nothing within the wait
  }
  unsigned char c;
  ssize_t n = ::read(0, &c, 1);
  if (n == 1) return c;
  if (n < 0 && errno == EINTR) return KEY_INTERRUPTED;
  return KEY_EOF;
}

// Maps the body of a CSI/SS3 sequence to a scan code, 0 when unknown.
int scan_for(char final, int number) {
  switch (final) {
    case 'A': return SCAN_UP;
    case 'B': return SCAN_DOWN;
    case 'C': return SCAN_RIGHT;
    case 'D': return SCAN_LEFT;
    case 'H': return SCAN_HOME;
    case 'F': return SCAN_END;
    case '~':
      switch (number) {
        case 1:
        case 7: return SCAN_HOME;
        case 4:
        case 8: return SCAN_END;
        case 5: return SCAN_PGUP;
        case 6: return SCAN_PGDN;
      }
  }
  return 0;
}
}  // namespace

bool is_terminal(StdStream stream) {
  return ::isatty(stream == StdStream::input ? 0 : 1) == 1;
}

void tty_raw(bool on) {
  if (!is_terminal(StdStream::input)) return;
  if (!have_saved) {
    if (::tcgetattr(0, &saved_mode) != 0) return;
    have_saved = true;
  }
  if (on == raw_now) return;
  if (on) {
    struct termios t = saved_mode;
    t.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
    t.c_iflag &= ~(ICRNL | INLCR | IXON);
    t.c_oflag &= ~OPOST;  // the program writes its own "\r\n"
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(0, TCSADRAIN, &t);
  } else {
    ::tcsetattr(0, TCSADRAIN, &saved_mode);
  }
  raw_now = on;
}

void tty_restore_now() {
  if (have_saved && raw_now) ::tcsetattr(0, TCSANOW, &saved_mode);
}

int read_key_byte() {
  if (!pending.empty()) {
    int c = pending.front();
    pending.pop_front();
    return c;
  }
  std::fflush(stdout);
  int c = read_byte_wait(-1);
  // Linux terminals send DEL for the Backspace key, where DOS gave 8.
  if (c == 127) return 8;
  if (c != 27) return c;
  int c2 = read_byte_wait(ESC_WAIT_MS);
  if (c2 < 0) return 27;
  if (c2 != '[' && c2 != 'O') {
    pending.push_back(c2);
    return 27;
  }
  std::deque<int> seen = {c2};
  int number = 0;
  for (;;) {
    int c3 = read_byte_wait(ESC_WAIT_MS);
    if (c3 < 0) break;
    seen.push_back(c3);
    if (c3 >= '0' && c3 <= '9') {
      number = number * 10 + (c3 - '0');
      continue;
    }
    if (c3 == ';') continue;
    int scan = scan_for(static_cast<char>(c3), number);
    if (scan) {
      pending.push_back(scan);
      return 0;
    }
    break;
  }
  // Not a key we know: hand the bytes on as typed.
  for (int b : seen) pending.push_back(b);
  return 27;
}

bool key_ready(int timeout_ms) {
  if (!pending.empty()) return true;
  std::fflush(stdout);
  struct pollfd p = {0, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR && timeout_ms == 0);
  return r != 0;  // an error counts as ready so the reader reports it
}

void tty_write(const char* data, unsigned long size) {
  std::fflush(stdout);
  while (size > 0) {
    ssize_t n = ::write(1, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<unsigned long>(n);
  }
}

bool tty_size(int* rows, int* columns) {
  for (int fd : {1, 0, 2}) {
    struct winsize ws {};
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      *rows = ws.ws_row;
      *columns = ws.ws_col;
      return true;
    }
  }
  return false;
}

void install_resize_handler() {
  struct sigaction sa {};
  sa.sa_handler = on_resize;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: the key read returns to redraw at once
  ::sigaction(SIGWINCH, &sa, nullptr);
}

bool take_resize() {
  if (!resized) return false;
  resized = 0;
  return true;
}

}  // namespace platform
