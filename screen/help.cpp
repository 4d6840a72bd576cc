#include "screen/help.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "env/paths.h"
#include "platform/fs.h"
#include "screen/key_table.h"
#include "term/colours.h"

namespace vek {
namespace {

constexpr std::string_view HELP_TITLE = "VEK Help System";
constexpr std::string_view HELP_INSTRUCTION =
    "Press the key you want help for, '?' for a key list, or '.' to exit help";
constexpr std::string_view KEY_PROMPT = "Help for key: ";
constexpr std::string_view REFUSED = "Unknown command.  Use '?' for a list of commands.";
constexpr std::string_view HELP_FILE_FORMAT = "$E/vek-help.%d";
constexpr std::string_view CANT_OPEN = "Couldn't open file %s.";
constexpr std::string_view MORE_PROMPT = "Press <space> to continue, 'q' to return.";
constexpr std::string_view END_PROMPT = "Press any key to return.";
constexpr int SEPARATOR_WIDTH = 77;
constexpr std::size_t PIECE_MAX = 255;

// Waits for a key on the message line's row; true unless it was 'q' or the
// end of input.
bool page_prompt(Terminal& t, std::string_view prompt) {
  put_line(t, t.lines, 0, prompt);
  clear_to_eol(t);
  int c = read_char(t);
  return c != 'q' && c != KEY_END_OF_INPUT;
}

// A level's line for a key, from the table its dispatcher reads.
std::string_view describe(std::string_view help) {
  return help.empty() ? REFUSED : help;
}

}  // namespace

std::string_view key_description(int context, int key) {
  return describe(context == HELP_INDEX ? index_key_help(key) : pager_key_help(key));
}

int help(Session& s, int context) {
  Terminal& t = s.term;
  int key_line = 0;
  const auto draw = [&t, &key_line, context] {
    move_cursor(t, t.lines - 4, 0);
    clear_to_eos(t);
    if (context == HELP_INDEX) {
      centre_line(t, t.lines - 4, HELP_TITLE);
      centre_line(t, t.lines - 3, HELP_INSTRUCTION);
      key_line = t.lines - 2;
    } else {
      put_line(t, t.lines - 4, 0, std::string(std::min(SEPARATOR_WIDTH, t.columns - 1), '-'));
      centre_line(t, t.lines, HELP_INSTRUCTION);
      key_line = t.lines - 3;
    }
    put_line(t, key_line, 0, KEY_PROMPT);
  };
  // After a resize: the screen under the help (when it redraws), then the help.
  ResizeHook hook(t, [&draw, under = t.on_resize] {
    if (under) under();
    draw();
  });
  draw();
  for (;;) {
    move_cursor(t, key_line, static_cast<int>(KEY_PROMPT.size()));
    int key = read_char(t);
    if (key == '.') return 0;
    if (key == '?') {
      char name[32];
      std::snprintf(name, sizeof name, HELP_FILE_FORMAT.data(), context == HELP_INDEX ? 0 : 3);
      show_help_file(s, expand_config_path(s.names, name));
      return 1;
    }
    move_cursor(t, key_line + 1, 0);
    clear_to_eol(t);
    centre_line(t, key_line + 1, key_description(context, key));
    // No key can follow the end of input: leave help so the caller sees it too.
    if (key == KEY_END_OF_INPUT) return 0;
  }
}

int show_help_file(Session& s, std::string_view path) {
  Terminal& t = s.term;
  std::FILE* f = platform::open_file(path, "r");
  if (!f) {
    char msg[512];
    std::snprintf(msg, sizeof msg, CANT_OPEN.data(), std::string(path).c_str());
    put_message(t, msg);
    return 0;
  }
  clear_screen(t);
  // Pages go on at the new size after a resize; nothing under them redraws.
  ResizeHook hook(t, nullptr);
  int used = 0;  // screen lines written on this page
  bool stopped = false;
  std::string line;
  while (!stopped && platform::read_text_line(f, &line)) {
    // Pieces of at most 255 characters, each on its own screen line(s).
    for (std::size_t at = 0; at == 0 || at < line.size(); at += PIECE_MAX) {
      std::string_view piece = std::string_view(line).substr(at, PIECE_MAX);
      int needed = static_cast<int>(piece.size()) / t.columns + 1;
      if (used > 0 && used + needed > t.lines - 2) {
        if (!page_prompt(t, MORE_PROMPT)) {
          stopped = true;
          break;
        }
        clear_screen(t);
        used = 0;
      }
      write_text(t, piece);
      write_char(t, '\n');
      write_char(t, '\r');
      flush(t);
      used += needed;
    }
  }
  std::fclose(f);
  if (!stopped) page_prompt(t, END_PROMPT);
  clear_message_line(t);
  return 1;
}

}  // namespace vek
