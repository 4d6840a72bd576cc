// The builtin pager and the pager level of the command loop.
//
// show_message writes a title block (number, sender, date, the centred
// subject, the special marks), then the message's lines that weeding and
// the form rules leave, a screenful at a time: between screenfuls a status
// line waits for space (a screenful), return (one row) or a command key;
// at the end a prompt reads the next command.  The `pager` setting's "+"
// form clears the screen for each page and heads it with the title.
//
// Rows: the first screenful holds LINES-1 rows from row 0 (the title block
// on row 1 on); the status line and the end prompt are on row LINES.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "screen/session.h"

namespace vek {

// Where a display of a message stands: the line at the top of the screen
// (counted over the lines the pager shows, the title block being line 0)
// and, in the "+" form, the page's number.
struct PagerPlace {
  std::int32_t line = 0;
  int page = 1;
};

// Shows message `number` (from 1) with weeding as `weed` says.  Returns the
// key that ended the display, or 0 for 'i', 'q' and a number outside the
// folder.  *kind gets the display kind (for the de-enhance command).  With
// `place`, *place gets where the display stood when it ended; with `redraw`
// too, the display is the same message again from *place (after a resize),
// without asking for the decryption key again.
int show_message(Session& s, std::int32_t number, bool weed, int* kind, PagerPlace* place = nullptr,
                 bool redraw = false);

// The pager level: what is kept between its commands.
struct PagerLevel {
  int kind = 0;            // display kind of the message shown last
  bool area_on = false;    // the separator line, "Command: " and the hint are on screen
  bool weed = true;        // how the message on screen was shown
  std::int32_t shown = 0;  // the message on screen, and where it stands
  PagerPlace place;
  std::string message;  // shown with the next prompt
};

// A key of the pager level: its line in the help mode ("" where the help
// refuses the key) and its command (none: the bell).  A command gives the
// next key to handle (it showed another message), 0 to go back to the
// index, or nothing to prompt for the next key.
struct PagerKey {
  int key;
  std::string_view help;
  std::optional<int> (*run)(Session& s, PagerLevel& p, int key);
};
// The pager level's keys, each once: the dispatcher and the help mode read
// them.
std::span<const PagerKey> pager_keys();

// One pager-level command; returns the next key to handle (the pager showed
// another message) or 0 to go back to the index.
int pager_command(Session& s, PagerLevel& p, int key);

// The index's display commands: shows the current message and runs the
// pager level until it goes back to the index.
void read_messages(Session& s, bool weed);

}  // namespace vek
