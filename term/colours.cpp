/*
 * Turns colour numbers into ANSI text and writes the terminal's three colours, unless monochrome.
 * setup_colours fills each empty colour string once, and the writers below send those strings.
 * draw_menu_line splits a marked text into plain pieces, switching colour between pieces in colour
 * mode or adding parentheses in monochrome.
 */
#include "term/colours.h"

#include <algorithm>

namespace vek {
namespace {

// Indexed by colour number 0..7; entries 2 and 7 also carry the 1; attribute.
constexpr std::string_view FOREGROUND[] = {
    "\033[30m", "\033[31m", "\033[1;32m", "\033[33m",
    "\033[34m", "\033[35m", "\033[36m",   "\033[1;37m",
};
constexpr std::string_view BACKGROUND[] = {
    "\033[40m", "\033[41m", "\033[1;42m", "\033[43m",
    "\033[44m", "\033[45m", "\033[46m",   "\033[1;47m",
};

void write_colour(Terminal& t, const std::string& colour) {
  if (!t.monochrome) write_raw(t, colour);
}

}  // namespace

std::string colour_text(int foreground, int background) {
  // Keeps both indexes inside the eight entries: colour_text(2, 0) is FOREGROUND[2] then
  // BACKGROUND[0], while colour_text(8, 0) is "".
  if (foreground < 0 || foreground > 7 || background < 0 || background > 7) return "";
  return std::string(FOREGROUND[foreground]) + std::string(BACKGROUND[background]);
}

void setup_colours(Terminal& t) {
  if (t.title_colour.empty()) t.title_colour = colour_text(COLOUR_WHITE, COLOUR_BLUE);
  if (t.normal_colour.empty()) t.normal_colour = colour_text(COLOUR_WHITE, COLOUR_BLACK);
  if (t.menu_colour.empty()) t.menu_colour = colour_text(COLOUR_GREEN, COLOUR_BLACK);
}

void title_colour(Terminal& t) {
  write_colour(t, t.title_colour);
}
void normal_colour(Terminal& t) {
  write_colour(t, t.normal_colour);
}
void menu_colour(Terminal& t) {
  write_colour(t, t.menu_colour);
}

std::string normal_colour_text(const Terminal& t) {
  return t.monochrome ? std::string() : t.normal_colour;
}
std::string menu_colour_text(const Terminal& t) {
  return t.monochrome ? std::string() : t.menu_colour;
}

int draw_menu_line(Terminal& t, std::string_view text) {
  std::string out;  // the plain characters of the current piece
  int written = 0;
  // In monochrome a ')' is added only when exactly one character lies between the marks:
  // "<d>elete" gives "d)elete", "e<x>it" gives "e(x)it", "<ab>" gives plain "ab".
  std::size_t key_start = std::string_view::npos;  // just after the last '<'
  // A narrow window gets the line cut at its last column, never wrapped.
  int room = std::max(t.columns - 1 - t.col, 0);
  // Each piece is cut to what room is left, so once room reaches 0 later pieces write nothing.
  auto end_piece = [&] {
    if (static_cast<int>(out.size()) > room) out.resize(static_cast<std::size_t>(room));
    write_text(t, out);
    written += static_cast<int>(out.size());
    room -= static_cast<int>(out.size());
    out.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      key_start = i + 1;
      if (t.monochrome) {
        // "<a>lias" reads as "a)lias": a mark that starts a word is dropped.
        if (i > 0 && text[i - 1] != ' ') out += '(';
      } else {
        // The key is drawn in the normal colour and the text around it in the menu colour.
        end_piece();
        normal_colour(t);
      }
    } else if (c == '>') {
      if (t.monochrome) {
        if (key_start != std::string_view::npos && i - key_start == 1) out += ')';
      } else {
        end_piece();
        menu_colour(t);
      }
      key_start = std::string_view::npos;
    } else {
      out += c;
    }
  }
  end_piece();
  return written;
}

int menu_line_at(Terminal& t, int row, std::string_view text) {
  move_cursor(t, row, 0);
  return draw_menu_line(t, text);
}

}  // namespace vek
