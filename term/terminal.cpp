// The driver writes the fixed "ansi" sequences and keeps its own idea of the
// cursor so it can choose the shortest motion.  The terminal wraps by itself
// at the right margin; after a character lands in the last column the
// driver marks a wrap as pending and swallows the next CR/LF, or a line that
// exactly fills the width would be followed by a blank one.
#include "term/terminal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "env/columns.h"
#include "env/strings.h"
#include "platform/charset.h"
#include "platform/system.h"
#include "platform/tty.h"

namespace vek {
namespace {

constexpr std::string_view CLEAR = "\033[;H\033[2J";
constexpr std::string_view ADDRESS = "\033[%i%d;%dH";
constexpr std::string_view UP = "\033[A";
constexpr std::string_view DOWN = "\033[B";
constexpr std::string_view RIGHT = "\033[C";
constexpr std::string_view LEFT = "\b";
constexpr std::string_view STANDOUT_ON = "\033[7m";
constexpr std::string_view ATTR_OFF = "\033[m\033[1;37m";
constexpr std::string_view UNDERLINE_ON = "\033[4m";
constexpr std::string_view CLEAR_EOL = "\033[K";
constexpr std::string_view KEYPAD_ON = "\033[?1h\033=";
constexpr std::string_view KEYPAD_OFF = "\033[?1l\033>";
constexpr int TAB_WIDTH = 8;
constexpr int RELATIVE_LIMIT = 5;  // relative moves below this distance

void emit(Terminal& t, std::string_view s) {
  t.out_buffer.append(s);
}

int write_cap(Terminal& t, const std::string& cap) {
  if (cap.empty()) return -1;
  emit(t, cap);
  flush(t);
  return 0;
}

void absolute_move(Terminal& t, int row, int column) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "\033[%d;%dH", row + 1, column + 1);
  emit(t, buf);
}

// The DOS console's extended keys, as the ANSI sequence the key table holds.
// Page Up and Page Down act as the left and right arrows.
std::string_view sequence_for_scan(int scan) {
  switch (scan) {
    case platform::SCAN_HOME: return "\033[H";
    case platform::SCAN_UP: return "\033[A";
    case platform::SCAN_PGUP: return "\033[D";
    case platform::SCAN_LEFT: return "\033[D";
    case platform::SCAN_RIGHT: return "\033[C";
    case platform::SCAN_END: return "\033[E";
    case platform::SCAN_DOWN: return "\033[B";
    case platform::SCAN_PGDN: return "\033[C";
  }
  return {};
}

int default_key_source() {
  for (;;) {
    if (platform::take_resize()) return KEY_RESIZED;
    int c = platform::read_key_byte();
    if (c == platform::KEY_INTERRUPTED) {
      if (platform::pending_interrupts() > 0) return 3;
      continue;
    }
    return c == platform::KEY_EOF ? KEY_END_OF_INPUT : c;
  }
}

bool default_take_interrupt() {
  if (platform::pending_interrupts() == 0) return false;
  platform::clear_interrupts();
  platform::install_interrupt_handler();
  return true;
}

// The cursor after a character of `width` columns went out.
void advance(Terminal& t, int width) {
  if (t.col + width >= t.columns) {
    t.col = 0;
    t.wrap_moved_row = t.row < t.lines;
    if (t.wrap_moved_row) ++t.row;
    t.wrap_pending = true;
    return;
  }
  t.col += width;
  t.wrap_pending = false;
}

// A character that would go past the last cell of the bottom row: the
// terminal would scroll the whole screen for it, so it is not written.
bool past_last_cell(const Terminal& t, int width) {
  if (t.row < t.lines || !t.has_terminal) return false;
  if (t.wrap_pending && !t.wrap_moved_row) return true;
  return t.col + width > t.columns;
}

}  // namespace

void init_terminal(Terminal& t) {
  t.cap_clear = CLEAR;
  t.cap_address = ADDRESS;
  t.cap_up = UP;
  t.cap_down = DOWN;
  t.cap_right = RIGHT;
  t.cap_left = LEFT;
  t.cap_so = t.cap_hs = t.cap_us = "";
  t.cap_so = STANDOUT_ON;
  t.cap_se = ATTR_OFF;
  t.cap_us = UNDERLINE_ON;
  t.cap_ue = ATTR_OFF;
  t.cap_hs = STANDOUT_ON;
  t.cap_he = ATTR_OFF;
  t.cap_eol = CLEAR_EOL;
  t.cap_ks = KEYPAD_ON;
  t.cap_ke = KEYPAD_OFF;
  t.key_up = UP;
  t.key_down = DOWN;
  t.key_left = "\033[D";
  t.key_right = RIGHT;
  t.row = t.col = 0;
  t.wrap_pending = false;
}

