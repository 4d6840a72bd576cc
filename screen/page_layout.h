// The pager's pure parts: how one message line becomes screen rows, which
// lines weeding and the form rules leave out, the status line's text, and
// the safe visible form of any text the pager puts on the screen.
//
// No byte of a message reaches the terminal as a control: control
// characters are shown as '^' and a letter ("^[" for ESC, "^?" for DEL);
// the 8-bit controls (0x80-0x9F, CSI among them) and bytes that are not
// valid UTF-8 on a UTF-8 terminal as "<9B>".  On a UTF-8 terminal a
// character takes the columns it takes on the screen (one for most, two
// for wide East Asian ones, none for combining marks) and is never split
// across rows; on another terminal bytes 0xA0-0xFF are characters of its
// 8-bit set, one column each.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/rc_options.h"

namespace vek {

constexpr int TAB_STOP = 8;

// One screen row of a message line.
struct PageRow {
  std::string text;        // printable ASCII and whole UTF-8 characters only
  int width = 0;           // columns taken
  bool form_feed = false;  // the row ended at a form feed: a new page follows
};

// Cuts one message line (its line end may be included) into rows of at most
// `columns` columns.  A line that begins like a message separator is shown
// as a single space.
std::vector<PageRow> layout_line(std::string_view line, int columns, bool utf8);

// Text for one row (a header field, a title part): the visible form of
// every character, tabs and line ends as blanks.  *width gets its columns.
std::string visible_text(std::string_view text, bool utf8, int* width);
// Visible text padded with blanks or cut to exactly `columns` columns.
std::string fit_columns(std::string_view text, int columns, bool utf8);

// The status line between screenfuls, by user level.
std::string pager_status_text(int userlevel, std::int32_t lines_left, int percent);

// What to do with one message line (its line end removed), line by line in
// order: header weeding with continuation lines, the "[encode]" stretches,
// and the parts of a form.
class LineFilter {
 public:
  enum Action {
    SHOW,            // show the line
    SHOW_DECRYPTED,  // show it after unscrambling
    SKIP,            // leave it out
    FORM_RULE,       // show a rule in its place
  };
  // `weed` is on for this display; `form` for a FORM_MSG message.
  LineFilter(const RcOptions& opts, bool weed, bool form) : opts_(opts), weed_(weed), form_(form) {
    weeding_ = weed;
  }
  Action next(std::string_view line);

 private:
  const RcOptions& opts_;
  bool weed_, form_;
  bool weeding_;             // in the header block with weeding on
  bool in_body_ = false;     // past the first empty line
  bool skipping_ = false;    // continuation lines of a weeded header
  bool in_stretch_ = false;  // inside "[encode]" ... "[clear]"
  int rules_ = 0;            // "***" lines seen in a form's body
};

}  // namespace vek
