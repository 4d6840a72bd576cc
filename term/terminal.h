// The terminal driver: the fixed ANSI sequences the package sends, the
// cursor position as the driver believes it (so short motions can be
// chosen), one character-output routine that tracks it, and the key reader
// that hands out cursor keys as ANSI sequences.  On top: the message line.
//
// All output goes through Terminal::out so tests can read it as data; all
// key input comes from Terminal::key_source so tests can script it.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace vek {

// Key codes the reader hands out besides plain bytes.
constexpr int KEY_END_OF_INPUT = -1;  // standard input ended
// What a key source gives when the window changed size; read_char and the
// field editor take it themselves (new size, then on_resize) and read on.
constexpr int KEY_RESIZED = -3;

// The notice a screen shows instead of itself when the window is too small.
constexpr std::string_view TOO_SMALL_TEXT = "Terminal too small";

struct Terminal {
  // Screen values every screen position is computed from.
  int lines = 24;    // LINES: number of the last line, counted from 0
  int columns = 80;  // COLUMNS

  int row = 0;                  // cursor row as the driver believes it (from 0)
  int col = 0;                  // cursor column (from 0)
  bool wrap_pending = false;    // a character went into the last column
  bool wrap_moved_row = false;  // ... and the row was advanced for it (not the last line)
  bool raw_mode = false;        // the full-screen interface is running
  bool has_terminal = true;     // false when standard input is not a terminal
  bool monochrome = false;      // the `monochrome` setting: no colour text ever
  // The terminal shows UTF-8: write_text passes whole printable characters
  // and counts their columns; otherwise every byte >= 0x80 is written as '?'.
  bool utf8 = false;
  // The terminal shows an 8-bit set (the locale's, not ASCII): bytes from
  // 0xA0 on are its characters and pass as they are.
  bool eight_bit = false;
  // The set the terminal shows as iconv names it (the locale's codeset).
  std::string charset = "ANSI_X3.4-1968";

  std::string pending_input;  // rest of an ANSI key sequence being handed out

  std::string last_message;  // the message line, kept to be shown again
  std::string notice;        // stored notice of the index screen, "" if none

  // Capabilities; init_terminal fills them ("ansi").
  std::string cap_clear, cap_address, cap_up, cap_down, cap_right, cap_left;
  std::string cap_so, cap_se, cap_us, cap_ue, cap_hs, cap_he, cap_eol;
  std::string cap_ks, cap_ke;
  std::string key_up, key_down, key_left, key_right;  // cursor keys as input

  // Colour texts (built once, after the settings are read).
  std::string title_colour, normal_colour, menu_colour;

  // Where output goes; default writes to standard output.  Flushed at the
  // end of every operation.
  std::function<void(std::string_view)> out;
  std::string out_buffer;  // collected until flush
  // Where keys come from: a byte 0..255 or KEY_END_OF_INPUT; the DOS pair
  // 0 + scan code for extended keys.  Default reads the keyboard.
  std::function<int()> key_source;
  // Reports a pending interrupt (control-C) and clears it; default asks the
  // platform's counter.
  std::function<bool()> take_interrupt;
  // The window's rows and columns; default: LINES and COLUMNS when set,
  // else what the tty says, else 25x80.
  std::function<void(int* rows, int* columns)> size_source;
  // Redraws the screen being shown after a change of size; set by the
  // screen that waits for keys (see ResizeHook).
  std::function<void()> on_resize;
  // The last put_line: a field editor takes it as its label, to draw it
  // again after a resize.
  int label_row = -1, label_column = 0;
  int size_changes = 0;        // changes of size seen so far
  bool resize_as_key = false;  // read_char hands a resize back (read_char_or_resize)
  std::string label_text;
};

