// The pager level: after the pager showed a message, the key that ended it
// is a command here, and every command that shows another message hands
// back the key that ended that display.
#include <algorithm>
#include <optional>
#include <string_view>

#include "env/columns.h"
#include "folder/positions.h"
#include "screen/compose.h"
#include "screen/exitprog.h"
#include "screen/handoff.h"
#include "screen/help.h"
#include "screen/index_screen.h"
#include "screen/key_table.h"
#include "screen/pager.h"
#include "screen/print.h"
#include "screen/reply.h"
#include "screen/save_copy.h"
#include "screen/selection.h"
#include "screen/shell.h"
#include "term/colours.h"
#include "term/keys.h"
#include "term/prompts.h"

namespace vek {
namespace {

// These texts are left in p.message; prompt shows them once, with the next prompt, and then clears
// them.
constexpr std::string_view MARKED_DELETED = "Message marked for deletion.";
constexpr std::string_view UNDELETED = "Message undeleted.";
constexpr std::string_view TAGGED_TEXT = "Message tagged.";
constexpr std::string_view UNTAGGED_TEXT = "Message untagged.";
// The end prompt used when the command area is off: prompt writes p.message first and then this
// text, both in standout on row LINES.
constexpr std::string_view PROMPT_TEXT = " i)ndex, q)uit or Command: ";
constexpr std::string_view AREA_HINT = "(Use 'i' to return to index.)";
constexpr std::string_view COMMAND_TEXT = "Command: ";
constexpr std::string_view SYSTEM_CALL = "System call";
constexpr std::string_view EXIT_NAME = "Exit";
constexpr std::string_view PRINT_NAME = "Print message";
constexpr std::string_view QUEUED = "Queued for printing.";
constexpr std::string_view VIEW_NAME = "View part";
constexpr std::string_view WRITE_NAME = "Write part";
// The separator row is this many dashes, capped at columns-1 by show_name, so a 60-column terminal
// gets 59.
constexpr int AREA_RULE_WIDTH = 77;
// The hint starts here on the Command row and is fitted into columns-1-45 cells: 34 at 80 columns,
// and 0 (nothing) when the terminal is 46 columns or narrower.
constexpr int HINT_COLUMN = 45;
// ASCII BEL, written for a key that has no command.
constexpr int BELL = 7;

// The area is marked off because show_message repaints the screen. Weed and shown are recorded so
// that show_again can show the same message the same way, and place starts again from the top.
// Returns the key that ended the display, or 0.
int show_current(Session& s, PagerLevel& p, bool weed) {
  p.area_on = false;
  p.weed = weed;
  p.shown = s.folder.current;
  p.place = PagerPlace{};
  return show_message(s, s.folder.current, weed, &p.kind, &p.place);
}

// After a resize: the message on screen again at the new size, from the
// line the reader had at the top.
int show_again(Session& s, PagerLevel& p) {
  // Only a message still current is redrawn in place. The redraw flag keeps *place and skips
  // asking for the decryption key again.
  if (p.shown != s.folder.current) return show_current(s, p, p.weed);
  p.area_on = false;
  return show_message(s, s.folder.current, p.weed, &p.kind, &p.place, true);
}

// Moves to the next or previous qualifying message and shows it; 0 (back
// to the index) when there is none.
int show_next(Session& s, PagerLevel& p, bool forward, bool skip_deleted) {
  FolderState& f = s.folder;
  // The positions functions count from 0 and f.current counts from 1, hence the -1 here and the +1
  // below. A negative result means there is no such message, and current is left unchanged.
  std::int32_t pos = forward ? positions::next_message(f, f.current - 1, skip_deleted)
                             : positions::prev_message(f, f.current - 1, skip_deleted);
  if (pos < 0) return 0;
  f.current = pos + 1;
  return show_current(s, p, s.opts.weed);
}

void hint(Session& s) {
  Terminal& t = s.term;
  // The hint goes on the Command row (lines-3), to the right of "Command: ".
  move_cursor(t, t.lines - 3, HINT_COLUMN);
  menu_colour(t);
  write_text(t, fit_text(AREA_HINT, std::max(t.columns - 1 - HINT_COLUMN, 0), t.utf8, false));
  normal_colour(t);
}

// Opens the command area when it is not on screen, and shows a name.
void show_name(Session& s, PagerLevel& p, std::string_view name) {
  Terminal& t = s.term;
  // The area is drawn once while area_on holds: everything from row lines-4 down is cleared, then
  // the rule, the Command row and the hint are drawn.
  if (!p.area_on) {
    move_cursor(t, t.lines - 4, 0);
    clear_to_eos(t);
    put_line(t, t.lines - 4, 0, std::string(std::min(AREA_RULE_WIDTH, t.columns - 1), '-'));
    put_line(t, t.lines - 3, 0, COMMAND_TEXT);
    hint(s);
    p.area_on = true;
  }
  // The clear after the name also wipes the hint and the rows below it. prompt puts the hint back.
  put_line(t, t.lines - 3, static_cast<int>(COMMAND_TEXT.size()), name);
  clear_to_eos(t);
}

void prompt(Session& s, PagerLevel& p) {
  Terminal& t = s.term;
  // With the area on, the Command row and the hint are rewritten and the message goes on the
  // message line. The cursor is left after "Command: ", ready for the key.
  if (p.area_on) {
    put_line(t, t.lines - 3, 0, COMMAND_TEXT);
    clear_to_eos(t);
    hint(s);
    if (!p.message.empty()) put_message(t, p.message);
    move_cursor(t, t.lines - 3, static_cast<int>(COMMAND_TEXT.size()));
  } else {
    move_cursor(t, t.lines, 0);
    start_standout(t);
    write_text(t, p.message);
    write_text(t, PROMPT_TEXT);
    end_standout(t);
    clear_to_eol(t);
  }
  // The message is shown once only.
  p.message.clear();
}

// After a screen of its own (help, the shell): a clean screen with the area.
void redraw_area(Session& s, PagerLevel& p) {
  // area_on is reset so that show_name draws the rule and the Command row again on the cleared
  // screen.
  clear_screen(s.term);
  p.area_on = false;
  show_name(s, p, "");
}

// An arrow key after ESC, as the key it stands for; any other key as itself.
int decode_arrow(Session& s) {
  // DOWN and UP become 'j' and 'k', the next and previous undeleted message. Any other sequence
  // gives its last key, which the table then looks up like a typed key.
  const EscapeSequence e = read_escape_sequence(s.term);
  if (e.cursor == CursorKey::DOWN) return 'j';
  if (e.cursor == CursorKey::UP) return 'k';
  return e.last;
}

// --- the commands --------------------------------------------------------------

using Next = std::optional<int>;  // nothing: prompt for the next key

Next current_command(Session& s, PagerLevel& p, int) {
  return show_current(s, p, s.opts.weed);
}

Next forward_command(Session& s, PagerLevel& p, int key) {
  // Only 'J' also stops on deleted messages. Space, 'n' and 'j' skip them.
  return show_next(s, p, true, key != 'J');
}

Next backward_command(Session& s, PagerLevel& p, int key) {
  return show_next(s, p, false, key != 'K');
}

Next save_or_copy(Session& s, PagerLevel& p, int key) {
  Terminal& t = s.term;
  FolderState& f = s.folder;
  // 's' and '>' save; only 'C' copies.
  const bool save = key != 'C';
  show_name(s, p, save ? "Save" : "Copy");
  bool help_shown = false;
  // The message is cleared so that only what this save_copy reports is carried to the prompt.
  t.last_message.clear();
  const bool saved = save_copy(s, save, true, &help_shown);
  // The help mode took the screen, so the area is redrawn.
  if (help_shown) redraw_area(s, p);
  p.message = t.last_message;  // the area's prompt would clear it
  // With resolve on, only a successful save (not a copy) moves on, and only when an undeleted
  // message follows. Otherwise the pager stays and prompts.
  if (saved && save && s.opts.resolve && positions::next_message(f, f.current - 1, true) >= 0)
    return show_next(s, p, true, true);
  return std::nullopt;
}

Next part_key(Session& s, PagerLevel& p, int key) {
  show_name(s, p, key == 'v' ? VIEW_NAME : WRITE_NAME);
  // After a viewer the message is shown again (a failure is reported at the
  // next prompt).
  if (part_command(s, key == 'v', &p.message)) return show_current(s, p, s.opts.weed);
  return std::nullopt;
}

Next answer_command(Session& s, PagerLevel& p, int key) {
  show_name(s, p, answer_name(key, true));
  // A true result from answer redraws the area on a clean screen.
  if (answer(s, key)) redraw_area(s, p);
  return std::nullopt;
}

Next index_command(Session& s, PagerLevel&, int) {
  // The index page is recomputed for the current message, and 0 ends the loop in read_messages.
  compute_page(s, s.folder.current);
  clear_message_line(s.term);
  return 0;
}

// The pager level's keys.  A key with a help line and no command, or a
// command the help does not describe, is as the pager level has always had it.
constexpr PagerKey PAGER_KEYS[] = {
    {'\n', "<return> = Display current message, or (builtin pager only) scroll forward.",
     current_command},
    {'\r', "<return> = Display current message, or (builtin pager only) scroll forward.",
     current_command},
    {KEY_END_OF_INPUT, "", [](Session& s, PagerLevel&, int) -> Next { leave(s); }},
    {' ', "<space> = Display next screen of current message (or first screen of next).",
     forward_command},
    {'!', "! = Escape to the Unix shell of your choice, or just to enter commands.",
     [](Session& s, PagerLevel& p, int) -> Next {
       // The area is redrawn whatever shell_escape returns, since the shell's output has taken the
       // screen.
       show_name(s, p, SYSTEM_CALL);
       (void)shell_escape(s);
       redraw_area(s, p);
       return std::nullopt;
     }},
    {'%', "% = Debug - display the computed return address of the current message.",
     [](Session& s, PagerLevel& p, int) -> Next {
       show_name(s, p, "Display return address");
       // The text is shown with the next prompt.
       p.message = return_address_text(s);
       return std::nullopt;
     }},
    {'<', "< = Scan current message for calendar entries (if enabled).", nullptr},
    {'>', "> = Save current message or tagged messages to specified file.", save_or_copy},
    {'?', "",  // the help mode answers '?' itself
     [](Session& s, PagerLevel& p, int) -> Next {
       // The area is redrawn only when help reports that it used the screen.
       if (help(s, HELP_PAGER)) redraw_area(s, p);
       return std::nullopt;
     }},
    {'C', "C = Copy current message or tagged messages to specified file.", save_or_copy},
    {'J', "J = Go to the next message.", forward_command},
    {'K', "K = Go to the previous message.", backward_command},
    {'b', "b = Bounce (remail) a message to someone as if you have never seen it.", nullptr},
    {'d', "d = Mark the current message for future deletion.",
     [](Session& s, PagerLevel& p, int) -> Next {
       // With resolve on and an undeleted message after this one, that message is shown next.
       // Otherwise the deletion notice waits for the prompt.
       delete_current(s, true, false);
       if (s.opts.resolve && positions::next_message(s.folder, s.folder.current - 1, true) >= 0)
         return show_next(s, p, true, true);
       p.message = MARKED_DELETED;
       return std::nullopt;
     }},
    {'e', "",
     [](Session& s, PagerLevel& p, int) -> Next {
       // The kind of the display shown last is passed in. A nonzero result moves on to the next
       // undeleted message.
       if (show_enhanced(s, p.kind) != 0) return show_next(s, p, true, true);
       return std::nullopt;
     }},
    {'f', "f = Forward the current message to someone, return address is yours.", answer_command},
    {'g', "g = Group reply not only to the sender, but to everyone who received msg.",
     answer_command},
    {'h', "h = Display message with all Headers (ignore weedout list).",
     [](Session& s, PagerLevel& p, int) -> Next { return show_current(s, p, false); }},
    {'i', "i = Return to the index.", index_command},
    {'j', "j = Go to the next undeleted message.  This is the same as the DOWN arrow.",
     forward_command},
    {'k', "k = Go to the previous undeleted message.  This is the same as the UP arrow.",
     backward_command},
    {'m', "m = Create and send mail to the specified person or persons.",
     [](Session& s, PagerLevel& p, int) -> Next {
       show_name(s, p, "Mail message");
       // A true result from send_message redraws the area.
       if (send_message(s, "", "", "", true, s.opts.forms, false)) redraw_area(s, p);
       return std::nullopt;
     }},
    {'n', "n = Display the next message.", forward_command},
    {'p', "p = Print the current message or the tagged messages.",
     [](Session& s, PagerLevel& p, int) -> Next {
       show_name(s, p, PRINT_NAME);
       bool printed = false;
       // The message is cleared so that a failure reported by this print alone reaches the prompt.
       // A queued job shows "Queued for printing." instead.
       s.term.last_message.clear();
       if (print_messages(s, &printed)) redraw_area(s, p);
       p.message = printed ? std::string(QUEUED) : s.term.last_message;
       return std::nullopt;
     }},
    {'q', "q = Quit the pager and return to the index.", index_command},
    {'r', "r = Reply to the message.  This only sends to the originator of the message.",
     answer_command},
    {'s', "s = Save current message or tagged messages to specified file.", save_or_copy},
    {'t', "t = Tag a message for further operations (or untag if tagged).",
     [](Session& s, PagerLevel& p, int) -> Next {
       // The result of tag_current picks the text: true gives "Message tagged.".
       p.message = tag_current(s, false) ? TAGGED_TEXT : UNTAGGED_TEXT;
       return std::nullopt;
     }},
    {'u', "u = Undelete - remove the deletion mark on the message.",
     [](Session& s, PagerLevel& p, int) -> Next {
       undelete_current(s, false);
       // Unlike 'd', the move after an undelete does not skip deleted messages (skip_deleted is
       // false).
       if (s.opts.resolve && positions::next_message(s.folder, s.folder.current - 1, false) >= 0)
         return show_next(s, p, true, false);
       p.message = UNDELETED;
       return std::nullopt;
     }},
    {'v', "v = View a part of the message through your mailcap.", part_key},
    {'w', "w = Write a part of the message, decoded, to a file.", part_key},
    {'x', "x = Exit the mail system quickly.",
     [](Session& s, PagerLevel& p, int) -> Next {
       show_name(s, p, EXIT_NAME);
       (void)exitprog(s);
       return std::nullopt;
     }},
    {'|', "| = Pipe the current message or tagged messages to the command specified.", nullptr},
};

}  // namespace

std::span<const PagerKey> pager_keys() {
  // The same table serves the dispatcher and the help mode, so a key's help line and its command
  // cannot drift apart.
  return PAGER_KEYS;
}

std::string_view pager_key_help(int key) {
  // A key that is not in the table gets an empty line, like a row the help refuses.
  const PagerKey* row = find_key(pager_keys(), key);
  return row == nullptr ? std::string_view() : row->help;
}

int pager_command(Session& s, PagerLevel& p, int key) {
  Terminal& t = s.term;
  // The bottom row is cleared first, so the end prompt or the status line does not linger under
  // the command's output.
  move_cursor(t, t.lines, 0);
  clear_to_eol(t);
  // The rest of the escape sequence is read, so an arrow key is dispatched as 'j' or 'k'.
  if (key == ESCAPE_KEY) key = decode_arrow(s);
  // A resize bypasses the table: the message is redisplayed and the key that ends that display is
  // returned.
  if (key == KEY_RESIZED) return show_again(s, p);
  const PagerKey* k = find_key(pager_keys(), key);
  // A key missing from the table, or one with no command ('<', 'b', '|'), rings the bell.
  if (k != nullptr && k->run != nullptr) {
    // A command that showed a message returns its ending key at once, without prompting. Only
    // nullopt falls through to the prompt.
    if (std::optional<int> next = k->run(s, p, key)) return *next;
  } else {
    write_char(t, BELL);
    flush(t);
  }
  prompt(s, p);
  // The key read may be a resize code, which the next call handles.
  return read_char_or_resize(t);
}

void read_messages(Session& s, bool weed) {
  PagerLevel p;
  // Each display's ending key is fed back as the next command until some command returns 0.
  int key = show_current(s, p, weed);
  while (key != 0) key = pager_command(s, p, key);
  // The page is recomputed here too, since show_next can return 0 without index_command having
  // run.
  compute_page(s, s.folder.current);
}

}  // namespace vek
