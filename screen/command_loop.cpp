// One pass of the loop: the timed fetch, new mail in the open folder, the
// redraw asked for, then one key.  Each command says what it changed; the
// loop then redraws as little as that needs (the whole screen, the list,
// the cursor mark, or the bottom lines).
#include "screen/command_loop.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "env/strings.h"
#include "folder/newmbox.h"
#include "folder/store.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "platform/tty.h"
#include "screen/alias_menu.h"
#include "screen/command_name.h"
#include "screen/compose.h"
#include "screen/exitprog.h"
#include "screen/help.h"
#include "screen/index_screen.h"
#include "screen/key_table.h"
#include "screen/leave.h"
#include "screen/open_folder.h"
#include "screen/options_editor.h"
#include "screen/pager.h"
#include "screen/pop_fetch.h"
#include "screen/positions.h"
#include "screen/print.h"
#include "screen/read_folder.h"
#include "screen/reply.h"
#include "screen/save_copy.h"
#include "screen/selection.h"
#include "screen/shell.h"
#include "screen/sort_index.h"
#include "term/colours.h"
#include "term/keys.h"
#include "term/prompts.h"

namespace vek {
namespace {

constexpr std::string_view COMMAND_PROMPT = "Command: ";
constexpr int COMMAND_COLUMN = 9;  // just after "Command: "
constexpr std::string_view NEW_MAIL = "New mail has arrived! Hang on...";
constexpr const char* CANT_OPEN_FOLDER = "Can't open folder '%s' for reading!\n";
constexpr const char* NEW_MESSAGES = "%d new message%s received.";
constexpr std::string_view UNKNOWN = "Unknown command. Use '?' for help.";
constexpr std::string_view NO_MAIL_IN_FOLDER = "No mail in folder!";
constexpr std::string_view NONE_BELOW_UNDELETED = "No more undeleted messages below.";
constexpr std::string_view NONE_BELOW = "No more messages below.";
constexpr std::string_view NONE_ABOVE_UNDELETED = "No more undeleted messages above.";
constexpr std::string_view NONE_ABOVE = "No more messages above.";
constexpr std::string_view LAST_PAGE = "Already on last page.";
constexpr std::string_view FIRST_PAGE = "Already on first page.";
constexpr std::string_view NEW_CURRENT = "New Current Message";
constexpr std::string_view TOO_FEW = "Not that many messages.";
constexpr std::string_view NOT_SHOWN = "Message not in limited display.";
constexpr std::string_view CALENDAR_OFF = "Sorry. Calendar function disabled.";
constexpr std::string_view NO_PIPE = "Sorry, PIPE command '|' not available";
constexpr std::string_view EXIT_NAME = "Exit";
constexpr std::string_view QUICK_EXIT_NAME = "Quick Exit";
constexpr std::string_view OPTIONS_NAME = "Options";
constexpr std::string_view NO_MAIL_TO_CHECK = "No mail to check.";
constexpr std::string_view PRESS_ANY_KEY = "Press any key to return.";
constexpr std::string_view PLEASE_PRESS_ANY_KEY = "Please Press any key to return.";

constexpr std::string_view CHANGE_NAME = "Change folder";
constexpr std::string_view PRINT_NAME = "Print Mail";
constexpr std::string_view NO_MAIL_TO_PRINT = "No mail to print!";
constexpr int POLL_SLACK = 10;  // seconds a typed key keeps a poll away

std::int64_t now(const Session& s) {
  return s.now();
}

void message(Session& s, std::string_view text) {
  put_message(s.term, text);
}

// Text whose "\n" meant a new line at column 0 on the old console.
void write_lines(Terminal& t, std::string_view text) {
  for (char c : text) {
    if (c == '\n') write_char(t, '\r');
    write_char(t, static_cast<unsigned char>(c));
  }
  flush(t);
}

void wait_on_last_line(Session& s, std::string_view prompt) {
  put_line(s.term, s.term.lines, 0, prompt);
  read_char(s.term);
}

// --- movement ----------------------------------------------------------------

// Makes a message (0-based) current and moves to its page.
void go_to(Session& s, std::int32_t position) {
  s.folder.current = position + 1;
  compute_page(s, s.folder.current);
}

// After a delete or undelete with `resolve`: the next message, if any.
void resolve_move(Session& s, bool skip_deleted) {
  std::int32_t next = positions::next_message(s.folder, s.folder.current - 1, skip_deleted);
  if (next >= 0) go_to(s, next);
}

void move_down(Session& s, bool skip_deleted) {
  if (s.folder.current < 1) return message(s, NO_MAIL_IN_FOLDER);
  std::int32_t next = positions::next_message(s.folder, s.folder.current - 1, skip_deleted);
  if (next < 0) return message(s, skip_deleted ? NONE_BELOW_UNDELETED : NONE_BELOW);
  go_to(s, next);
}

void move_up(Session& s, bool skip_deleted) {
  if (s.folder.current < 1) return message(s, NO_MAIL_IN_FOLDER);
  std::int32_t prev = positions::prev_message(s.folder, s.folder.current - 1, skip_deleted);
  if (prev < 0) return message(s, skip_deleted ? NONE_ABOVE_UNDELETED : NONE_ABOVE);
  go_to(s, prev);
}

std::int32_t shown_count(const FolderState& f) {
  return positions::limited(f) ? f.selected : f.message_count;
}

void first_of_page(Session& s) {
  FolderState& f = s.folder;
  std::int32_t pos = positions::visible_position(f, f.header_page * f.headers_per_page + 1);
  if (pos < f.message_count) f.current = pos + 1;
}

void next_page(Session& s) {
  FolderState& f = s.folder;
  if ((f.header_page + 1) * f.headers_per_page >= shown_count(f)) return message(s, LAST_PAGE);
  ++f.header_page;
  if (s.opts.movepage) first_of_page(s);
}

void previous_page(Session& s) {
  FolderState& f = s.folder;
  if (f.header_page <= 0) return message(s, FIRST_PAGE);
  --f.header_page;
  if (s.opts.movepage) first_of_page(s);
}

void first_message(Session& s) {
  FolderState& f = s.folder;
  if (f.message_count == 0) return;
  std::int32_t pos = positions::visible_position(f, 1);
  if (pos < f.message_count) go_to(s, pos);
}

void last_message(Session& s) {
  FolderState& f = s.folder;
  if (f.message_count == 0) return;
  std::int32_t pos = positions::visible_position(f, shown_count(f));
  if (pos < f.message_count) go_to(s, pos);
}

void jump_to_number(Session& s, int first_digit, Redraw& r) {
  show_command_name(s, NEW_CURRENT);
  FolderState& f = s.folder;
  int n = ask_message_number(s.term, first_digit, f.current);
  r.bottom = true;
  if (n > f.message_count) return message(s, TOO_FEW);
  if (n >= 1 && !positions::shown(f, n - 1)) return message(s, NOT_SHOWN);
  f.current = n;
  if (n >= 1) compute_page(s, n);
}

// --- the debugging screens -------------------------------------------------

void page_debug_screen(Session& s) {
  Terminal& t = s.term;
  FolderState& f = s.folder;
  clear_screen(t);
  put_line(t, 0, 0, "");
  write_lines(t, format_text("Current message number = %d\t\t%d message(s) total\n", f.current,
                             f.message_count));
  move_cursor(t, 2, 0);
  int pages = f.headers_per_page > 0 ? f.message_count / f.headers_per_page + 1 : 1;
  write_lines(
      t, format_text("Header_page = %d           \t\t%d possible page(s)\n", f.header_page, pages));
  move_cursor(t, 4, 0);
  write_lines(t, format_text("\nCurrent mailfile is %s.\n\n", f.folder_path.c_str()));
  write_lines(
      t, "Num      From                 \tSubject                         Lines  Offset\n\r\n\r");
  std::int32_t first = positions::visible_position(f, f.header_page * f.headers_per_page + 1);
  for (std::int32_t i = first, n = 0; i >= 0 && i < f.message_count && n < f.headers_per_page;
       i = positions::next_message(f, i, false), ++n) {
    const MessageHeader& h = *f.headers[i];
    write_lines(
        t, format_text("%3d  %-16.16s  %-40.40s  %4d  %lld\n\r", i + 1, h.from.c_str(),
                       h.subject.c_str(), h.lines, static_cast<long long>(display_position(f, h))));
  }
  wait_on_last_line(s, PRESS_ANY_KEY);
}

void message_debug_screen(Session& s) {
  Terminal& t = s.term;
  FolderState& f = s.folder;
  const MessageHeader& h = *f.headers[f.current - 1];
  // The letters' names read downwards under each letter.
  static constexpr const char* BIT_NAMES[] = {"Action", "Confidential", "Deleted", "Expired",
                                              "Form",   "New",          "Old",     "Private",
                                              "Tagged", "Urgent",       "Visible"};
  // Letter order: bits 0 to 5, then 10 (O), then 6 to 9.
  static constexpr int BIT_ORDER[] = {0, 1, 2, 3, 4, 5, 10, 6, 7, 8, 9};
  clear_screen(t);
  write_lines(t, format_text("\t\t\t----- Message %d -----\n\r\n\r\n\r\n\r", f.current));
  write_lines(
      t, format_text("Lines : %-5d\t\t\tStatus: A  C  D  E  F  N  O  P  T  U  V\n\r", h.lines));
  for (int row = 1; row <= 3; ++row) {
    std::string line = "\t\t\t\t\t";
    for (int i = 0; i < 11; ++i) {
      std::string_view name = BIT_NAMES[i];
      char c = row < static_cast<int>(name.size()) ? name[row] : ' ';
      line += i == 0 ? std::string(1, c) : std::string("  ") + c;
    }
    write_lines(t, line + "\n\r");
  }
  int bits[11];
  for (int i = 0; i < 11; ++i) bits[i] = (h.status >> BIT_ORDER[i]) & 1;
  write_lines(t, format_text("\n\rOffset: %lld\t\t\t        %d  %d  %d  %d  %d",
                             static_cast<long long>(display_position(f, h)), bits[0], bits[1],
                             bits[2], bits[3], bits[4]));
  write_lines(t, format_text("  %d  %d  %d  %d  %d  %d\n", bits[5], bits[6], bits[7], bits[8],
                             bits[9], bits[10]));
  write_lines(t, format_text("\n\rReceived on: %d/%d/%d at %d:%02d\n\r", h.received.month + 1,
                             h.received.day, h.received.year, h.received.hour, h.received.minute));
  write_lines(t, format_text("Message sent on: %s, %s %s, %s at %s\n\r", h.dayname.c_str(),
                             h.month.c_str(), h.day.c_str(), h.year.c_str(), h.time.c_str()));
  write_lines(t, format_text("From: %s\n\rSubject: %s", h.from.c_str(), h.subject.c_str()));
  write_lines(t, format_text("\n\rPrimary Recipient: %s\nInternal Index Reference Number = %d\n\r",
                             h.to.c_str(), h.file_order));
  write_lines(
      t, format_text("Message-ID: %s\n\r", h.messageid.empty() ? "<none>" : h.messageid.c_str()));
  write_lines(t, format_text("Status: %s\n\r", h.status_text.c_str()));
  wait_on_last_line(s, PLEASE_PRESS_ANY_KEY);
}

// --- cursor keys -------------------------------------------------------------

// After ESC: the key the sequence stands for, or the plain key that followed.
int decode_escape(Session& s) {
  Terminal& t = s.term;
  const EscapeSequence e = read_escape_sequence(t);
  switch (e.cursor) {
    case CursorKey::UP: return 'k';
    case CursorKey::DOWN: return 'j';
    case CursorKey::RIGHT: return '+';
    case CursorKey::LEFT: return '-';
    case CursorKey::NONE: break;
  }
  const int c = e.last;
  if (c == KEY_END_OF_INPUT) return c;
  if (c == 'H') return '=';
  if (c == 'E') return '*';
  if (s.opts.keypad) {
    switch (c) {
      case 'A':
      case 'D':
      case 'i': return 'j';
      case 'B':
      case 'C':
      case 'I': return 'k';
      case 'E':
      case 'F': return '*';
      case 'h': return '=';
      case 'U': return '+';
      case 'V': return '-';
    }
  }
  write_char(t, ESCAPE_KEY);
  write_char(t, c);
  flush(t);
  return c;
}

// --- after a command ---------------------------------------------------------

void keep_current_valid(FolderState& f) {
  std::int32_t first = positions::visible_position(f, 1);
  std::int32_t last = positions::visible_position(f, shown_count(f));
  if (f.message_count == 0 || first >= f.message_count) {
    f.current = 0;
    return;
  }
  if (f.current < first + 1) f.current = first + 1;
  if (f.current > last + 1) f.current = last + 1;
}

void clear_bottom(Session& s) {
  Terminal& t = s.term;
  move_cursor(t, s.opts.menu ? t.lines - 7 : t.lines - 4, 0);
  clear_to_eos(t);
  if (s.opts.menu) index_menu(t, s.opts.userlevel);
  show_last_message(t);
}

void after_command(Session& s, const Redraw& r) {
  FolderState& f = s.folder;
  keep_current_valid(f);
  if (r.full) {
    show_screen(s);
    return;
  }
  if (f.header_page != f.last_header_page) {
    draw_index_list(s);
  } else if (f.current != f.last_current) {
    draw_current_mark(s);
  }
  if (r.bottom) clear_bottom(s);
}

// --- the commands --------------------------------------------------------------

void display_command(Session& s, int key, Redraw& r) {
  FolderState& f = s.folder;
  if (f.current < 1) return message(s, "No mail to read!");
  show_command_name(s, key == 'h' && s.opts.weed ? "Message with headers..."
                       : key == 'n'              ? "Next Message"
                                                 : "Display message");
  read_messages(s, key != 'h' && s.opts.weed);
  if (key == 'n' && f.current < f.message_count) go_to(s, f.current);
  r.full = true;
}

void delete_command(Session& s, int key, Redraw&) {
  if (s.folder.current < 1) return message(s, "No mail to delete!");
  delete_current(s, key == 'd', true);
  if (s.opts.resolve) resolve_move(s, true);
}

void pattern_command(Session& s, int key, Redraw& r) {
  if (s.folder.current < 1)
    return message(s, key == CTRL_U   ? "No mail to undelete!"
                      : key == CTRL_T ? "No mail to tag!"
                                      : "No mail to delete!");
  if (mark_by_pattern(s, key == CTRL_D   ? DELETED
                         : key == CTRL_T ? TAGGED
                                         : 0) &&
      key == CTRL_D && s.opts.resolve)
    resolve_move(s, true);
  r.bottom = true;
}

void save_or_copy(Session& s, int key, Redraw& r) {
  r.full = save_command(s, key != 'C');
  r.bottom = true;
}

void quit_command(Session& s, int key, Redraw& r) {
  quit_folder(s, key == 'q');
  r.bottom = true;
}

void answer_command(Session& s, int key, Redraw& r) {
  show_command_name(s, answer_name(key, false));
  if (answer(s, key))
    r.full = true;
  else
    r.bottom = true;
}

void fetch_command(Session& s, int, Redraw& r) {
  (void)pop_fetch(s, s.names.incoming, false);
  r.full = true;
}

void exit_command(Session& s, int, Redraw& r) {
  show_command_name(s, EXIT_NAME);
  if (exitprog(s) == -1) r.bottom = true;
}

void move_down_command(Session& s, int key, Redraw&) {
  move_down(s, key == 'j');
}

void move_up_command(Session& s, int key, Redraw&) {
  move_up(s, key == 'k');
}

void jump_command(Session& s, int key, Redraw& r) {
  jump_to_number(s, key, r);
}

constexpr std::string_view NUMBER_HELP = "<number> = Make specified number the current message.";

// The index's keys.  A key with a help line and no command, or a command
// the help does not describe, is as the index has always had it.
constexpr IndexKey INDEX_KEYS[] = {
    {CTRL_D, "^D = Mark for deletion all messages with the specified pattern.", pattern_command,
     true},
    {'\n', "<return> = Display the current message.", display_command},
    {'\r', "<return> = Display the current message.", display_command},
    {CTRL_L, "^L = Rewrite the screen.", [](Session&, int, Redraw& r) { r.full = true; }},
    {CTRL_Q, "Exit the mail system quickly.", exit_command, true},
    {KEY_END_OF_INPUT, "Exit the mail system quickly.", [](Session& s, int, Redraw&) { leave(s); }},
    {CTRL_T, "^T = Tag all messages with the specified pattern.", pattern_command, true},
    {CTRL_U, "", pattern_command, true},
    {' ', "<space> = Display the current message.", display_command},
    {'!', "! = Escape to the Unix shell of your choice, or just to enter commands.",
     [](Session& s, int, Redraw& r) {
       write_char(s.term, '!');
       flush(s.term);
       if (shell_escape(s)) r.full = true;
     },
     true},
    {'#', "# = Debug - display all information known about current message.",
     [](Session& s, int, Redraw& r) {
       if (s.folder.message_count == 0 || s.folder.current < 1) return message(s, NO_MAIL_TO_CHECK);
       message_debug_screen(s);
       r.full = true;
     }},
    {'$', "$ = Force resynchronization of the current folder. This will purge deleted mail.",
     [](Session& s, int, Redraw& r) {
       resynchronize(s);
       r.full = true;
     }},
    {'%', "% = Debug - display the computed return address of the current message.",
     [](Session& s, int, Redraw&) {
       put_line(s.term, s.term.lines, 0, "");
       clear_to_eol(s.term);
       centre_line(s.term, s.term.lines, return_address_text(s));
     }},
    {'*', "* = Go to the last message in the current folder.",
     [](Session& s, int, Redraw&) { last_message(s); }},
    {'+', "+ = Go to the next page of messages.  This is the same as the RIGHT arrow.",
     [](Session& s, int, Redraw&) { next_page(s); }},
    {'-', "- = Go to the previous page of messages.  This is the same as the LEFT arrow.",
     [](Session& s, int, Redraw&) { previous_page(s); }},
    {'/', "/ = Search for specified pattern in folder.",
     [](Session& s, int, Redraw& r) {
       if (search_pattern(s)) {
         if (s.folder.current >= 1) compute_page(s, s.folder.current);
       } else {
         message(s, "pattern not found!");
       }
       r.bottom = true;
     },
     true},
    {'0', NUMBER_HELP, nullptr},
    {'1', NUMBER_HELP, jump_command, true},
    {'2', NUMBER_HELP, jump_command, true},
    {'3', NUMBER_HELP, jump_command, true},
    {'4', NUMBER_HELP, jump_command, true},
    {'5', NUMBER_HELP, jump_command, true},
    {'6', NUMBER_HELP, jump_command, true},
    {'7', NUMBER_HELP, jump_command, true},
    {'8', NUMBER_HELP, jump_command, true},
    {'9', NUMBER_HELP, jump_command, true},
    {'<', "< = Scan current message for calendar entries (if enabled).",
     [](Session& s, int, Redraw&) { message(s, CALENDAR_OFF); }},
    {'=', "'=' = Go to the first message in the current folder.",
     [](Session& s, int, Redraw&) { first_message(s); }},
    {'>', "> = Save current message or tagged messages to specified file.", save_or_copy, true},
    {'?', "",  // the help mode answers '?' itself
     [](Session& s, int, Redraw& r) {
       if (help(s, HELP_INDEX)) {
         r.full = true;
       } else {
         r.bottom = true;
       }
     },
     true},
    {'@', "@ = Debug - display a summary of the messages on the header page.",
     [](Session& s, int, Redraw& r) {
       page_debug_screen(s);
       r.full = true;
     }},
    {'C', "C = Copy current message or tagged messages to specified file.", save_or_copy, true},
    {'J', "J = Go to the next message.", move_down_command},
    {'K', "K = Go to the previous message.", move_up_command},
    {'Q', "Q = Quick quit the mailer, save read, leave unread, delete deleted.", quit_command,
     true},
    {'X', "",
     [](Session& s, int, Redraw&) {
       show_command_name(s, QUICK_EXIT_NAME);
       leave(s);
     },
     true},
    {'Z', "", fetch_command},
    {'^', "^ = Toggle the Delete/Undelete status of the current message.", delete_command},
    {'a', "a = Enter the alias sub-menu section.  Create and display aliases.",
     [](Session& s, int, Redraw& r) {
       show_command_name(s, "Alias Menu");
       if (alias_menu(s) != 0) {
         r.full = true;
       } else {
         r.bottom = true;
       }
     }},
    {'b', "b = Bounce (remail) a message to someone as if you have never seen it.", answer_command},
    {'c', "c = Change folders, leaving the current folder as if 'quitting'.",
     [](Session& s, int, Redraw& r) {
       show_command_name(s, CHANGE_NAME);
       (void)change_folder(s);
       r.full = true;
     },
     true},
    {'d', "d = Mark the current message for future deletion.", delete_command},
    {'e', "e = Invoke the editor on the entire folder, resynchronizing when done.",
     display_command},
    {'f', "f = Forward the current message to someone, return address is yours.", answer_command},
    {'g', "g = Group reply not only to the sender, but to everyone who received msg.",
     answer_command},
    {'h', "h = Display message with all Headers (ignore weedout list).", display_command},
    {'j', "j = Go to the next undeleted message.  This is the same as the DOWN arrow.",
     move_down_command},
    {'k', "k = Go to the previous undeleted message.  This is the same as the UP arrow.",
     move_up_command},
    {'l', "l = Limit displayed messages based on the specified criteria.",
     [](Session& s, int, Redraw& r) {
       show_command_name(s, "Limit displayed messages by...");
       if (limit_messages(s))
         r.full = true;
       else
         r.bottom = true;
     },
     true},
    {'m', "m = Create and send mail to the specified person or persons.",
     [](Session& s, int, Redraw& r) {
       show_command_name(s, "Mail");
       if (send_message(s, "", "", "", true, s.opts.forms, false))
         r.full = true;
       else
         r.bottom = true;
     }},
    {'n', "n = Display the current message, then move current to next messge.", display_command},
    {'o', "o = Go to the options submenu.",
     [](Session& s, int, Redraw& r) {
       show_command_name(s, OPTIONS_NAME);
       const int changed = options_editor(s);
       if (changed < 0) leave(s);
       if (changed > 0 && s.folder.current > 0) compute_page(s, s.folder.current);
       r.full = true;
     }},
    {'p', "p = Print the current message or the tagged messages.",
     [](Session& s, int, Redraw& r) {
       if (s.folder.message_count == 0) return message(s, NO_MAIL_TO_PRINT);
       show_command_name(s, PRINT_NAME);
       if (print_messages(s)) r.full = true;
     }},
    {'q', "q = Quit the mailer, asking about deletion, saving, etc.", quit_command, true},
    {'r', "r = Reply to the message.  This only sends to the originator of the message.",
     answer_command},
    {'s', "s = Save current message or tagged messages to specified file.", save_or_copy, true},
    {'t', "t = Tag a message for further operations (or untag if tagged).",
     [](Session& s, int, Redraw&) {
       if (s.folder.current < 1) return message(s, "No mail to tag!");
       tag_current(s, true);
     }},
    {'u', "u = Undelete - remove the deletion mark on the message.",
     [](Session& s, int, Redraw&) {
       if (s.folder.current < 1) return message(s, "No mail to mark as undeleted!");
       undelete_current(s, true);
       if (s.opts.resolve) resolve_move(s, false);
     }},
    {'x', "x = Exit the mail system quickly.", exit_command, true},
    {'z', "", fetch_command},
    {'|', "| = Pipe the current message or tagged messages to the command specified.",
     [](Session& s, int, Redraw&) { message(s, NO_PIPE); }},
};

void dispatch(Session& s, int key, Redraw& r) {
  if (key == 0) return;  // the time-out: nothing typed
  if (key == ESCAPE_KEY) {
    const int k = decode_escape(s);
    if (k == ESCAPE_KEY) return message(s, UNKNOWN);  // ESC ESC: no loop
    return dispatch(s, k, r);
  }
  const IndexKey* k = find_key(index_keys(), key);
  if (k == nullptr || k->run == nullptr) return message(s, UNKNOWN);
  k->run(s, key, r);
}

// Mail that reached the open folder since it was read.
void check_new_mail(Session& s, bool* full_redraw) {
  FolderState& f = s.folder;
  if (f.folder_type == NO_FOLDER || f.folder_path.empty()) return;
  std::int64_t size = change_stamp(f);
  if (size == f.mailbox_size) return;
  message(s, NEW_MAIL);
  std::int32_t count_before = f.message_count, page_before = f.header_page;
  if (can_open(f.folder_path, "r") != 0) {
    restore_terminal(s);
    std::fprintf(stderr, CANT_OPEN_FOLDER, display_path(f.folder_path).c_str());
    std::fflush(stderr);
    leave(s);
  }
  std::string path = f.folder_path;
  std::int64_t size_before = f.mailbox_size;
  if (newmbox(s, path, true) != 0) return;  // nothing read; the next check tries again
  clear_message_line(s.term);
  f.header_page = page_before;
  int added = f.message_count - count_before;
  std::string text = format_text(NEW_MESSAGES, added, added == 1 ? "" : "s");
  // Any order but the mailbox's own may put new messages anywhere in the
  // index.  In the mailbox's order they come after the old ones: the page on
  // screen changes when it was the last one (they join it, or its "More...."
  // appears) or was empty.
  if (s.opts.sortby != SORT_MAILBOX || count_before == 0 || on_page(s, count_before - 1) ||
      on_page(s, count_before)) {
    set_last_message(s.term, text);
    *full_redraw = true;
  } else {
    show_title(s);
    move_cursor(s.term, s.term.lines - 1, 0);
    clear_to_eol(s.term);
    message(s, text);
  }
  // The reader moved mailbox_size over what it read, past `size` when more
  // mail came meanwhile.  A mailbox that shrank under us has nothing new to
  // read at the old end: its size is taken so the check does not repeat.
  if (f.mailbox_size == size_before && size < size_before) f.mailbox_size = size;
}

bool key_waiting(const Session& s) {
  if (!s.term.pending_input.empty()) return true;
  if (s.term.key_source) return true;  // a scripted terminal always has its next key
  return platform::key_ready(0);
}

}  // namespace

std::span<const IndexKey> index_keys() {
  return INDEX_KEYS;
}

std::string_view index_key_help(int key) {
  const IndexKey* row = find_key(index_keys(), key);
  return row == nullptr ? std::string_view() : row->help;
}

void postpone_poll(PollClock& c, int poptime, std::int64_t now) {
  if (c.last_poll == 0 || now - c.last_poll > poptime - POLL_SLACK)
    c.last_poll = now - poptime + POLL_SLACK;
}

bool poll_due(PollClock& c, int poptime, std::int64_t now) {
  if (c.last_poll != 0 && now - c.last_poll <= poptime) return false;
  c.last_poll = now;
  return true;
}

void show_command_name(Session& s, std::string_view name) {
  put_line(s.term, s.term.lines - 3, COMMAND_COLUMN, name);
  flush(s.term);
}

int read_command_key(Session& s) {
  std::int32_t timeout = s.opts.timeout;
  if (timeout != 0 && s.term.pending_input.empty() && !s.term.key_source) {
    flush(s.term);
    // In milliseconds, without overflowing for a huge setting.
    const std::int64_t ms = std::min<std::int64_t>(timeout, INT_MAX / 1000) * 1000;
    if (!platform::key_ready(static_cast<int>(ms))) return 0;
  }
  return read_char(s.term);
}

// Commands whose questions are asked over the index: a resize redraws the
// index under them.  Every other command puts up a screen of its own, which
// redraws itself (or is drawn at the new size when it next draws); the
// index is drawn again after it.
bool asks_over_index(int key) {
  const IndexKey* k = find_key(index_keys(), key);
  return k != nullptr && k->over_index;
}

void process_command(Session& s, int key) {
  s.term.last_message.clear();
  move_cursor(s.term, s.term.lines - 3, COMMAND_COLUMN);
  Redraw r;
  {
    std::function<void()> keep = s.term.on_resize;
    ResizeHook hook(s.term, asks_over_index(key) ? keep : nullptr);
    dispatch(s, key, r);
  }
  after_command(s, r);
}

void command_loop(Session& s) {
  PollClock clock;
  bool full_redraw = true;
  // A resize while the index waits draws it again at once; one during a
  // command's own screen is caught up with when the command is done.
  ResizeHook hook(s.term, [&s] {
    show_screen(s);
    if (index_fits(s)) put_prompt_line(s.term, COMMAND_PROMPT);
  });
  int drawn_size = s.term.size_changes;
  for (;;) {
    int poptime = s.opts.poptime > 0 ? s.opts.poptime : 0;  // zero or less is off
    if (poptime != 0) {
      if (key_waiting(s)) postpone_poll(clock, poptime, now(s));
      if (poll_due(clock, poptime, now(s)) && s.folder.folder_path == s.names.incoming) {
        (void)pop_fetch(s, s.names.incoming, false);
        full_redraw = true;
      }
    }
    check_new_mail(s, &full_redraw);
    if (s.term.size_changes != drawn_size) full_redraw = true;
    if (full_redraw) show_screen(s);
    full_redraw = false;
    if (index_fits(s)) put_prompt_line(s.term, COMMAND_PROMPT);
    int key = read_command_key(s);
    drawn_size = s.term.size_changes;
    if (!index_fits(s)) {
      // Only the notice is on screen: keys wait for a window with room.
      if (key == KEY_END_OF_INPUT) leave(s);
      continue;
    }
    clear_to_eos(s.term);
    if (poptime != 0 && key != 0 && key != 'z' && key != 'Z') postpone_poll(clock, poptime, now(s));
    process_command(s, key);
    if (poptime != 0 && (key == 'z' || key == 'Z')) clock.last_poll = now(s);
  }
}

}  // namespace vek