// Installs a screen's redraw for as long as it lives, then puts back the
// one before.
class ResizeHook {
 public:
  ResizeHook(Terminal& t, std::function<void()> redraw) : t_(t), saved_(std::move(t.on_resize)) {
    t_.on_resize = std::move(redraw);
  }
  ~ResizeHook() { t_.on_resize = std::move(saved_); }
  ResizeHook(const ResizeHook&) = delete;
  ResizeHook& operator=(const ResizeHook&) = delete;

 private:
  Terminal& t_;
  std::function<void()> saved_;
};

// --- set-up -------------------------------------------------------------
void init_terminal(Terminal& t);
// "so"/"se" only; empty for every other name.
std::string get_capability(const Terminal& t, std::string_view name);
// Decides what the terminal shows, once, from the locale's codeset (after
// platform::use_locale_charset): `charset` always, and `utf8` and
// `eight_bit` when `full_screen` (the screens will be drawn).
void take_locale_charset(Terminal& t, bool full_screen);
// The set text is decoded into for the screen: "UTF-8" on a UTF-8 terminal,
// else the terminal's own.
std::string display_charset(const Terminal& t);
// Takes the window's size into `lines` and `columns` (from size_source).
void update_size(Terminal& t);
// After KEY_RESIZED: the new size, then the screen's redraw.
void handle_resize(Terminal& t);
// Whether the window has at least `rows` rows and `columns` columns.
bool fits(const Terminal& t, int rows, int columns);
// A clear screen with TOO_SMALL_TEXT on its first row.
void show_too_small(Terminal& t);
// Counts the changes of size, so a screen can tell its layout is stale.

void raw(Terminal& t, bool on);
bool is_raw(const Terminal& t);

// --- output (row and column from 0) -------------------------------------
void flush(Terminal& t);
void write_raw(Terminal& t, std::string_view bytes);  // untracked bytes
int clear_screen(Terminal& t);
int move_cursor(Terminal& t, int row, int column);
void cursor_up(Terminal& t, int n);
void cursor_down(Terminal& t, int n);
void cursor_right(Terminal& t, int n);
void cursor_left(Terminal& t, int n);
void write_char(Terminal& t, int c);
void write_text(Terminal& t, std::string_view text);  // write_char each (see utf8), flush
void write_cr(Terminal& t);
void write_lf(Terminal& t);
void put_line(Terminal& t, int row, int column, std::string_view text);
int clear_to_eol(Terminal& t);
int clear_to_eos(Terminal& t);
int start_standout(Terminal& t);
int end_standout(Terminal& t);
int start_underline(Terminal& t);
int end_underline(Terminal& t);
int start_highlight(Terminal& t);
int end_highlight(Terminal& t);
int start_bold(Terminal& t);  // no sequence: -1
int end_bold(Terminal& t);    // no sequence: -1
void get_position(const Terminal& t, int* row, int* column);
void set_position(Terminal& t, int row, int column);
// Centres text on a row, cut to the width.
void centre_line(Terminal& t, int row, std::string_view text);

// Text for the standard error stream (the outside programs' reports):
// screen output is flushed first, and in raw mode, where a line feed alone
// does not return the carriage, each LF gets a CR.
void write_error_stream(Terminal& t, std::string_view text);

// --- keys ---------------------------------------------------------------
// Next key as a byte value; a pending interrupt gives 3; extended keys come
// out as their ANSI sequence, one character per call; KEY_END_OF_INPUT at
// the end of input.
int read_char(Terminal& t);

// The same, but a change of size comes back as KEY_RESIZED (the size
// already taken) for a screen that starts itself again at the new size.
int read_char_or_resize(Terminal& t);

// --- message line ---------------------------------------------------------
void put_message(Terminal& t, std::string_view text);
void show_last_message(Terminal& t);
void clear_message_line(Terminal& t);
void set_last_message(Terminal& t, std::string_view text);
void put_status_line(Terminal& t, std::string_view text);
void put_prompt_line(Terminal& t, std::string_view text);
void set_notice(Terminal& t, std::string_view text);
void show_notice(Terminal& t);
void clear_notice(Terminal& t);

}  // namespace vek
