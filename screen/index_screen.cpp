// The index lines are built to exact columns so that, with 80 columns, the
// current line drawn as a bar fills the row; everything else about the
// screen follows from the row table in the header.
#include "screen/index_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "env/columns.h"
#include "env/strings.h"
#include "screen/handoff.h"
#include "screen/header_text.h"
#include "screen/positions.h"
#include "term/colours.h"

namespace vek {
namespace {

// For example, "Folder is 'old/inbox' with 1 message [VEK ...]"; the plural "s" is added for any
// other count.
constexpr const char* TITLE_FORMAT = "%s is '%s' with %d message%s [VEK %s]";
constexpr const char* LIMITED_TITLE_FORMAT = "%s is '%s' with %d shown out of %d [VEK %s]";
constexpr const char* MAILBOX_WORD = "Mailbox";
constexpr const char* FOLDER_WORD = "Folder";
constexpr std::string_view MORE_TEXT = "     More....";
constexpr std::string_view ARROW = "->";
constexpr std::string_view TO_PREFIX = "To ";
constexpr int NAME_COLUMNS = 18;
constexpr int TO_NAME_COLUMNS = 15;
constexpr int SUBJECT_MARGIN = 45;  // COLUMNS minus the subject's columns on a bar
constexpr int MIN_COLUMNS = 50;     // the fixed part of an index line and a little subject
constexpr std::size_t TITLE_MAX = 255;

constexpr std::string_view EXPERT_MENU_1 =
    "<!>=run DOS command, <?>=help, <n>=set current to message n, </>=search pattern";
constexpr std::string_view EXPERT_MENU_2 =
    "<a>lias, <C>opy, <c>hange folder, <d>elete, <e>dit, <f>orward, <g>roup reply, <m>ail,";
constexpr std::string_view EXPERT_MENU_3 =
    "<n>ext, <o>ptions, <p>rint, <q>uit, <r>eply, <s>ave, <t>ag, <u>ndelete,";
constexpr std::string_view EXPERT_MENU_3_END = " e<x>it";
constexpr std::string_view BEGINNER_MENU_1 =
    "You can use any of the following commands by pressing the first character;";
constexpr std::string_view BEGINNER_MENU_2 =
    "<d>elete or <u>ndelete mail, <m>ail a message, <r>eply or <f>orward mail, <q>uit";
constexpr std::string_view BEGINNER_MENU_3 =
    "<o>ptions, To read a message, press <return>.       <?> = help";

// The arrow marks the current line whenever the highlight bar is off.
bool arrow_cursor(const Session& s) {
  return !s.highlight_bar;
}

// A page number that holds a message: 0 .. (count - 1) / per page.
std::int32_t last_page(const FolderState& f) {
  if (f.headers_per_page <= 0 || f.message_count <= 0) return 0;
  return (f.message_count - 1) / f.headers_per_page;
}

// Clamps header_page into 0 .. last_page. True when it had to change it, so callers know the page
// on screen no longer matches.
bool bring_page_in_range(FolderState& f) {
  std::int32_t top = last_page(f);
  if (f.header_page < 0) {
    f.header_page = 0;
    return true;
  }
  if (f.header_page > top) {
    f.header_page = top;
    return true;
  }
  return false;
}

// Screen row of a message counted from 1.
int row_of(const FolderState& f, std::int32_t message) {
  std::int32_t n = positions::visible_number(f, message);
  return (n - 1) % f.headers_per_page + FIRST_INDEX_ROW;
}

// A name cut to its columns: addresses with a domain before the first '!'
// read better by their end.
std::string fit_name(const std::string& name, int columns) {
  if (static_cast<int>(name.size()) <= columns) return name;
  std::size_t bang = name.find('!');
  if (bang != std::string::npos && name.find('.') < bang) return name.substr(name.size() - columns);
  return name;
}

std::string for_display(const Session& s, const std::string& text) {
  return shown_header(s.term, text);
}

// current is counted from 1, so position + 1 is compared with it.
void write_line(Session& s, std::int32_t position, bool as_bar) {
  std::string line = format_header_line(s, position, position + 1 == s.folder.current);
  if (as_bar) {
    start_highlight(s.term);
    write_text(s.term, line);
    end_highlight(s.term);
  } else {
    write_text(s.term, line);
  }
}

}  // namespace

// Two columns. The first shows one of D, E, N, O in that order of precedence; the second shows one
// of C, U, P, A, F. A column stays blank when none of its flags is set.
std::string status_letters(const MessageHeader& h) {
  std::string out(2, ' ');
  std::uint16_t st = h.status;
  if (st & DELETED)
    out[0] = 'D';
  else if (st & EXPIRED)
    out[0] = 'E';
  else if (st & NEW)
    out[0] = 'N';
  else if (st & NOT_READ)
    out[0] = 'O';
  if (st & CONFIDENTIAL)
    out[1] = 'C';
  else if (st & URGENT)
    out[1] = 'U';
  else if (st & PRIVATE)
    out[1] = 'P';
  else if (st & ACTION)
    out[1] = 'A';
  else if (st & FORM_MSG)
    out[1] = 'F';
  return out;
}

// With 80 columns and a bar, the line fills the row exactly. The prefix takes 17 columns, the name
// 18 (15 plus "To " for a recipient, else 18), the line count 8 and the subject 35 + 2. " (%d) "
// plus filler is always 8 wide: 7 lines give " (7)    " and 1234 give " (1234) ".
std::string format_header_line(const Session& s, std::int32_t position, bool is_current) {
  const MessageHeader& h = *s.folder.headers[position];
  const bool utf8 = s.term.utf8;
  std::string mark = is_current && arrow_cursor(s) ? std::string(ARROW) : "  ";
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "%s%c%s%c%-3d %3.3s %-2d ", mark.c_str(), kind_mark(h),
                status_letters(h).c_str(), (h.status & TAGGED) ? '+' : ' ', position + 1,
                h.month.c_str(), std::atoi(h.day.c_str()));