std::string get_capability(const Terminal& t, std::string_view name) {
  if (name == "so") return t.cap_hs;
  if (name == "se") return t.cap_he;
  return {};
}

void take_locale_charset(Terminal& t, bool full_screen) {
  t.charset = platform::terminal_charset();
  if (!full_screen) return;
  const std::string cs = lower_copy(t.charset);
  t.utf8 = cs == "utf-8";
  t.eight_bit = !t.utf8 && cs != "ansi_x3.4-1968";
}

std::string display_charset(const Terminal& t) {
  return t.utf8 ? std::string("UTF-8") : t.charset;
}

void update_size(Terminal& t) {
  int rows = 25, columns = 80;
  if (t.size_source) {
    t.size_source(&rows, &columns);
  } else {
    int tty_rows = 0, tty_columns = 0;
    if (platform::tty_size(&tty_rows, &tty_columns)) {
      rows = tty_rows;
      columns = tty_columns;
    }
    // Set by hand, they win over the tty, as for other full-screen programs.
    std::string v;
    if (platform::get_env("LINES", &v) && std::atoi(v.c_str()) > 0) rows = std::atoi(v.c_str());
    if (platform::get_env("COLUMNS", &v) && std::atoi(v.c_str()) > 0)
      columns = std::atoi(v.c_str());
  }
  t.lines = std::max(rows, 1) - 1;
  t.columns = std::max(columns, 1);
}

void handle_resize(Terminal& t) {
  update_size(t);
  ++t.size_changes;
  t.wrap_pending = false;
  if (t.row > t.lines) t.row = t.lines;
  if (t.col >= t.columns) t.col = t.columns - 1;
  if (t.on_resize) {
    // A redraw may wait for keys itself; the hook stays out of the way.
    std::function<void()> redraw = t.on_resize;
    redraw();
  }
  flush(t);
}

bool fits(const Terminal& t, int rows, int columns) {
  return t.lines + 1 >= rows && t.columns >= columns;
}

void show_too_small(Terminal& t) {
  clear_screen(t);
  write_text(t, fit_text(TOO_SMALL_TEXT, t.columns - 1, false, false));
}

void raw(Terminal& t, bool on) {
  flush(t);
  if (t.has_terminal && !t.out) platform::tty_raw(on);
  t.raw_mode = on;
}

bool is_raw(const Terminal& t) {
  return t.raw_mode;
}

void flush(Terminal& t) {
  if (t.out_buffer.empty()) return;
  if (t.out) {
    t.out(t.out_buffer);
  } else {
    // Past stdio, whose buffer a signal during a blocked write would lose.
    platform::tty_write(t.out_buffer.data(), t.out_buffer.size());
  }
  t.out_buffer.clear();
}

void write_raw(Terminal& t, std::string_view bytes) {
  emit(t, bytes);
  flush(t);
}

int clear_screen(Terminal& t) {
  if (t.cap_clear.empty()) return -1;
  emit(t, t.cap_clear);
  t.row = t.col = 0;
  t.wrap_pending = false;
  flush(t);
  return 0;
}

int move_cursor(Terminal& t, int row, int column) {
  int scroll = 0;
  if (column >= t.columns) column = t.columns - 1;
  if (column < 0) column = 0;
  if (row < 0) row = 0;
  if (row > t.lines) {
    if (column == 0) scroll = row - t.lines;
    row = t.lines;
  }
  if (t.cap_address.empty()) return -1;

  if (t.wrap_pending) {
    // Terminals that defer the wrap still have the cursor in the last
    // column, so a relative move would land one line off, and even the
    // place the driver believes in needs a real move.
    absolute_move(t, row, column);
  } else if (row == t.row) {
    if (column == t.col) {
      // already there
    } else if (column > t.col && column - t.col < RELATIVE_LIMIT && !t.cap_right.empty()) {
      for (int i = t.col; i < column; ++i) emit(t, t.cap_right);
    } else if (column < t.col && t.col - column < RELATIVE_LIMIT && !t.cap_left.empty()) {
      for (int i = column; i < t.col; ++i) emit(t, t.cap_left);
    } else {
      absolute_move(t, row, column);
    }
  } else if (row == t.row + 1 && column == 0) {
    if (t.col != 0) emit(t, "\r");
    emit(t, "\n");
  } else if (column == t.col && row > t.row && row - t.row < RELATIVE_LIMIT &&
             !t.cap_down.empty()) {
    for (int i = t.row; i < row; ++i) emit(t, t.cap_down);
  } else if (column == t.col && row < t.row && t.row - row < RELATIVE_LIMIT && !t.cap_up.empty()) {
    for (int i = row; i < t.row; ++i) emit(t, t.cap_up);
  } else {
    absolute_move(t, row, column);
  }
  t.row = row;
  t.col = column;
  t.wrap_pending = false;
  if (scroll > 0) {
    emit(t, "\r");
    for (int i = 0; i < scroll; ++i) emit(t, "\n");
  }
  flush(t);
  return 0;
}

