// The index screen: the title naming the open folder, one line per message
// of the current page, "More...." when a full page has more after it, the
// optional menu, the command prompt and the message line.  After a command
// the loop redraws as little as it can: the whole screen, only the list, or
// only the cursor mark (two lines at most).
//
// Rows: 1 title; 4 .. 4 + headers_per_page - 1 the page, as many as the
// window leaves; 4 + headers_per_page "More...."; LINES-7 .. LINES-5 the
// menu; LINES-3 "Command: "; LINES the message line.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "screen/session.h"

namespace vek {

constexpr int FIRST_INDEX_ROW = 4;

// Full redraw at the window's size: title, list, menu (when on) and the
// last message; in a window too small for them, only the notice saying so.
void show_screen(Session& s);
// The command summary at the foot of the index screen (rows LINES-7 ..
// LINES-5), by experience level.
void index_menu(Terminal& t, int userlevel);
// Whether the window has room for the index.
bool index_fits(const Session& s);
// Message rows from the window's size (and the menu); the page follows the
// current message when their number changed.
void fit_index_to_screen(Session& s);
void show_title(Session& s);
// Draws the page of header_page; 1 when it drew, 0 when there was nothing to
// draw (the page is already on screen, or lies beyond the limited set).
int draw_index_list(Session& s);
// Moves the cursor mark from the message that had it to `current`.
void draw_current_mark(Session& s);
// Whether the message at the 0-based position is on the page on screen.
bool on_page(const Session& s, std::int32_t position);
// For a message counted from 1: 1 when it is on the page on screen (or past
// the limited set), else header_page becomes its page and the answer is 2.
int compute_page(Session& s, std::int32_t message);
// The text of one index line (0-based position).
std::string format_header_line(const Session& s, std::int32_t position, bool is_current);
// The two status letters of a message ("D ", "NU", "  ", ...).
std::string status_letters(const MessageHeader& h);
// Short form of a folder path: "=name" in the folder directory, "~..." in
// the home directory, and at most the last two components.
std::string display_name(const Names& n, std::string_view path);

}  // namespace vek
