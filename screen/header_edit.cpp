/*
 * Runs a full-screen editor over the outgoing message's headers in s.send.headers. The screen is
 * drawn from a fixed table of rows, then a loop reads one key per round, edits the matching field
 * on the prompt line (lines - 2) and redraws only that field. The To, Cc and Bcc fields each keep
 * two strings: the text the user typed (to_typed and the others), which is what gets edited, and
 * the alias-expanded list, which is what the screen shows. Every edit re-expands the typed text
 * through expand_typed_list. When an input is refused, its message stays on screen for one round,
 * because the loop skips the clear below the prompt while refused is set.
 */
#include "screen/header_edit.h"

#include <cstdlib>

#include "alias/expand.h"
#include "env/strings.h"
#include "folder/date.h"
#include "screen/alias_menu.h"
#include "screen/shell.h"
#include "term/colours.h"
#include "term/prompts.h"

namespace vek {
namespace {

constexpr std::string_view TITLE = "Message Header Edit Screen";
constexpr std::string_view MENU =
    "Choose first letter of header, <u>ser defined header, <!>shell, or <return>.";
constexpr std::string_view CHOICE = "Choice: ";
constexpr int CHOICE_COLUMN = 9;
constexpr std::string_view NO_SUCH_HEADER = "No such header!";
constexpr std::string_view EXPIRY_QUESTION =
    "How many days in the future should this message expire? ";
constexpr std::string_view NO_SENSE = "That doesn't make sense!";
constexpr std::string_view EIGHT_WEEKS = "Expiration date must be within eight weeks of today.";
constexpr std::string_view USER_HEADER_PROMPT = "User defined header: ";
constexpr int MOST_EXPIRY_DAYS = 56;
constexpr std::string_view MORE = " ...";
constexpr std::string_view BARE_NAME = "%s is neither an alias nor an address with a domain.";

// Where a field is drawn: its first row, how many rows it may fill and its label. An empty label
// (the user header) starts the value at column 0, since that line carries its own name.
struct FieldPlace {
  int line;
  int lines;
  std::string_view label;
};
// The fields take consecutive rows: To 2-4, Cc 5-7, Bcc 8-9, Subject 10-11, then one row each up
// to In-reply-to (16-17) and the user header on 18. draw_field clears every row of its field, so
// overlapping rows would erase a neighbour.
constexpr FieldPlace TO_FIELD{2, 3, "To"};
constexpr FieldPlace CC_FIELD{5, 3, "Cc"};
constexpr FieldPlace BCC_FIELD{8, 2, "Bcc"};
constexpr FieldPlace SUBJECT_FIELD{10, 2, "Subject"};
constexpr FieldPlace REPLY_TO_FIELD{12, 1, "Reply-to"};
constexpr FieldPlace ACTION_FIELD{13, 1, "Action"};
constexpr FieldPlace EXPIRES_FIELD{14, 1, "Expires"};
constexpr FieldPlace PRIORITY_FIELD{15, 1, "Priority"};
constexpr FieldPlace IN_REPLY_TO_FIELD{16, 2, "In-reply-to"};
constexpr FieldPlace USER_FIELD{18, 1, ""};

// Wraps the value across the field's rows at t.columns. On the last row it writes " ..." in place
// of the tail. For example, on 80 columns, reaching column 76 on the last row with 10 characters
// still to write puts " ..." in columns 76-79. The leftover columns and rows of the field are
// cleared afterwards.
void draw_field(Terminal& t, const FieldPlace& p, std::string_view value) {
  const int last = p.line + p.lines - 1;
  int row = p.line, col = 0;
  move_cursor(t, row, 0);
  if (!p.label.empty()) {
    write_text(t, p.label);
    write_text(t, ": ");
    col = static_cast<int>(p.label.size()) + 2;
  }
  for (std::size_t i = 0; i < value.size(); ++i) {
    // When four or fewer characters remain, they fit exactly in the last four columns, so they are
    // shown in full instead of " ...".
    if (row == last && col == t.columns - static_cast<int>(MORE.size()) &&
        value.size() - i > MORE.size()) {
      write_text(t, MORE);
      col += static_cast<int>(MORE.size());
      break;
    }
    write_char(t, static_cast<unsigned char>(value[i]));
    // A full row moves the cursor explicitly to the next row of the field. A full last row stops
    // the value there.
    if (++col == t.columns) {
      if (row == last) break;
      move_cursor(t, ++row, 0);
      col = 0;
    }
  }
  // col equals t.columns only when the last row was filled exactly; the cursor then has nothing
  // left to clear on it.
  if (col < t.columns) clear_to_eol(t);
  for (int r = row + 1; r <= last; ++r) {
    move_cursor(t, r, 0);
    clear_to_eol(t);
  }
}

void draw_fields(Session& s) {
  Terminal& t = s.term;
  const OutgoingHeaders& h = s.send.headers;
  draw_field(t, TO_FIELD, h.to);
  draw_field(t, CC_FIELD, h.cc);
  draw_field(t, BCC_FIELD, h.bcc);
  draw_field(t, SUBJECT_FIELD, h.subject);
  draw_field(t, REPLY_TO_FIELD, h.reply_to);
  draw_field(t, ACTION_FIELD, h.action);
  draw_field(t, EXPIRES_FIELD, h.expires);
  draw_field(t, PRIORITY_FIELD, h.priority);
  // These two rows are drawn only when the header has a value; otherwise they stay blank from the
  // screen clear.
  if (!h.in_reply_to.empty()) draw_field(t, IN_REPLY_TO_FIELD, h.in_reply_to);
  if (!h.user_header.empty()) draw_field(t, USER_FIELD, h.user_header);
}

// The title goes on row 1 and the menu on row lines - 4. The prompt row (lines - 2) and the
// message row (lines - 1) are left to the loop.
void draw_screen(Session& s) {
  Terminal& t = s.term;
  clear_screen(t);
  title_colour(t);
  move_cursor(t, 1, 0);
  clear_to_eol(t);
  centre_line(t, 1, TITLE);
  normal_colour(t);
  draw_fields(s);
  menu_colour(t);
  menu_line_at(t, t.lines - 4, MENU);
  normal_colour(t);
}

// False when the list did not expand; the reason is on the message line.
bool expand_field(Session& s, const std::string& typed, std::string* expanded) {
  std::string why;
  bool had_alias = false;
  std::string result;
  if (expand_typed_list(s, typed, &result, &had_alias, &why)) {
    *expanded = result;
    return true;
  }
  // The old list must not stay behind the changed text: the field shows
  // empty until the user mends it.
  expanded->clear();
  put_message(s.term, why);
  return false;
}

// Edits one field on the prompt line; false when the input was interrupted.
bool edit_field(Session& s, std::string_view prompt, int column, std::string& value, bool append) {
  Terminal& t = s.term;
  put_line(t, t.lines - 2, 0, prompt);
  clear_to_eol(t);
  int r = edit_line_interruptible(t, value, t.lines - 2, column, append);
  return r != FIELD_INTERRUPT && r != FIELD_CANCEL && r != FIELD_END_INPUT;
}

// The old expiry is cleared before the question, so a refused answer leaves the message with no
// expiry. atoi gives 0 for text that is not a number, so "abc" gets NO_SENSE. An answer of 56 is
// kept as a date; 57 gets the eight-weeks message. Returns true when refused, so that message
// stays on screen for a round.
bool ask_expiry(Session& s) {
  Terminal& t = s.term;
  OutgoingHeaders& h = s.send.headers;
  h.expires.clear();
  put_line(t, t.lines - 2, 0, EXPIRY_QUESTION);
  clear_to_eol(t);
  std::string answer;
  (void)edit_line(t, answer, t.lines - 2, static_cast<int>(EXPIRY_QUESTION.size()), true, false);
  int days = std::atoi(answer.c_str());
  bool refused = days <= 0 || days > MOST_EXPIRY_DAYS;
  if (days <= 0)
    centre_line(t, t.lines - 1, NO_SENSE);
  else if (days > MOST_EXPIRY_DAYS)
    centre_line(t, t.lines - 1, EIGHT_WEEKS);
  else
    h.expires = date_in_days(days);
  draw_field(t, EXPIRES_FIELD, h.expires);
  return refused;
}

// True when the line was refused (its message stays on screen).
bool ask_user_header(Session& s) {
  Terminal& t = s.term;
  OutgoingHeaders& h = s.send.headers;
  put_line(t, t.lines - 3, 0, USER_HEADER_PROMPT);
  clear_to_eol(t);
  move_cursor(t, t.lines - 2, 0);
  clear_to_eol(t);
  (void)edit_line(t, h.user_header, t.lines - 2, 0, true, false);
  bool refused = false;
  if (!h.user_header.empty()) {
    bool centred = false;
    std::string refusal = check_user_header(h.user_header, &centred);
    if (!refusal.empty()) {
      if (centred)
        centre_line(t, t.lines - 1, refusal);
      else
        put_message(t, refusal);
      h.user_header.clear();
      move_cursor(t, USER_FIELD.line, 0);
      clear_to_eol(t);
      refused = true;
    }
  }
  if (!h.user_header.empty()) draw_field(t, USER_FIELD, h.user_header);
  move_cursor(t, t.lines - 3, 0);
  clear_to_eol(t);
  return refused;
}

}  // namespace

// Commas become blanks first. Expansion fails when expand_address_list returns non-zero or leaves
// any note; the last note is the reason, or a general text when there is none. It then fails on a
// word that first_bare_name reports; for example "joe", when it is no alias, gives "joe is neither
// an alias nor an address with a domain." *expanded is written only on success.
bool expand_typed_list(Session& s, std::string_view typed, std::string* expanded, bool* had_alias,
                       std::string* why) {
  std::string list(typed);
  commas_to_spaces(list);
  AliasNotes notes;
  std::string result;
  int r = expand_address_list(user_aliases(s), list, &result, had_alias, &notes);
  if (r != 0 || !notes.messages.empty()) {
    *why = notes.messages.empty() ? std::string("Alias expansion failed.") : notes.messages.back();
    return false;
  }
  if (std::string bare = first_bare_name(user_aliases(s), list); !bare.empty()) {
    *why = format_text(BARE_NAME.data(), bare.c_str());
    return false;
  }
  *expanded = result;
  return true;
}

// The first two checks look at the first character and leave *centred false, so the caller puts
// the refusal on the message line. The last two are shown centred. "X-Foo bar" has no colon; "X
// Foo: bar" has a blank inside the name. An empty line is accepted.
std::string check_user_header(std::string_view line, bool* centred) {
  *centred = false;
  if (line.empty()) return "";
  if (line[0] == ' ' || line[0] == '\t') return "You can't have leading white space in a header!";
  if (line[0] == ':') return "You can't have a colon as the first character!";
  *centred = true;
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return "You need to have a colon ending the field name!";
  if (line.substr(0, colon).find_first_of(" \t") != std::string_view::npos)
    return "You can't have white space imbedded in the header name!";
  return "";
}

// The three typed lists are re-expanded before the first draw, so the shown lists follow the
// aliases as they are now; a failure here is not acted on.
int header_edit_screen(Session& s) {
  Terminal& t = s.term;
  OutgoingHeaders& h = s.send.headers;
  if (!h.to_typed.empty()) (void)expand_field(s, h.to_typed, &h.to);
  if (!h.cc_typed.empty()) (void)expand_field(s, h.cc_typed, &h.cc);
  if (!h.bcc_typed.empty()) (void)expand_field(s, h.bcc_typed, &h.bcc);
  draw_screen(s);
  // On a resize the whole screen and the Choice prompt are put back. The hook lasts until the
  // screen returns.
  ResizeHook hook(t, [&s, &t] {
    draw_screen(s);
    put_line(t, t.lines - 2, 0, CHOICE);
  });
  bool refused = false;
  for (;;) {
    put_line(t, t.lines - 2, 0, CHOICE);
    // After a refusal the clear is skipped once, so its message on lines - 1 can be read during
    // this round.
    if (!refused) clear_to_eos(t);
    refused = false;
    move_cursor(t, t.lines - 2, CHOICE_COLUMN);
    flush(t);
    int key = read_char(t);
    // End of input leaves the screen just as 'q' does. Lower-casing lets 'T' act like 't'.
    if (key == KEY_END_OF_INPUT) key = 'q';
    key = ascii_lower(static_cast<char>(key));
    clear_message_line(t);
    bool ok = true;
    switch (key) {
      case '\r':
      case '\n':
      case 'q':
        // Leaving clears from the menu row down; the caller redraws the rest.
        move_cursor(t, t.lines - 4, 0);
        clear_to_eos(t);
        return 0;
      case '!':
        if (shell_escape(s)) draw_screen(s);
        break;
      case CTRL_L: draw_screen(s); break;
      case 't':
        ok = edit_field(s, "To: ", 4, h.to_typed, true);
        if (ok) refused = !expand_field(s, h.to_typed, &h.to);
        draw_field(t, TO_FIELD, h.to);
        break;
      case 'c':
        ok = edit_field(s, "Cc: ", 4, h.cc_typed, true);
        if (ok) refused = !expand_field(s, h.cc_typed, &h.cc);
        // Emptying the typed Cc also empties the shown list.
        if (ok && h.cc_typed.empty()) h.cc.clear();
        draw_field(t, CC_FIELD, h.cc);
        break;
      case 'b':
        ok = edit_field(s, "Bcc: ", 5, h.bcc_typed, true);
        if (ok) refused = !expand_field(s, h.bcc_typed, &h.bcc);
        if (ok && h.bcc_typed.empty()) h.bcc.clear();
        draw_field(t, BCC_FIELD, h.bcc);
        break;
      case 's':
        ok = edit_field(s, "Subject: ", 9, h.subject, false);
        draw_field(t, SUBJECT_FIELD, h.subject);
        break;
      case 'r':
        ok = edit_field(s, "Reply-To: ", 10, h.reply_to, false);
        draw_field(t, REPLY_TO_FIELD, h.reply_to);
        break;
      case 'a':
        ok = edit_field(s, "Action: ", 8, h.action, false);
        draw_field(t, ACTION_FIELD, h.action);
        break;
      case 'p':
        ok = edit_field(s, "Priority: ", 10, h.priority, false);
        draw_field(t, PRIORITY_FIELD, h.priority);
        break;
      case 'i':
        // In-reply-to can only be changed when the message already has one; it cannot be added
        // here.
        if (h.in_reply_to.empty()) {
          centre_line(t, t.lines - 1, NO_SUCH_HEADER);
          refused = true;
          break;
        }
        ok = edit_field(s, "In-Reply-To: ", 13, h.in_reply_to, false);
        draw_field(t, IN_REPLY_TO_FIELD, h.in_reply_to);
        break;
      case 'e': refused = ask_expiry(s); break;
      case 'u': refused = ask_user_header(s); break;
      default:
        centre_line(t, t.lines - 1, NO_SUCH_HEADER);
        refused = true;
        break;
    }
    // An interrupted edit leaves the screen the same way 'q' does.
    if (!ok) {
      move_cursor(t, t.lines - 4, 0);
      clear_to_eos(t);
      return 0;
    }
  }
}

}  // namespace vek
