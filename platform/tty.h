// The keyboard and the terminal mode.  The terminal's escape sequences for
// the cursor and paging keys come back as the DOS pair 0 + scan code, so the
// key reader above sees what the DOS console gave.
#pragma once

namespace platform {

// DOS scan codes of the extended keys we translate.
constexpr int SCAN_HOME = 0x47;
constexpr int SCAN_UP = 0x48;
constexpr int SCAN_PGUP = 0x49;
constexpr int SCAN_LEFT = 0x4B;
constexpr int SCAN_RIGHT = 0x4D;
constexpr int SCAN_END = 0x4F;
constexpr int SCAN_DOWN = 0x50;
constexpr int SCAN_PGDN = 0x51;

// The standard streams and whether one is a terminal (when standard input
// is not, there is no keyboard to ask; when standard output is not, text
// goes there plainly, not through a pager).
enum class StdStream { input, output };
bool is_terminal(StdStream stream);

// Raw mode (no echo, no line buffering, signals on) or back to the mode the
// terminal had when the program started.  Harmless without a terminal.
void tty_raw(bool on);
// Async-signal-safe restore of the original mode (for fatal signals).
void tty_restore_now();

constexpr int KEY_EOF = -1;
constexpr int KEY_INTERRUPTED = -2;

// Next byte of keyboard input without echo: a byte 0..255, KEY_EOF at end of
// input, KEY_INTERRUPTED when a signal broke the wait.  Cursor-key sequences
// are returned as 0 followed (next call) by the scan code.
int read_key_byte();

// True when a key can be read within `timeout_ms` milliseconds (0: is one
// waiting now).  The end of input counts as a key.
bool key_ready(int timeout_ms);

// Writes bytes to the terminal (standard output), unbuffered by us.
void tty_write(const char* data, unsigned long size);

// The window's size as the terminal reports it (standard output, else
// standard input); false when neither is a terminal that knows its size.
bool tty_size(int* rows, int* columns);

// Catches SIGWINCH without restarting reads, so a blocked key read returns
// and the reader sees the change through take_resize.
void install_resize_handler();
// True once after each change of the window's size.
bool take_resize();

}  // namespace platform
