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
#include "screen/compose.h"
#include "screen/exitprog.h"
#include "screen/help.h"
#include "screen/index_screen.h"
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
#include "term/prompts.h"

namespace vek {
namespace {

constexpr std::string_view COMMAND_PROMPT = "Command: ";
constexpr int COMMAND_COLUMN = 9;  // just after "Command: "
constexpr std::string_view NEW_MAIL = "New mail has arrived! Hang on...";
// Ends in \n because it goes to stderr after the terminal has been restored.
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

// The codes read_char gives for ^D, ^T and ^U; ^L and ^Q follow below.
constexpr int CTRL_D = 4;
constexpr int CTRL_T = 20;
constexpr int CTRL_U = 21;
constexpr std::string_view CHANGE_NAME = "Change folder";
constexpr std::string_view PRINT_NAME = "Print Mail";
constexpr std::string_view NO_MAIL_TO_PRINT = "No mail to print!";

constexpr int CTRL_L = 12;
constexpr int CTRL_Q = 17;
constexpr int POLL_SLACK = 10;  // seconds a typed key keeps a poll away

// What a command changed on screen.
struct Redraw {
  bool full = false;    // the whole screen
  bool bottom = false;  // the menu and the message line
};

// The session's clock, in the seconds the poll arithmetic uses.
std::int64_t now(const Session& s) {
  return s.now();
}

void message(Session& s, std::string_view text) {
  put_message(s.term, text);
}

// Text whose "\n" meant a new line at column 0 on the old console.
void write_lines(Terminal& t, std::string_view text) {
  // A \r is written before each \n, so "a\nb" goes out as "a\r\nb".
  for (char c : text) {
    if (c == '\n') write_char(t, '\r');
    write_char(t, static_cast<unsigned char>(c));
  }
  flush(t);
}

// Blocks until one key arrives, whatever key it is.
void wait_on_last_line(Session& s, std::string_view prompt) {
  put_line(s.term, s.term.lines, 0, prompt);
  read_char(s.term);
}

// --- movement ----------------------------------------------------------------

// Makes a message (0-based) current and moves to its page.
void go_to(Session& s, std::int32_t position) {
  // current is 1-based, so position 0 becomes message 1; compute_page then picks the page that
  // shows it.
  s.folder.current = position + 1;
  compute_page(s, s.folder.current);
}

// After a delete or undelete with `resolve`: the next message, if any.
void resolve_move(Session& s, bool skip_deleted) {
  // When there is no next message, current stays where it is.
  std::int32_t next = positions::next_message(s.folder, s.folder.current - 1, skip_deleted);
  if (next >= 0) go_to(s, next);
}

// j and k pass true to skip deleted messages, J and K pass false; a current below 1 means there
// are no messages.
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

// Under a limit only the selected messages are listed, so page arithmetic uses that count.
std::int32_t shown_count(const FolderState& f) {
  return positions::limited(f) ? f.selected : f.message_count;
}

void first_of_page(Session& s) {
  FolderState& f = s.folder;
  // visible_position maps a 1-based place in the listing to a 0-based message; a result at or past
  // message_count means there is none, and current is left alone.
  std::int32_t pos = positions::visible_position(f, f.header_page * f.headers_per_page + 1);
  if (pos < f.message_count) f.current = pos + 1;
}

void next_page(Session& s) {
  FolderState& f = s.folder;
  // Pages are 0-based. With 20 per page and 45 shown, page 2 covers places 41 to 60, and (2+1)*20
  // = 60 >= 45 refuses another page.
  if ((f.header_page + 1) * f.headers_per_page >= shown_count(f)) return message(s, LAST_PAGE);
  ++f.header_page;
  // With movepage the cursor follows to the first message listed on the new page; otherwise
  // current stays where it was.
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

// The typed digit starts the number. r.bottom is set before the checks because the question was
// asked over the bottom lines. A number past the folder's count, or one hidden by a limit, is
// refused with a note.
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

// The # screen for the current message; dispatch checks that there is one before calling.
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
  // Rows 1 to 3 print the second to fourth letters of each name under its status letter, so
  // "Deleted" puts e, l, e under D; shorter names such as "Old" get a blank.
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
  // bits[i] is the flag under the i-th letter, read from status bit BIT_ORDER[i].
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
  // Skips a CSI or SS3 introducer, then compares the final character of each arrow sequence from
  // the terminal description. An empty sequence gives -2 so that it matches no ordinary character.
  int c = read_char(t);
  if (c == '[' || c == 'O') c = read_char(t);
  if (c == KEY_END_OF_INPUT) return c;
  auto last = [](const std::string& seq) { return seq.empty() ? -2 : seq.back(); };
  if (c == last(t.key_up)) return 'k';
  if (c == last(t.key_down)) return 'j';
  if (c == last(t.key_right)) return '+';
  if (c == last(t.key_left)) return '-';
  if (c == 'H') return '=';
  if (c == 'E') return '*';
  // With keypad set, letters not matched above are also mapped to moves.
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
  // Anything else is echoed as ESC plus the character, and the character is returned as the
  // command.
  write_char(t, ESCAPE_KEY);
  write_char(t, c);
  flush(t);
  return c;
}

// --- after a command ---------------------------------------------------------

void keep_current_valid(FolderState& f) {
  // Clamps current into the listed range. first and last are 0-based while current is 1-based,
  // hence the +1; with no messages, or none listed, current becomes 0.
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
  // The bottom area starts 7 lines up when the menu is shown and 4 lines up when it is not.
  move_cursor(t, s.opts.menu ? t.lines - 7 : t.lines - 4, 0);
  clear_to_eos(t);
  if (s.opts.menu) index_menu(t, s.opts.userlevel);
  show_last_message(t);
}

// Declared ahead because the ESC case calls dispatch again with the decoded key.
void dispatch(Session& s, int key, Redraw& r);

void after_command(Session& s, const Redraw& r) {
  FolderState& f = s.folder;
  // Runs first so the comparisons below see a current that is in range.
  keep_current_valid(f);
  if (r.full) {
    show_screen(s);
    return;
  }
  // last_header_page and last_current describe what is on screen. A changed page redraws the list;
  // otherwise only a moved current redraws the mark.
  if (f.header_page != f.last_header_page) {
    draw_index_list(s);
  } else if (f.current != f.last_current) {
    draw_current_mark(s);
  }
  if (r.bottom) clear_bottom(s);
}

void dispatch(Session& s, int key, Redraw& r) {
  FolderState& f = s.folder;
  switch (key) {
    case 0: break;  // the time-out: nothing typed
    case 'j': move_down(s, true); break;
    case 'J': move_down(s, false); break;
    case 'k': move_up(s, true); break;
    case 'K': move_up(s, false); break;
    case '+': next_page(s); break;
    case '-': previous_page(s); break;
    case '=': first_message(s); break;
    case '*': last_message(s); break;
    case CTRL_L: r.full = true; break;
    case '\r':
    case '\n':
    case ' ':
    case 'e':
    case 'h':
    case 'n':
      // weed hides headers except for h. After the read, n moves on: go_to takes a 0-based
      // position, so passing the 1-based current selects the next message, and current 3 becomes
      // 4.
      if (f.current < 1) return message(s, "No mail to read!");
      show_command_name(s, key == 'h' && s.opts.weed ? "Message with headers..."
                           : key == 'n'              ? "Next Message"
                                                     : "Display message");
      read_messages(s, key != 'h' && s.opts.weed);
      if (key == 'n' && f.current < f.message_count) go_to(s, f.current);
      r.full = true;
      break;
    case 'd':
    case '^':
      if (f.current < 1) return message(s, "No mail to delete!");
      delete_current(s, key == 'd', true);
      // With resolve, the cursor moves to the next undeleted message after a delete, and to the
      // next message of any kind after an undelete.
      if (s.opts.resolve) resolve_move(s, true);
      break;
    case 'u':
      if (f.current < 1) return message(s, "No mail to mark as undeleted!");
      undelete_current(s, true);
      if (s.opts.resolve) resolve_move(s, false);
      break;
    case 't':
      if (f.current < 1) return message(s, "No mail to tag!");
      tag_current(s, true);
      break;
    case CTRL_D:
    case CTRL_U:
    case CTRL_T:
      if (f.current < 1)
        return message(s, key == CTRL_U   ? "No mail to undelete!"
                          : key == CTRL_T ? "No mail to tag!"
                                          : "No mail to delete!");
      // The flag to set is DELETED for ^D, TAGGED for ^T and 0 for ^U; only a ^D that marked
      // something moves on under resolve.
      if (mark_by_pattern(s, key == CTRL_D   ? DELETED
                             : key == CTRL_T ? TAGGED
                                             : 0) &&
          key == CTRL_D && s.opts.resolve)
        resolve_move(s, true);
      r.bottom = true;
      break;
    case '/':
      if (search_pattern(s)) {
        // A match leaves current on the found message, whose page is computed here.
        if (f.current >= 1) compute_page(s, f.current);
      } else {
        message(s, "pattern not found!");
      }
      r.bottom = true;
      break;
    case 'l':
      show_command_name(s, "Limit displayed messages by...");
      if (limit_messages(s))
        r.full = true;
      else
        r.bottom = true;
      break;
    case '@':
      page_debug_screen(s);
      r.full = true;
      break;
    case '#':
      if (f.message_count == 0 || f.current < 1) return message(s, NO_MAIL_TO_CHECK);
      message_debug_screen(s);
      r.full = true;
      break;
    case 'o': {
      show_command_name(s, OPTIONS_NAME);
      // A result below 0 calls leave; above 0, the page of the current message is recomputed.
      const int changed = options_editor(s);
      if (changed < 0) leave(s);
      if (changed > 0 && f.current > 0) compute_page(s, f.current);
      r.full = true;
      break;
    }
    case 'a':
      show_command_name(s, "Alias Menu");
      if (alias_menu(s) != 0) {
        r.full = true;
      } else {
        r.bottom = true;
      }
      break;
    case 'm':
      show_command_name(s, "Mail");
      if (send_message(s, "", "", "", true, s.opts.forms, false))
        r.full = true;
      else
        r.bottom = true;
      break;
    case 's':
    case '>':
    case 'C':
      // save_command's result decides the full redraw; s and > pass true and C passes false, and
      // the bottom lines are redrawn either way.
      r.full = save_command(s, key != 'C');
      r.bottom = true;
      break;
    case 'c':
      show_command_name(s, CHANGE_NAME);
      (void)change_folder(s);
      r.full = true;
      break;
    case '$':
      resynchronize(s);
      r.full = true;
      break;
    case 'q':
    case 'Q':
      quit_folder(s, key == 'q');
      r.bottom = true;
      break;
    case 'p':
      if (f.message_count == 0) return message(s, NO_MAIL_TO_PRINT);
      show_command_name(s, PRINT_NAME);
      if (print_messages(s)) r.full = true;
      break;
    case 'r':
    case 'g':
    case 'f':
    case 'b':
      show_command_name(s, answer_name(key, false));
      if (answer(s, key))
        r.full = true;
      else
        r.bottom = true;
      break;
    case '%':
      put_line(s.term, s.term.lines, 0, "");
      clear_to_eol(s.term);
      // Centres return_address_text on the bottom line after clearing it.
      centre_line(s.term, s.term.lines, return_address_text(s));
      break;
    case 'z':
    case 'Z':
      (void)pop_fetch(s, s.names.incoming, false);
      r.full = true;
      break;
    case '<': message(s, CALENDAR_OFF); break;
    case '|': message(s, NO_PIPE); break;
    case 'X': show_command_name(s, QUICK_EXIT_NAME); leave(s);
    case 'x':
    case CTRL_Q:
      show_command_name(s, EXIT_NAME);
      if (exitprog(s) == -1) r.bottom = true;
      break;
    case KEY_END_OF_INPUT: leave(s);
    case '!':
      write_char(s.term, '!');
      flush(s.term);
      if (shell_escape(s)) r.full = true;
      break;
    case '?':
      if (help(s, HELP_INDEX)) {
        r.full = true;
      } else {
        r.bottom = true;
      }
      break;
    case ESCAPE_KEY: {
      int k = decode_escape(s);
      if (k == ESCAPE_KEY) return message(s, UNKNOWN);  // ESC ESC: no loop
      return dispatch(s, k, r);
    }
    default:
      // A digit is passed on as the first digit of the message number.
      if (key >= '1' && key <= '9') return jump_to_number(s, key, r);
      message(s, UNKNOWN);
  }
}

// Mail that reached the open folder since it was read.
void check_new_mail(Session& s, bool* full_redraw) {
  FolderState& f = s.folder;
  if (f.folder_type == NO_FOLDER || f.folder_path.empty()) return;
  // change_stamp is compared with the size recorded at the last read; an equal value means nothing
  // arrived.
  std::int64_t size = change_stamp(f);
  if (size == f.mailbox_size) return;
  message(s, NEW_MAIL);
  std::int32_t count_before = f.message_count, page_before = f.header_page;
  // If the folder can no longer be opened, the message goes to stderr after the terminal is
  // restored, and leave is called.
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
  // The reread may move the page, so it is put back to keep the user where they were.
  f.header_page = page_before;
  // With 10 messages before and 12 after, the note reads "2 new messages received.".
  int added = f.message_count - count_before;
  std::string text = format_text(NEW_MESSAGES, added, added == 1 ? "" : "s");
  // Any order but the mailbox's own may put new messages anywhere in the
  // index.  In the mailbox's order they come after the old ones: the page on
  // screen changes when it was the last one (they join it, or its "More...."
  // appears) or was empty.
  if (s.opts.sortby != SORT_MAILBOX || count_before == 0 || on_page(s, count_before - 1) ||
      on_page(s, count_before)) {
    // set_last_message keeps the text for the full redraw to show; in the other branch only the
    // title and the message line are redrawn.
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
  // Queued typed-ahead input or a scripted source counts as a waiting key without asking the
  // terminal.
  if (!s.term.pending_input.empty()) return true;
  if (s.term.key_source) return true;  // a scripted terminal always has its next key
  return platform::key_ready(0);
}

}  // namespace

void postpone_poll(PollClock& c, int poptime, std::int64_t now) {
  // Sets last_poll so that the next poll comes due POLL_SLACK seconds from now, but only when none
  // has happened or it would have come sooner. With poptime 60 at time 1000: a last_poll of 950
  // gives 50 > 50, false, so it stays; a last_poll of 940 becomes 950, and the poll is due after
  // 1010.
  if (c.last_poll == 0 || now - c.last_poll > poptime - POLL_SLACK)
    c.last_poll = now - poptime + POLL_SLACK;
}

bool poll_due(PollClock& c, int poptime, std::int64_t now) {
  // A poll is due when none has happened or more than poptime seconds have passed. A due poll
  // stamps now even if the caller then fetches nothing.
  if (c.last_poll != 0 && now - c.last_poll <= poptime) return false;
  c.last_poll = now;
  return true;
}

void show_command_name(Session& s, std::string_view name) {
  // Writes the name on the Command line, just after the prompt.
  put_line(s.term, s.term.lines - 3, COMMAND_COLUMN, name);
  flush(s.term);
}

int read_command_key(Session& s) {
  std::int32_t timeout = s.opts.timeout;
  // With a timeout set and no queued or scripted input, it waits up to that many seconds and
  // returns 0 when no key came. dispatch ignores 0, so the loop goes back round to the poll and
  // mail checks.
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
  switch (key) {
    case '/':
    case 'l':
    case 's':
    case '>':
    case 'C':
    case 'c':
    case 'q':
    case 'Q':
    case 'x':
    case 'X':
    case CTRL_Q:
    case '!':
    case '?':
    case CTRL_D:
    case CTRL_U:
    case CTRL_T: return true;
  }
  return key >= '1' && key <= '9';
}

void process_command(Session& s, int key) {
  // Cleared so the bottom line shows only what this command reports.
  s.term.last_message.clear();
  move_cursor(s.term, s.term.lines - 3, COMMAND_COLUMN);
  Redraw r;
  {
    // The loop's resize handler stays active only for keys that ask over the index. For any other
    // key, a hook with no handler is installed for the duration of the dispatch.
    std::function<void()> keep = s.term.on_resize;
    ResizeHook hook(s.term, asks_over_index(key) ? keep : nullptr);
    dispatch(s, key, r);
  }
  after_command(s, r);
}

void command_loop(Session& s) {
  // last_poll starts at 0, so with polling on, the first pass polls at once unless a waiting key
  // postpones it.
  PollClock clock;
  bool full_redraw = true;
  // A resize while the index waits draws it again at once; one during a
  // command's own screen is caught up with when the command is done.
  ResizeHook hook(s.term, [&s] {
    show_screen(s);
    if (index_fits(s)) put_prompt_line(s.term, COMMAND_PROMPT);
  });
  // size_changes counts resizes; comparing it with the count taken at the last key read catches a
  // resize that came during a command's own screen.
  int drawn_size = s.term.size_changes;
  for (;;) {
    int poptime = s.opts.poptime > 0 ? s.opts.poptime : 0;  // zero or less is off
    if (poptime != 0) {
      if (key_waiting(s)) postpone_poll(clock, poptime, now(s));
      // Fetches only while the incoming folder is open, though poll_due still stamps the clock
      // when another folder is open.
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
    // Clears what lies below the prompt before the command draws.
    clear_to_eos(s.term);
    // A typed command pushes the next poll back; the time-out's 0 does not, so an idle screen
    // keeps polling.
    if (poptime != 0 && key != 0 && key != 'z' && key != 'Z') postpone_poll(clock, poptime, now(s));
    process_command(s, key);
    // After a manual fetch, the full interval starts over.
    if (poptime != 0 && (key == 'z' || key == 'Z')) clock.last_poll = now(s);
  }
}

}  // namespace vek