void cursor_up(Terminal& t, int n) {
  for (; n > 0; --n) {
    emit(t, t.cap_up);
    if (t.row > 0) --t.row;
  }
  flush(t);
}

void cursor_down(Terminal& t, int n) {
  for (; n > 0; --n) {
    emit(t, t.cap_down);
    if (t.row < t.lines) ++t.row;
  }
  flush(t);
}

void cursor_right(Terminal& t, int n) {
  for (; n > 0; --n) {
    emit(t, t.cap_right);
    if (t.col < t.columns) ++t.col;
  }
  flush(t);
}

void cursor_left(Terminal& t, int n) {
  for (; n > 0; --n) {
    emit(t, t.cap_left);
    if (t.col > 0) --t.col;
  }
  flush(t);
}

void write_char(Terminal& t, int c) {
  c &= 0xff;
  switch (c) {
    case 7: emit(t, "\a"); break;
    case 8:
      emit(t, "\b");
      if (t.col > 0) --t.col;
      break;
    case 9: {
      emit(t, "\t");
      int next = (t.col / TAB_WIDTH + 1) * TAB_WIDTH;
      int last_stop = ((t.columns - 1) / TAB_WIDTH) * TAB_WIDTH;
      // Past the last stop before the margin the cursor parks in the last column.
      if (next > last_stop) next = t.columns - 1;
      t.col = next;
      break;
    }
    case 10:
      if (!t.wrap_pending) {
        emit(t, "\n");
        if (t.row < t.lines) ++t.row;
      } else if (t.wrap_moved_row) {
        // The line end after a full line adds no blank line, but the real
        // terminal still holds its cursor in the last column: take it to
        // where we believe it is, or a CR after this would go back a line.
        emit(t, "\r\n");
      }
      break;
    case 13:
      if (!t.wrap_pending) {
        emit(t, "\r");
        t.col = 0;
      }
      return;  // a carriage return leaves a pending wrap pending
    default: {
      if (past_last_cell(t, 1)) return;
      const bool shown = (c >= 32 && c < 127) || (c >= 0xA0 && t.eight_bit && !t.utf8);
      char ch = shown ? static_cast<char>(c) : '?';
      t.out_buffer.push_back(ch);
      advance(t, 1);
      return;
    }
  }
  t.wrap_pending = false;
}

void write_error_stream(Terminal& t, std::string_view text) {
  flush(t);
  std::string out;
  for (char c : text) {
    if (c == '\n' && is_raw(t)) out += '\r';
    out += c;
  }
  std::fputs(out.c_str(), stderr);
  std::fflush(stderr);
}

void write_text(Terminal& t, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    int width = 1;
    std::size_t n = next_display_unit(text.substr(i), t.utf8, &width);
    if (n == 1) {
      write_char(t, static_cast<unsigned char>(text[i]));
    } else if (!past_last_cell(t, width)) {
      emit(t, text.substr(i, n));
      if (width > 0) advance(t, width);
    }
    i += n;
  }
  flush(t);
}

void write_cr(Terminal& t) {
  write_char(t, '\r');
  flush(t);
}

void write_lf(Terminal& t) {
  write_char(t, '\n');
  flush(t);
}

void put_line(Terminal& t, int row, int column, std::string_view text) {
  move_cursor(t, row, column);
  t.label_row = t.row;
  t.label_column = t.col;
  t.label_text.assign(text);
  write_text(t, text);
}

int clear_to_eol(Terminal& t) {
  return write_cap(t, t.cap_eol);
}

int clear_to_eos(Terminal& t) {
  int row = t.row;
  for (int r = row; r <= t.lines; ++r) {
    move_cursor(t, r, r == row ? t.col : 0);
    clear_to_eol(t);
  }
  move_cursor(t, t.lines, 0);
  return -1;
}

