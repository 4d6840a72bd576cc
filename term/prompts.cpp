#include "term/prompts.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/system.h"
#include "platform/tty.h"

namespace vek {
namespace {
constexpr std::string_view YES_TEXT = "Yes.";
constexpr std::string_view NO_TEXT = "No.";
constexpr std::string_view PRESS_RETURN = "\nPress return...";
}  // namespace

int ask_yes_no(Terminal& t, std::string_view question, int default_key) {
  move_cursor(t, t.lines - 3, t.columns - static_cast<int>(question.size()) - 5);
  clear_to_eol(t);
  write_text(t, question);
  write_char(t, default_key);
  write_char(t, '\b');
  flush(t);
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

// One input field on screen: where it starts and how it echoes.
struct Field {
  Terminal& t;
  std::string& buffer;
  int row;                     // screen row of the field's start
  int column;                  // screen column of the field's start
  bool password;               // echo '#', no editing on screen
  bool interruptible = false;  // control-C ends the field

  void show() {
    move_cursor(t, row, column);
    write_text(t, buffer);
    clear_to_eol(t);
  }
  void clear() {
    buffer.clear();
    move_cursor(t, row, column);
    clear_to_eol(t);
  }
  void erase_last() {
    if (buffer.empty()) return;
    buffer.pop_back();
    if (!password) write_text(t, "\b \b");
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
};

// Everything after the first key: the editing rules both fields share.
// `key` is the first key to handle.
int edit_keys(Field& f, int key) {
  bool after_backslash = false;
  for (;; key = read_direct_key(f.t)) {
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
      f.buffer.push_back(static_cast<char>(key));
      write_char(f.t, f.password ? '#' : key);
      flush(f.t);
      after_backslash = key == '\\';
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
  return edit_field(f, append);
}

int edit_line_interruptible(Terminal& t, std::string& buffer, int row, int column, bool append) {
  resolve_position(t, &row, &column);
  Field f{t, buffer, row, column, false, true};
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
  int key = read_direct_key(t);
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
  f.show();
  move_cursor(t, row, column);
  int key = read_direct_key(t);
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
  if (key == KILL_CHAR || key == ERASE_CHAR) key = read_direct_key(t);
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
