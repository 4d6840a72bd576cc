#include "term/prompts.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "env/columns.h"
#include "platform/system.h"
#include "platform/tty.h"

namespace vek {
namespace {
constexpr std::string_view YES_TEXT = "Yes.";
constexpr std::string_view NO_TEXT = "No.";
constexpr std::string_view PRESS_RETURN = "\nPress return...";
}  // namespace

int ask_yes_no(Terminal& t, std::string_view question, int default_key) {
  auto ask = [&t, question, default_key] {
    move_cursor(t, t.lines - 3, std::max(t.columns - static_cast<int>(question.size()) - 5, 0));
    clear_to_eol(t);
    write_text(t, question);
    write_char(t, default_key);
    write_char(t, '\b');
    flush(t);
  };
  ask();
  ResizeHook hook(t, [&ask, screen = t.on_resize] {
    if (screen) screen();
    ask();
  });
  int answer;
  for (;;) {
    int c = read_char(t);
    if (c == KEY_END_OF_INPUT) {
      answer = default_key;  // no more keys will come: take the default
      break;
    }
    c = std::tolower(c);
    if (c == '\n' || c == '\r') {
      answer = default_key;
      break;
    }
    if (c == ESCAPE_KEY || c == 'n' || c == 'q' || c == 'y') {
      answer = c;
      break;
    }
  }
  write_text(t, std::tolower(answer) == 'y' ? YES_TEXT : NO_TEXT);
  return answer;
}

void press_return(Terminal& t) {
  flush(t);
  std::fputs(PRESS_RETURN.data(), stderr);
  std::fflush(stderr);
  for (;;) {
    int c = read_char(t);
    if (c == '\n' || c == '\r' || c == KEY_END_OF_INPUT) break;
  }
  std::fputs("\n", stderr);
  std::fflush(stderr);
}

// --- line input -------------------------------------------------------------

namespace {

constexpr std::string_view NUMBER_PROMPT = "Set current message to :";
constexpr int BELL = 7;
constexpr int INTERRUPT_KEY = 3;  // what the key reader makes of control-C
constexpr int BOTTOM_ROWS = 5;    // rows over the message line that questions use

bool printable(int c) {
  return c >= 32 && c < 127;
}

// Keys for a field come straight from the keyboard, so an extended key is
// seen as the 0 it starts with and not as the ANSI sequence read_char makes.
int read_direct_key(Terminal& t) {
  flush(t);
  if (t.take_interrupt) {
    if (t.take_interrupt()) return 3;
  } else if (platform::pending_interrupts() > 0) {
    platform::clear_interrupts();
    platform::install_interrupt_handler();
    return 3;
  }
  if (!t.pending_input.empty()) {
    int c = static_cast<unsigned char>(t.pending_input.front());
    t.pending_input.erase(0, 1);
    return c;
  }
  if (t.key_source) return t.key_source();
  for (;;) {
    if (platform::take_resize()) return KEY_RESIZED;
    int c = platform::read_key_byte();
    if (c == platform::KEY_INTERRUPTED) {
      if (platform::pending_interrupts() > 0) {
        platform::clear_interrupts();
        platform::install_interrupt_handler();
        return 3;
      }
      continue;
    }
    return c == platform::KEY_EOF ? KEY_END_OF_INPUT : c;
  }
}

// Bytes a UTF-8 character takes by its first byte; 0 for a byte that
// cannot start one.
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Bytes of the last character of `text`: a whole UTF-8 character on a
// UTF-8 terminal, else one byte.
std::size_t last_char_size(std::string_view text, bool utf8) {
  if (text.empty()) return 0;
  if (!utf8) return 1;
  std::size_t start = text.size() - 1;
  while (start > 0 && text.size() - start < 4 &&
         (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
    --start;
  char32_t cp;
  std::string_view tail = text.substr(start);
  return utf8_sequence(tail, &cp) == tail.size() ? tail.size() : 1;
}

// One input field on screen: where it starts and how it echoes.
struct Field {
  Terminal& t;
  std::string& buffer;
  int row;                     // screen row of the field's start
  int column;                  // screen column of the field's start
  bool password;               // echo '#', no editing on screen
  bool interruptible = false;  // control-C ends the field
  std::string partial = {};    // the first bytes of a UTF-8 character being typed
  // Kept to place the field again after a resize: a field on the bottom
  // rows (the questions' rows) stays as far from the bottom, one higher up
  // keeps its row; the label it was put behind.
  int from_bottom = -1;
  int label_column = -1;
  std::string label = {};

  void note_place() {
    if (t.lines - row <= BOTTOM_ROWS) from_bottom = t.lines - row;
    if (t.label_row == row && t.label_column < column) {
      label_column = t.label_column;
      label = t.label_text;
    }
  }
  void show() {
    move_cursor(t, row, column);
    if (password)
      write_text(t, std::string(buffer.size(), '#'));
    else
      write_text(t, buffer);
    clear_to_eol(t);
  }
  void clear() {
    buffer.clear();
    move_cursor(t, row, column);
    clear_to_eol(t);
  }
  // The screen drawn again at its new size, then the label and the text.
  void resized() {
    handle_resize(t);
    if (from_bottom >= 0) row = std::max(t.lines - from_bottom, 0);
    if (label_column >= 0) {
      move_cursor(t, row, label_column);
      write_text(t, label);
      clear_to_eol(t);
    }
    show();
  }
  void erase_last() {
    if (buffer.empty()) return;
    std::size_t n = last_char_size(buffer, t.utf8);
    int width =
        password ? static_cast<int>(n) : text_columns(buffer.substr(buffer.size() - n), t.utf8);
    buffer.resize(buffer.size() - n);
    if (password) return;
    if (n == 1 && width == 1) {
      write_text(t, "\b \b");
    } else if (width > 0 && t.col >= width) {
      std::string back(static_cast<std::size_t>(width), '\b');
      write_text(t, back + std::string(static_cast<std::size_t>(width), ' ') + back);
    } else {
      show();  // a mark that takes no column, or the text went over a row
    }
  }
  void erase_word() {
    std::size_t n = buffer.size();
    if (n > 0 && buffer[n - 1] == '/') {
      erase_last();
      return;
    }
    while (!buffer.empty() && (buffer.back() == ' ' || buffer.back() == '\t')) erase_last();
    while (!buffer.empty() && buffer.back() != ' ' && buffer.back() != '\t' && buffer.back() != '/')
      erase_last();
  }
  void bell() {
    write_char(t, BELL);
    flush(t);
  }
  // A whole character typed; false when the field has no room for it.
  bool add(std::string_view ch) {
    if (buffer.size() + ch.size() > FIELD_MAX_CHARS) {
      bell();
      return false;
    }
    buffer.append(ch);
    if (password)
      write_text(t, std::string(ch.size(), '#'));
    else
      write_text(t, ch);
    return true;
  }
  // A byte above 127: on a UTF-8 terminal a part of a character, taken when
  // the character is whole and valid (a bad sequence rings the bell);
  // otherwise a character of the locale's set.
  void add_high_byte(int key) {
    if (!t.utf8) {
      add(std::string(1, static_cast<char>(key)));
      return;
    }
    const bool continuation = (key & 0xC0) == 0x80;
    if (partial.empty() ? continuation || utf8_length(static_cast<unsigned char>(key)) == 0
                        : !continuation) {
      partial.clear();
      bell();
      if (continuation || utf8_length(static_cast<unsigned char>(key)) == 0) return;
    }
    partial.push_back(static_cast<char>(key));
    if (partial.size() < utf8_length(static_cast<unsigned char>(partial[0]))) return;
    char32_t cp = 0;
    std::string ch;
    ch.swap(partial);
    if (utf8_sequence(ch, &cp) != ch.size() || cp < 0xA0 || (cp >= 0xD800 && cp < 0xE000)) {
      bell();
      return;
    }
    add(ch);
  }
};

// The next key of a field; a resize is taken here, redrawing the field.
int next_key(Field& f) {
  for (;;) {
    int key = read_direct_key(f.t);
    if (key != KEY_RESIZED) return key;
    f.resized();
  }
}

// Everything after the first key: the editing rules both fields share.
// `key` is the first key to handle.
int edit_keys(Field& f, int key) {
  bool after_backslash = false;
  for (;; key = next_key(f)) {
    if (!f.partial.empty() && (key < 0x80 || key > 0xFF)) {
      f.partial.clear();  // a character cut short by another key
      f.bell();
    }
    if (key == END_INPUT_KEY || key == KEY_END_OF_INPUT) return FIELD_END_INPUT;
    if (key == INTERRUPT_KEY && f.interruptible) return FIELD_INTERRUPT;
    if (key == 0) {
      // The scan code that follows would otherwise be read as a command key.
      read_direct_key(f.t);
      f.buffer.clear();
      return FIELD_CANCEL;
    }
    bool was_after_backslash = after_backslash;
    after_backslash = false;
    if (was_after_backslash && f.password && (key == ERASE_CHAR || key == KILL_CHAR)) {
      f.buffer.back() = static_cast<char>(key);  // an escaped erase or kill is part of a password
      continue;
    }
    if (key == ERASE_CHAR) {
      f.erase_last();
    } else if (key == ESCAPE_KEY) {
      return FIELD_CANCEL;
    } else if (key == '\n' || key == '\r') {
      return FIELD_DONE;
    } else if (key == KILL_CHAR) {
      if (was_after_backslash) {
        f.bell();
      } else {
        f.clear();
      }
    } else if (key == WORD_ERASE_KEY && !f.password) {
      f.erase_word();
    } else if (key == REDRAW_KEY && !f.password) {
      f.show();
    } else if (printable(key)) {
      f.add(std::string(1, static_cast<char>(key)));
      after_backslash = key == '\\';
      if (f.buffer.size() >= FIELD_MAX_CHARS) return FIELD_DONE;
    } else if (key >= 0x80 && key <= 0xFF) {
      f.add_high_byte(key);
      if (f.buffer.size() >= FIELD_MAX_CHARS) return FIELD_DONE;
    } else if (!f.password) {
      f.bell();
    }
  }
}

int edit_field(Field& f, bool append);

void resolve_position(const Terminal& t, int* row, int* column) {
  if (*row < 0) *row = t.row;
  if (*column < 0) *column = t.col;
}

}  // namespace

int edit_line(Terminal& t, std::string& buffer, int row, int column, bool append, bool password) {
  resolve_position(t, &row, &column);
  Field f{t, buffer, row, column, password};
  f.note_place();
  return edit_field(f, append);
}

int edit_line_interruptible(Terminal& t, std::string& buffer, int row, int column, bool append) {
  resolve_position(t, &row, &column);
  Field f{t, buffer, row, column, false, true};
  f.note_place();
  return edit_field(f, append);
}

namespace {
int edit_field(Field& f, bool append) {
  Terminal& t = f.t;
  std::string& buffer = f.buffer;
  int row = f.row, column = f.column;
  bool password = f.password;
  if (!password) {
    f.show();
    if (!append) move_cursor(t, row, column);
  } else {
    move_cursor(t, row, column);
  }
  if (buffer.size() >= FIELD_MAX_CHARS) return FIELD_DONE;
  int key = next_key(f);
  if (key == END_INPUT_KEY || key == KEY_END_OF_INPUT) return FIELD_END_INPUT;
  if (key == INTERRUPT_KEY && f.interruptible) return FIELD_INTERRUPT;
  if (key == '\n' || key == '\r') return FIELD_DONE;  // the shown default stands
  if (!append) f.clear();
  return edit_keys(f, key);
}
}  // namespace

int enter_pattern_field(Terminal& t, std::string& buffer, std::string& other_buffer, int row,
                        int column, std::string_view other_prompt) {
  resolve_position(t, &row, &column);
  Field f{t, buffer, row, column, false};
  f.note_place();
  f.show();
  move_cursor(t, row, column);
  int key = next_key(f);
  if (key == '\n' || key == '\r') return 0;  // search again for the previous pattern
  if (key == END_INPUT_KEY || key == KEY_END_OF_INPUT) return -1;
  if (key == '/') {
    put_line(t, row, 0, other_prompt);
    clear_to_eol(t);
    int r =
        edit_line(t, other_buffer, row, static_cast<int>(other_prompt.size()) + 1, false, false);
    return r == FIELD_CANCEL || r == FIELD_END_INPUT ? -1 : 1;
  }
  f.clear();
  if (key == KILL_CHAR || key == ERASE_CHAR) key = next_key(f);
  int r = edit_keys(f, key);
  return r == FIELD_DONE ? 0 : -1;
}

int ask_message_number(Terminal& t, int first_digit, int current) {
  put_line(t, t.lines - 3, t.columns - 40, NUMBER_PROMPT);
  std::string field(1, static_cast<char>(first_digit));
  if (edit_line(t, field, t.lines - 3, t.columns - 15, true, false) == FIELD_CANCEL) return current;
  return std::atoi(field.c_str());
}

}  // namespace vek