int start_standout(Terminal& t) {
  return write_cap(t, t.cap_so);
}
int end_standout(Terminal& t) {
  return write_cap(t, t.cap_se);
}
int start_underline(Terminal& t) {
  return write_cap(t, t.cap_us);
}
int end_underline(Terminal& t) {
  return write_cap(t, t.cap_ue);
}
int start_highlight(Terminal& t) {
  return write_cap(t, t.cap_hs);
}
int end_highlight(Terminal& t) {
  return write_cap(t, t.cap_he);
}
int start_bold(Terminal&) {
  return -1;
}
int end_bold(Terminal&) {
  return -1;
}

void get_position(const Terminal& t, int* row, int* column) {
  *row = t.row;
  *column = t.col;
}

void set_position(Terminal& t, int row, int column) {
  t.row = row;
  t.col = column;
}

void centre_line(Terminal& t, int row, std::string_view text) {
  std::string shown = fit_text(text, t.columns - 1, t.utf8, false);
  int len = text_columns(shown, t.utf8);
  put_line(t, row, (t.columns - len) / 2, shown);
}

int read_char(Terminal& t) {
  flush(t);
  bool interrupted = t.take_interrupt ? t.take_interrupt() : default_take_interrupt();
  if (interrupted) return 3;
  if (!t.pending_input.empty()) {
    int c = static_cast<unsigned char>(t.pending_input.front());
    t.pending_input.erase(0, 1);
    return c;
  }
  for (;;) {
    int c = t.key_source ? t.key_source() : default_key_source();
    if (c == KEY_RESIZED) {
      if (t.resize_as_key) {
        update_size(t);
        ++t.size_changes;
        t.wrap_pending = false;
        return c;
      }
      handle_resize(t);
      continue;
    }
    if (c != 0) return c;
    int scan = t.key_source ? t.key_source() : default_key_source();
    if (scan == KEY_END_OF_INPUT) return scan;
    std::string_view seq = sequence_for_scan(scan);
    if (seq.empty()) continue;  // other extended keys are ignored
    t.pending_input.assign(seq.substr(1));
    return static_cast<unsigned char>(seq[0]);
  }
}

int read_char_or_resize(Terminal& t) {
  t.resize_as_key = true;
  int c = read_char(t);
  t.resize_as_key = false;
  return c;
}

// --- message line ---------------------------------------------------------

void put_message(Terminal& t, std::string_view text) {
  if (!t.has_terminal) {
    emit(t, text);
    emit(t, "\n\r");
    flush(t);
  } else {
    if (text_columns(text, t.utf8) < t.columns) {
      move_cursor(t, t.lines, 0);
      clear_to_eol(t);
      move_cursor(t, t.lines, (t.columns - text_columns(text, t.utf8)) / 2);
      write_text(t, text);
    } else {
      // Longer than the row: the rows above the last take its start, so
      // it ends on the message line whole and nothing scrolls.
      std::vector<std::string> rows;
      for (std::string_view rest = text; !rest.empty();) {
        std::string piece = fit_text(rest, t.columns, t.utf8, false);
        if (piece.empty()) break;
        rest.remove_prefix(piece.size());
        rows.push_back(std::move(piece));
      }
      int row = t.lines - static_cast<int>(rows.size()) + 1;
      for (const std::string& piece : rows) {
        if (row >= 0) {
          move_cursor(t, row, 0);
          clear_to_eol(t);
          write_text(t, piece);
        }
        ++row;
      }
    }
  }
  t.last_message.assign(text);
}

void show_last_message(Terminal& t) {
  std::string m = t.last_message;
  put_message(t, m);
}

void clear_message_line(Terminal& t) {
  move_cursor(t, t.lines, 0);
  clear_to_eol(t);
  t.last_message.clear();
}

void set_last_message(Terminal& t, std::string_view text) {
  t.last_message.assign(text);
}

void put_status_line(Terminal& t, std::string_view text) {
  put_line(t, t.lines - 1, 0, text);
  clear_to_eol(t);
}

void put_prompt_line(Terminal& t, std::string_view text) {
  put_line(t, t.lines - 3, 0, text);
  clear_to_eol(t);
}

void set_notice(Terminal& t, std::string_view text) {
  t.notice.assign(text);
}

void show_notice(Terminal& t) {
  if (t.notice.empty()) return;
  move_cursor(t, t.lines - 15, 0);
  clear_to_eol(t);
  centre_line(t, t.lines - 15, t.notice);
}

void clear_notice(Terminal& t) {
  t.notice.clear();
}

}  // namespace vek
