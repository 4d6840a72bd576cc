// The three screen colours (title, normal, menu) as ANSI sequences, and menu
// lines whose command keys are marked with angle brackets: "<d>elete".  In
// colour the marks become colour changes; with `monochrome` on no colour
// sequence is ever written and the marks become parentheses where that
// reads well ("d)elete", "e(x)it").
#pragma once
#include <string>
#include <string_view>

#include "term/terminal.h"

namespace vek {

// Colour numbers 0..7 as the ANSI palette orders them.
inline constexpr int COLOUR_BLACK = 0;
inline constexpr int COLOUR_GREEN = 2;
inline constexpr int COLOUR_BLUE = 4;
inline constexpr int COLOUR_WHITE = 7;

// Foreground sequence followed by background sequence; "" outside 0..7.
std::string colour_text(int foreground, int background);
// Builds the three colour texts of the terminal, each only when not yet
// built (a second call, e.g. after a shell escape, keeps them).
void setup_colours(Terminal& t);

// Write the colour (nothing in monochrome).
void title_colour(Terminal& t);
void normal_colour(Terminal& t);
void menu_colour(Terminal& t);
// The colour text for callers that build their own output; "" in monochrome.
std::string normal_colour_text(const Terminal& t);
std::string menu_colour_text(const Terminal& t);

// Writes a menu text with its key marks at the cursor; returns the number of
// characters written (colour sequences not counted).
int draw_menu_line(Terminal& t, std::string_view text);
// Column 0 of the row, then draw_menu_line.
int menu_line_at(Terminal& t, int row, std::string_view text);

}  // namespace vek