  std::string name;
  bool to_line = name_for_display(h.from, h.to, s.names.user, s.opts.fullname, &name);
  int name_columns = to_line ? TO_NAME_COLUMNS : NAME_COLUMNS;
  name = fit_name(for_display(s, name), name_columns);
  std::string subject = for_display(s, h.subject);

  const char* filler = h.lines >= 1000 ? "" : h.lines >= 100 ? " " : h.lines >= 10 ? "  " : "   ";
  // widest is 80 - 45 = 35 on 80 columns. A bar pads the subject to widest so it reaches the row's
  // end; a plain line takes only the subject's own width, up to widest.
  int widest = s.term.columns - SUBJECT_MARGIN;
  if (widest < 0) widest = 0;
  bool as_bar = is_current && s.highlight_bar;
  int n = as_bar ? widest : std::min(text_columns(subject, utf8), widest);
  std::string line = std::string(prefix) + (to_line ? std::string(TO_PREFIX) : "");
  line += fit_text(name, name_columns, utf8, true);
  line += format_text(" (%d) %s", h.lines, filler);
  line += fit_text(subject, n + 2, utf8, true);
  return line;
}

// A path under the folder directory starts with "=", one under home (when home is longer than one
// character) with "~". Only the last two parts are kept: "=mail/old/inbox" becomes "old/inbox",
// because everything up to the second separator from the end is dropped.
std::string display_name(const Names& n, std::string_view path) {
  std::string out;
  const std::string& dir = n.folder_dir;
  if (!dir.empty() && path.starts_with(dir)) {
    std::string_view rest = path.substr(dir.size());
    // The path helpers join with '\\', so either separator may follow.
    if (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    out = "=" + std::string(rest);
  } else if (n.home.size() > 1 && path.starts_with(n.home)) {
    out = "~" + std::string(path.substr(n.home.size()));
  } else {
    out = std::string(path);
  }
  int seps = 0;
  for (std::size_t i = out.size(); i-- > 0;) {
    if (out[i] == '/' || out[i] == '\\') {
      if (++seps == 2) {
        out.erase(0, i + 1);
        break;
      }
    }
  }
  for (char& c : out)
    if (c == '\\') c = '/';  // shown as Linux writes it
  return out;
}

void show_title(Session& s) {
  const FolderState& f = s.folder;
  const char* kind = f.folder_type == SPOOL_FOLDER ? MAILBOX_WORD : FOLDER_WORD;
  std::string shown = display_name(s.names, f.folder_path);
  // snprintf cuts a longer title to TITLE_MAX characters.
  char title[TITLE_MAX + 1];
  if (positions::limited(f)) {
    std::snprintf(title, sizeof title, LIMITED_TITLE_FORMAT, kind, shown.c_str(), f.selected,
                  f.message_count, s.names.version.c_str());
  } else {
    std::snprintf(title, sizeof title, TITLE_FORMAT, kind, shown.c_str(), f.message_count,
                  f.message_count == 1 ? "" : "s", s.names.version.c_str());
  }
  title_colour(s.term);
  move_cursor(s.term, 1, 0);
  clear_to_eol(s.term);
  centre_line(s.term, 1, title);
  normal_colour(s.term);
}

// Non-message rows number 13 with the menu and 8 without; fits is asked for two more lines than
// that and MIN_COLUMNS columns.
bool index_fits(const Session& s) {
  const int fixed_rows = s.opts.menu ? 13 : 8;  // all but the message rows
  return fits(s.term, fixed_rows + 2, MIN_COLUMNS);
}

// With the menu, 25 lines give 12 messages per page, and never fewer than 1. Only a change of size
// acts: last_header_page = -1 forces the list to be redrawn, and header_page = -1 makes
// compute_page treat the current message as off the page and choose its page.
void fit_index_to_screen(Session& s) {
  FolderState& f = s.folder;
  std::int32_t rows = std::max(s.opts.menu ? s.term.lines - 13 : s.term.lines - 8, 1);
  if (rows == f.headers_per_page) return;
  f.headers_per_page = rows;
  f.last_header_page = -1;
  if (f.current > 0) {
    f.header_page = -1;  // not the page on screen: compute_page sets it
    compute_page(s, f.current);
  } else {
    f.header_page = 0;
  }
}

// The menu takes three rows starting at lines - 7: the expert texts for any userlevel other than
// 0, the beginner texts for 0.
void index_menu(Terminal& t, int userlevel) {
  menu_colour(t);
  const int first = t.lines - 7;
  auto row = [&](int r) {
    move_cursor(t, r, 0);
    clear_to_eol(t);
  };
  if (userlevel != 0) {
    row(first);
    draw_menu_line(t, EXPERT_MENU_1);
    row(first + 1);
    draw_menu_line(t, EXPERT_MENU_2);
    row(first + 2);
    draw_menu_line(t, EXPERT_MENU_3);
    draw_menu_line(t, EXPERT_MENU_3_END);
  } else {
    row(first);
    draw_menu_line(t, BEGINNER_MENU_1);
    row(first + 1);
    draw_menu_line(t, BEGINNER_MENU_2);
    row(first + 2);
    draw_menu_line(t, BEGINNER_MENU_3);
  }
  normal_colour(t);
}

// A screen too small gets only the too-small notice. last_header_page is reset so draw_index_list
// draws even an unchanged page.
void show_screen(Session& s) {
  fit_index_to_screen(s);
  if (!index_fits(s)) return show_too_small(s.term);
  clear_screen(s.term);
  show_title(s);
  s.folder.last_header_page = -1;
  draw_index_list(s);
  if (s.opts.menu) index_menu(s.term, s.opts.userlevel);
  show_last_message(s.term);
}

// Returns 0 when nothing was drawn. Without a limit, that is when the page is the one already
// drawn; with a limit, when the page starts beyond the selected messages.
int draw_index_list(Session& s) {
  FolderState& f = s.folder;
  Terminal& t = s.term;
  if (f.headers_per_page <= 0) return 0;
  // A page out of range (after messages went away) is corrected and drawn,
  // so a full redraw never leaves the list empty.
  if (bring_page_in_range(f)) f.last_header_page = -1;

  std::int32_t first, count;
  if (!positions::limited(f)) {
    if (f.header_page == f.last_header_page) return 0;
    first = f.header_page * f.headers_per_page;
    // The last page may be short: 25 messages at 10 per page give page 2 a first of 20 and a count
    // of 5.
    count = std::min(f.headers_per_page, f.message_count - first);
  } else {
    if (f.header_page * f.headers_per_page > f.selected) return 0;
    first = positions::visible_position(f, f.header_page * f.headers_per_page + 1);
    count = std::min(f.headers_per_page, f.selected - f.header_page * f.headers_per_page);
  }

  move_cursor(t, FIRST_INDEX_ROW, 0);
  clear_to_eol(t);
  int row = FIRST_INDEX_ROW;
  std::int32_t last = -1;
  // next_message steps to the next shown message and gives -1 at the end, which stops the loop.
  for (std::int32_t i = first, drawn = 0; i >= 0 && i < f.message_count && drawn < count;
       i = positions::next_message(f, i, false), ++drawn) {
    bool is_current = i + 1 == f.current;
    write_line(s, i, is_current && s.highlight_bar);
    // A real move, not "\n\r": after a line that fills the row the terminal
    // still holds its wrap, and a carriage return would go back to this row.
    move_cursor(t, row + 1, 0);
    clear_to_eol(t);
    last = i;
    ++row;
  }
  int clear_from = row;
  // "More...." has the row between the list and the menu.
  const int more_row = FIRST_INDEX_ROW + f.headers_per_page;
  // "More...." is shown only with the menu, when the page filled every row and another shown
  // message follows the last one drawn.
  if (s.opts.menu && row == more_row && last >= 0 &&
      positions::next_message(f, last, false) != -1) {
    put_line(t, more_row, 0, MORE_TEXT);
    clear_from = more_row + 1;
  }
  // Rows left below the list are cleared up to where the menu begins (lines - 8), or to lines - 4
  // without the menu.
  int clear_to = s.opts.menu ? t.lines - 8 : t.lines - 4;
  for (int r = clear_from; r < clear_to; ++r) {
    move_cursor(t, r, 0);
    clear_to_eol(t);
  }
  show_notice(t);
  // Records what is on screen: draw_current_mark compares against last_current, and the next call
  // skips redrawing an unchanged page.
  f.last_current = f.current;
  f.last_header_page = f.header_page;
  return 1;
}

// position counts from 0, while visible_number takes a message number counted from 1. Hidden
// messages and positions out of range are never on the page.
bool on_page(const Session& s, std::int32_t position) {
  const FolderState& f = s.folder;
  if (position < 0 || position >= f.message_count || f.headers_per_page <= 0) return false;
  if (!positions::shown(f, position)) return false;
  return (positions::visible_number(f, position + 1) - 1) / f.headers_per_page == f.header_page;
}

// Only the old and the new current lines change. With the bar, the old line is rewritten plain and
// the new one as a bar. With the arrow, just the two mark columns of each line are rewritten.
void draw_current_mark(Session& s) {
  FolderState& f = s.folder;
  Terminal& t = s.term;
  if (f.headers_per_page <= 0) return;
  bring_page_in_range(f);
  if (f.current == f.last_current) return;
  std::int32_t old_pos = f.last_current - 1, new_pos = f.current - 1;
  if (s.highlight_bar) {
    if (on_page(s, old_pos)) {
      move_cursor(t, row_of(f, f.last_current), 0);
      write_line(s, old_pos, false);
      clear_to_eol(t);  // the bar was wider than the plain line
    }
    if (on_page(s, new_pos)) {
      move_cursor(t, row_of(f, f.current), 0);
      write_line(s, new_pos, true);
    }
  } else {
    if (on_page(s, old_pos)) put_line(t, row_of(f, f.last_current), 0, "  ");
    if (on_page(s, new_pos)) put_line(t, row_of(f, f.current), 0, ARROW);
  }
  f.last_current = f.current;
}

// Returns 1 when the page stays as it is (including a message beyond a limited selection), and 2
// when header_page was moved. At 10 per page on page 0, visible number 15 gives page (15 - 1) / 10
// = 1 and returns 2. A number of 0 or less gives page 0.
int compute_page(Session& s, std::int32_t message) {
  FolderState& f = s.folder;
  if (f.headers_per_page <= 0) return 1;
  std::int32_t m = positions::visible_number(f, message);
  if (positions::limited(f) && m > f.selected) return 1;
  if (m >= f.header_page * f.headers_per_page + 1 && m <= (f.header_page + 1) * f.headers_per_page)
    return 1;
  f.header_page = m > 0 ? (m - 1) / f.headers_per_page : 0;
  return 2;
}

}  // namespace vek
