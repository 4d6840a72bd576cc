// The composer.  Working files live in a directory of this run's own inside
// the user's private directory, so two runs never share "tmpmail" or
// "deadmail", and the submission command runs there so its "postout.err"
// is this run's too.  The order of a send: the text is written, the header
// fields are checked, "deadmail" is built, the command is run, and only
// after it reported success is the "sent" copy made and the text removed.
#include "screen/compose.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "alias/bouncebk.h"
#include "alias/expand.h"
#include "env/paths.h"
#include "env/strings.h"
#include "folder/newmbox.h"
#include "folder/store.h"
#include "platform/charset.h"
#include "platform/fdfile.h"
#include "platform/fs.h"
#include "platform/private_file.h"
#include "platform/spawn.h"
#include "platform/system.h"
#include "screen/builtin_editor.h"
#include "screen/exitprog.h"
#include "screen/forms.h"
#include "screen/handoff.h"
#include "screen/header_edit.h"
#include "screen/open_folder.h"
#include "screen/passwords.h"
#include "screen/privacy_menu.h"
#include "screen/reply.h"
#include "screen/shell.h"
#include "send/outgoing.h"
#include "send/privacy.h"
#include "send/submit.h"
#include "term/colours.h"
#include "term/prompts.h"
#include "term/runner.h"

namespace vek {
namespace {

// Working file names. `compose_file` joins the first two to this run's composer directory.
// "dead.mai" is built in the home directory and is only ever appended to. The user header file is
// read from the home directory by `header_context`.
constexpr std::string_view MESSAGE_FILE = "tmpmail";
constexpr std::string_view OUTGOING_FILE = "deadmail";
constexpr std::string_view DEAD_LETTER = "dead.mai";
constexpr std::string_view USER_HEADER_FILE = "vekheade";

constexpr std::string_view MAIL_NOT_SENT = "Mail not sent.";
constexpr std::string_view TO_PROMPT_LONG = "Send the message to: ";
constexpr std::string_view TO_PROMPT_SHORT = "To: ";
constexpr std::string_view SUBJECT_PROMPT_LONG = "Subject of message: ";
constexpr std::string_view SUBJECT_PROMPT_SHORT = "Subject: ";
// The trailing "n\b" prints the default answer and steps the cursor back onto it. Only y or Y
// continues, so any other key takes that default.
constexpr std::string_view NO_SUBJECT_QUESTION = "No subject - Continue with message? (y/n) n\b";
constexpr std::string_view NO_SUBJECT_SHOWN = "Subject: <none>";
constexpr std::string_view COPIES_PROMPT = "Copies to: ";
constexpr std::string_view TOO_MANY_PEOPLE = "Too many people. Copies ignored.";
constexpr std::string_view MODE_PROMPT = "<n>ormal,send with <p>rivacy: ";
constexpr std::string_view RECALL_INSTEAD = "Recall last kept message instead? (y/n) y\b";
constexpr std::string_view RECALL = "Recall last kept message? (y/n) y\b";
// The const char* texts are format strings for `format_text`. The string_view texts are shown as
// they are.
constexpr const char* CANT_CREATE = "Could not create file %s (%s).";
constexpr const char* CANT_OPEN_REPLY = "Could not open reply file (%s).";
constexpr const char* CANT_WRITE_HEADER = "Could not write header info for (%s).";
constexpr std::string_view NO_FORMS_FILE = "Couldn't find forms file!";
constexpr std::string_view MAILING_ACTION = "Mailing Action";
// The final "s" is the default shown after the question. `mailing_action` puts the cursor on it
// and `echo` writes the chosen word over it.
constexpr std::string_view BEGINNER_CHOICE =
    "Please choose one of the following options by letter: s";
constexpr std::string_view BEGINNER_MENU =
    "<e>dit msg,edit <h>eaders,<s>end,<f>orget it,<p>rivacy.";
constexpr std::string_view EXPERT_CHOICE = "And now: s";
constexpr std::string_view MENU_TAIL = "<!>shell,<h>eaders,<c>opy file,<s>end,<f>orget,<p>rivacy.";
constexpr const char* SAVED_DEAD = "Message saved in file \"$HOME/%s\".";
constexpr std::string_view NOT_SAVED = "Message not saved, Sorry.";
constexpr std::string_view KEPT_TEXT =
    "Message kept. Can be restored at next f)orward, m)ail or r)eply.";
constexpr std::string_view NO_FIELDS = "No fields in form!";
constexpr std::string_view SENDING = "Sending mail...";
constexpr std::string_view SENT = "Mail sent/queued!";
constexpr const char* MAILER_ERROR = "Mailer error, message still in file %s";
constexpr const char* MAILER_STATUS = "\r\nmailer returned error status %d\r\n";
constexpr std::string_view NO_GATEWAY =
    "\n\nMail gateway is not known. Specify a POPSERVER using the Options menu.\n";
constexpr std::string_view PRESS_A_KEY = "Press a key to continue: ";
constexpr const char* POSTOUT_STATUS = "\nPostout returned status code %d.\n";
constexpr std::string_view POSTOUT_ERROR = "Postout returned the following error message:\n";
constexpr const char* NONZERO_STATUS = "The command returned exit status %d.";
constexpr std::string_view POSTOUT_KEY = "Press any key to return to VEK from postout: ";
constexpr std::string_view ENCRYPTION_KEY = "Enter encryption key: ";
constexpr std::string_view BATCH_ENCRYPT =
    "Sorry. Cannot send encrypted mail in \"batch mode\".\n\r";
// Our own texts for the cases a message would otherwise have been lost.
constexpr const char* KEPT_IN = "Message kept in %s.";
constexpr const char* MOVED_ASIDE = "Earlier unsent message moved to %s.";
constexpr const char* LINE_END_FIELD = "The %s header holds a line end; mail not sent.";
constexpr std::string_view LINE_TOO_LONG =
    "The mail command line is too long to run; mail not sent.";
constexpr std::string_view NO_RECIPIENTS = "No recipients left after expansion; mail not sent.";
constexpr const char* CANT_EXPAND = "%s  Mail not sent.";
// `submit` asks `command_words` for at most one word more than this. Getting that extra word back
// means the line is refused before it is run.
constexpr int MOST_COMMAND_WORDS = 17;  // what the command runner passes on
constexpr int BELL = 7;
constexpr std::string_view BOUNCE_QUESTION = "\"Bounce\" a copy off the remote machine? (y/n) y\b";
// Attachments.
constexpr std::string_view ATTACH_PROMPT = "Attach file: ";
constexpr std::string_view DETACH_PROMPT = "Remove attachment number: ";
constexpr const char* CANT_ATTACH = "Cannot attach %s (%s).";
constexpr std::string_view NOT_A_FILE = "not a plain file";
constexpr std::string_view NO_ATTACH_HERE =
    "Files cannot be attached to a form or an extended message.";
constexpr std::string_view ATTACHED_TITLE = "Attached: ";
constexpr std::string_view ATTACH_MENU = "<a>ttach,";
constexpr std::string_view DETACH_MENU = "<d>etach,";
// The word postout's error names when the server takes no 8-bit mail.
constexpr std::string_view EIGHT_BIT_REFUSED = "8BITMIME";
// Returned by `run_submission` and passed on by `submit`. `mailmsg2` then rebuilds "deadmail" with
// `eight_bit_ok` false and submits once more.
constexpr int NEEDS_SEVEN_BIT = -8;  // submit: send again quoted-printable

// Save-copy targets.
constexpr std::string_view SAVE_SENT = "<";
constexpr std::string_view SAVE_BY_NAME = "=";
constexpr std::string_view SAVE_BY_NAME_IF = "=?";
constexpr const char* NO_SAVE_NAME =
    "Cannot determine `to' name to save by! Saving to \"sent\" folder %s instead.";
constexpr const char* CANT_SAVE = "Cannot save to %s!";
constexpr const char* CANT_SAVE_EITHER = "Cannot save to %s nor to \"sent\" folder %s!";
constexpr const char* CANT_SAVE_INSTEAD =
    "Cannot save to %s! Saving to \"sent\" folder %s instead.";
constexpr const char* CANT_READ_FOLDER = "Couldn't read folder %s!";
constexpr std::string_view COPY_PROMPT = "Save copy in (use '?' for help/to list folders): ";

bool batch(const Session& s) {
  return s.flags.batch_input != 0;
}

// Removes from disk only the files marked temporary, so files the user named stay where they are.
// It then empties the list. It runs at the start of each send, for a form reply, and after a
// successful send.
void drop_attachments(Session& s) {
  for (const Attachment& a : s.send.attachments)
    if (a.temporary) (void)platform::remove_file(a.path);
  s.send.attachments.clear();
}

// "report.pdf (61 KB)" for the menu's list.
std::string attachment_label(const Attachment& a) {
  std::int64_t size = platform::file_size(a.path);
  std::string amount = size < 0             ? "?"
                       : size < 1024        ? std::to_string(size) + " bytes"
                       : size < 1024 * 1024 ? std::to_string((size + 512) / 1024) + " KB"
                                            : format_text("%.1f MB", size / 1048576.0);
  return a.name + " (" + amount + ")";
}

// The row three lines above the bottom is cleared even when there is nothing to list, so a list
// emptied by a detach vanishes. Entries are numbered from 1, matching the number `ask_detach`
// expects, and the line is cut to one column short of the screen width.
void show_attachments(Session& s) {
  Terminal& t = s.term;
  const auto& files = s.send.attachments;
  move_cursor(t, t.lines - 3, 0);
  clear_to_eol(t);
  if (files.empty()) return;
  std::string line(ATTACHED_TITLE);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) line += ", ";
    line += std::to_string(i + 1) + ") " + attachment_label(files[i]);
  }
  put_line(t, t.lines - 3, 0, ellipsis(line, t.columns - 1));
}

void wait_key(Session& s) {
  // In batch mode this returns without reading, because a read would take a byte of the message.
  if (batch(s)) return;  // standard input holds the message, not answers
  (void)read_char(s.term);
}

// A file name not yet taken: NAME.1, NAME.2, ...
std::string free_name(const std::string& path) {
  for (int n = 1;; ++n) {
    std::string candidate = path + "." + std::to_string(n);
    if (!platform::file_exists(candidate)) return candidate;
  }
}

// Moves an existing file out of the way so that nothing overwrites it;
// returns the new name, or empty when nothing was there.
std::string move_aside(Session& s, const std::string& path) {
  if (!platform::file_exists(path)) return "";
  std::string to = free_name(path);
  if (platform::rename_file(path, to) != 0) return "";
  compose_notice(s, format_text(MOVED_ASIDE, display_path(to).c_str()));
  return to;
}

// Appends a file to "dead.mai" in the home directory.
bool append_dead_letter(Session& s, const std::string& file) {
  std::string dead = join_path(s.names, s.names.home, DEAD_LETTER);
  std::FILE* out = platform::open_mail_file(dead, "ab");
  if (!out) return false;
  std::string err;
  int r = append_file(out, file, &err);
  bool ok = r == 0 && std::fflush(out) == 0;
  ok = std::fclose(out) == 0 && ok;
  return ok;
}

// Copies standard input into the message file.
bool copy_standard_input(std::FILE* out) {
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0)
    if (std::fwrite(buf, 1, n, out) != n) return false;
  return !std::ferror(stdin);
}

// Appends what is left on standard input to "dead.mai"; false when
// nothing was there or it could not be written.
bool dead_letter_from_standard_input(Session& s) {
  // Peeks one byte and pushes it back, so an exhausted standard input yields false without
  // creating or touching "dead.mai".
  int c = std::getc(stdin);
  if (c == EOF || std::ungetc(c, stdin) == EOF) return false;
  std::string dead = join_path(s.names, s.names.home, DEAD_LETTER);
  std::FILE* out = platform::open_mail_file(dead, "ab");
  if (!out) return false;
  bool ok = copy_standard_input(out) && std::fflush(out) == 0;
  ok = std::fclose(out) == 0 && ok;
  return ok;
}

// Setting `kept` makes the next `mailmsg2` offer the text for recall. It also makes
// `finish_compose_dir` append it to "dead.mai" at the end of the run.
void keep_message(Session& s, const std::string& file) {
  s.send.kept = true;
  compose_notice(s, format_text(KEPT_IN, display_path(file).c_str()));
}

// The parenthesised comments of a list (the full names), joined by ", ".
std::string comment_names(std::string_view list) {
  std::string out;
  int depth = 0;
  std::string cur;
  for (char c : list) {
    if (c == '(') {
      if (depth++ == 0) {
        cur.clear();
        continue;
      }
    } else if (c == ')' && depth > 0) {
      if (--depth == 0) {
        if (!out.empty()) out += ", ";
        out += cur;
        continue;
      }
    }
    if (depth > 0) cur += c;
  }
  return out;
}

// The comment-name form is used only when the names option is on and some '(' comes before some
// ')'; that text is first cut to 55 characters. In send-only mode the line sits on row 3, wrapped
// in parentheses when over 80 characters. Otherwise it sits 50 columns from the right of the
// third-last row, padded when 30 characters or fewer.
void show_to_line(Session& s) {
  Terminal& t = s.term;
  const std::string& to = s.send.headers.to;
  std::size_t open = to.find('('), close = to.find(')');
  bool names_form = s.opts.names && open != to.npos && close != to.npos && open < close;
  std::string text = names_form ? comment_names(to).substr(0, 55) : to;
  std::string line;
  if (s.flags.send_only) {
    if (text.size() > 80)
      line = "To: (" + ellipsis(text, names_form ? 60 : 75) + ")";
    else
      line = "To: " + text;
    put_line(t, 3, 0, line);
  } else {
    std::size_t limit = names_form ? 50 : 45;
    if (text.size() <= limit)
      line = (text.size() > 30 ? "To: " : "          To: ") + text;
    else
      line = "To: (" + ellipsis(text, 40) + ")";
    put_line(t, t.lines - 3, t.columns - 50, line);
  }
  clear_to_eol(t);
  flush(t);
}

// The three edit results that end a question without an answer. Every asking step treats them the
// same.
bool interrupted(int r) {
  return r == FIELD_INTERRUPT || r == FIELD_CANCEL || r == FIELD_END_INPUT;
}

void abandon(Session& s) {
  put_message(s.term, MAIL_NOT_SENT);
}

// Asks for the To list until it expands; false when the user gave nothing.
bool ask_to(Session& s) {
  Terminal& t = s.term;
  OutgoingHeaders& h = s.send.headers;
  std::string_view prompt = s.opts.userlevel <= 1 ? TO_PROMPT_LONG : TO_PROMPT_SHORT;
  int row = t.lines - 2;
  std::string typed;
  for (;;) {
    put_line(t, row, 0, prompt);
    clear_to_eol(t);
    int r = edit_line_interruptible(t, typed, row, static_cast<int>(prompt.size()), true);
    if (interrupted(r) || trim_blanks(typed).empty()) {
      move_cursor(t, row, 0);
      clear_to_eol(t);
      return false;
    }
    std::string why;
    bool had_alias = false;
    h.to_typed = typed;
    if (expand_typed_list(s, typed, &h.to, &had_alias, &why)) break;
    put_message(t, why);  // the typed text stays for correcting
  }
  if (h.to.empty()) {
    move_cursor(t, row, 0);
    clear_to_eol(t);
    return false;
  }
  return true;
}

// The subject question; false when the send is abandoned.
bool ask_subject(Session& s) {
  Terminal& t = s.term;
  OutgoingHeaders& h = s.send.headers;
  int row = s.flags.send_only ? 4 : t.lines - 2;
  std::string_view prompt = s.opts.userlevel == 0 ? SUBJECT_PROMPT_LONG : SUBJECT_PROMPT_SHORT;
  put_line(t, row, 0, prompt);
  clear_to_eol(t);
  int r = edit_line_interruptible(t, h.subject, row, static_cast<int>(prompt.size()), true);
  if (interrupted(r)) {
    abandon(s);
    return false;
  }
  if (!h.subject.empty()) return true;
  move_cursor(t, row, 0);
  clear_to_eol(t);
  put_line(t, row, 0, NO_SUBJECT_QUESTION);
  int key = read_char(t);
  if (key == 'y' || key == 'Y') {
    write_text(t, "Yes.");
    put_line(t, row, 0, NO_SUBJECT_SHOWN);
    clear_to_eol(t);
    return true;
  }
  write_text(t, "No.");
  move_cursor(t, row, 0);
  clear_to_eol(t);
  abandon(s);
  return false;
}

// Clearing a blank answer from both `cc` and `cc_typed` matters, because `submit` passes `cc` only
// when `cc_typed` is non-empty. An interrupt clears this row and the To row above it.
bool ask_copies(Session& s) {
  Terminal& t = s.term;
  OutgoingHeaders& h = s.send.headers;
  int row = s.flags.send_only ? 5 : t.lines - 1;
  const int column = static_cast<int>(COPIES_PROMPT.size());
  for (;;) {
    put_line(t, row, 0, COPIES_PROMPT);
    clear_to_eol(t);
    int r = edit_line_interruptible(t, h.cc_typed, row, column, true);
    if (interrupted(r)) {
      move_cursor(t, row - 1, 0);
      clear_to_eol(t);
      move_cursor(t, row, 0);
      clear_to_eol(t);
      abandon(s);
      return false;
    }
    if (trim_blanks(h.cc_typed).empty()) {
      h.cc_typed.clear();
      h.cc.clear();
      return true;
    }
    bool had_alias = false;
    std::string why;
    if (expand_typed_list(s, h.cc_typed, &h.cc, &had_alias, &why)) {
      // After an alias expansion, the expanded list replaces the typed text on screen, so the user
      // sees who will get copies.
      if (had_alias) {
        put_line(t, row, column, h.cc);
        clear_to_eol(t);
      }
      break;
    }
    put_message(t, why);
  }
  // When To and Cc together exceed 2560 characters, the copies are dropped but the send goes on
  // with the To list alone.
  if (h.cc.size() + h.to.size() > 2560) {
    put_message(t, TOO_MANY_PEOPLE);
    h.cc.clear();
    h.cc_typed.clear();
  }
  return true;
}

// The answer defaults to "n". Only its first letter counts: f or m selects an extended message and
// p selects privacy. Any other letter, including an emptied answer, means a normal send.
bool ask_mode(Session& s) {
  Terminal& t = s.term;
  int row = s.flags.send_only ? 6 : t.lines;
  move_cursor(t, row, 0);
  clear_to_eol(t);
  int column = menu_line_at(t, row, MODE_PROMPT);
  std::string answer = "n";
  int r = edit_line_interruptible(t, answer, row, column, false);
  if (interrupted(r)) {
    move_cursor(t, row - 1, 0);
    clear_to_eol(t);
    move_cursor(t, row, 0);
    clear_to_eol(t);
    abandon(s);
    return false;
  }
  char c = answer.empty() ? 'n' : answer[0];
  if (c == 'f' || c == 'F' || c == 'm' || c == 'M') s.send.extended = true;
  if (c == 'p' || c == 'P') s.send.privacy = true;
  return true;
}

// The "a" of the menu: a file name typed, checked and added.
void ask_attachment(Session& s) {
  Terminal& t = s.term;
  const int row = t.lines - 2;
  put_line(t, row, 0, ATTACH_PROMPT);
  clear_to_eol(t);
  std::string name;
  int r = edit_line_interruptible(t, name, row, static_cast<int>(ATTACH_PROMPT.size()), true);
  if (interrupted(r) || trim_blanks(name).empty()) return;
  std::string why;
  if (!add_attachment(s, trim_blanks(name), &why)) put_message(t, why);
}

// The "d" of the menu: one attachment taken off by its number.
void ask_detach(Session& s) {
  Terminal& t = s.term;
  auto& files = s.send.attachments;
  const int row = t.lines - 2;
  put_line(t, row, 0, DETACH_PROMPT);
  clear_to_eol(t);
  std::string answer = files.size() == 1 ? "1" : "";
  int r = edit_line_interruptible(t, answer, row, static_cast<int>(DETACH_PROMPT.size()), true);
  if (interrupted(r)) return;
  int n = std::atoi(trim_blanks(answer).c_str());
  if (n < 1 || n > static_cast<int>(files.size())) return;
  const Attachment& a = files[static_cast<std::size_t>(n - 1)];
  if (a.temporary) (void)platform::remove_file(a.path);
  files.erase(files.begin() + (n - 1));
}

// The "Mailing Action" menu; the next action.
int mailing_action(Session& s, int& form_mode) {
  Terminal& t = s.term;
  normal_colour(t);
  move_cursor(t, t.lines - 2, 0);
  clear_to_eos(t);
  move_cursor(t, 0, 0);
  clear_to_eol(t);
  title_colour(t);
  move_cursor(t, 1, 0);
  clear_to_eol(t);
  centre_line(t, 1, MAILING_ACTION);
  normal_colour(t);
  for (;;) {
    move_cursor(t, t.lines - 2, 0);
    clear_to_eos(t);
    std::string_view choice;
    bool attaching = form_mode != 1 && form_mode != 4 && !s.send.extended;
    std::string attach_menu;
    if (attaching) attach_menu = ATTACH_MENU;
    if (attaching && !s.send.attachments.empty()) attach_menu += DETACH_MENU;
    show_attachments(s);
    if (s.opts.userlevel == 0) {
      choice = BEGINNER_CHOICE;
      put_line(t, t.lines - 2, 0, choice);
      menu_line_at(t, t.lines - 1, attach_menu + std::string(BEGINNER_MENU));
    } else {
      choice = EXPERT_CHOICE;
      put_line(t, t.lines - 2, 0, choice);
      std::string menu = form_mode == 4   ? "Choose"
                         : form_mode == 1 ? "Choose <e>dit form,"
                         : form_mode == 2 ? "Choose <e>dit msg, <m>ake form,"
                                          : "Choose <e>dit message,";
      menu_line_at(t, t.lines - 1, menu + attach_menu + std::string(MENU_TAIL));
    }
    move_cursor(t, t.lines - 2, static_cast<int>(choice.size()) - 1);
    flush(t);
    int key = read_char(t);
    // When the keys run out, the text is kept rather than sent.
    if (key == KEY_END_OF_INPUT) key = 'f';  // no more keys: keep the text
    int k = ascii_lower(static_cast<char>(key));
    // Overwrites the default letter at the end of the choice question with the name of the command
    // taken.
    auto echo = [&](std::string_view word) {
      move_cursor(t, t.lines - 2, static_cast<int>(choice.size()) - 1);
      write_text(t, word);
      clear_to_eol(t);
    };
    switch (k) {
      case '\r':
      case '\n':
      case 's': echo("Send"); return 's';
      case '!': return '!';
      // Privacy is an ordinary send with the privacy flag set. `mailmsg2` runs the privacy step
      // once the send is chosen.
      case 'p':
        echo("Privacy Enhance");
        s.send.privacy = true;
        return 's';
      case 'c': echo("Copy file"); return 'c';
      case 'a':
        if (!attaching) {
          put_message(t, NO_ATTACH_HERE);
          continue;
        }
        echo("Attach");
        return 'a';
      case 'd':
        if (!attaching || s.send.attachments.empty()) break;
        echo("Detach");
        return 'd';
      case 'e':
        if (form_mode == 4) break;
        echo("Edit");
        // Editing a form turns it back into plain text that can be made into a form again.
        if (form_mode == 1) form_mode = 2;
        return 'e';
      case 'h': echo("Headers"); return 'h';
      // This is offered only in mode 2 with no attachments. A negative field count forgets the
      // message. Fields found bring the menu back in mode 1, so it offers "<e>dit form". No fields
      // restores mode 2 and goes to the editor.
      case 'm': {
        if (form_mode != 2 || !s.send.attachments.empty()) break;
        form_mode = 1;
        std::string err;
        int fields = examine_form(s, compose_file(s, MESSAGE_FILE, &err));
        if (fields < 0) return 'f';
        if (fields > 0) continue;  // asked again, now offering "<e>dit form"
        form_mode = 2;
        put_message(t, NO_FIELDS);
        return 'e';
      }
      case 'f': echo("Forget"); return 'f';
      default: break;
    }
    write_char(t, BELL);
    write_text(t, format_text("%c??", key));
    flush(t);
  }
}

// The user's extra header lines are produced once per send, because `send_message` resets
// `have_user_headers`. The output file is named "pr" plus the process number in the composer
// directory. If that directory cannot be made, no user lines are used and none are attempted again
// for this send.
HeaderContext header_context(Session& s, bool form) {
  HeaderContext c;
  c.fullname = s.opts.fullname;
  c.login = s.names.user;
  c.full_host = s.names.full_host;
  c.version = s.names.version;
  c.now = s.now();
  c.form = form;
  c.extended = s.send.extended;
  c.message_id = s.send.message_id;
  c.charset = platform::terminal_charset();
  SendState& st = s.send;
  if (!st.have_user_headers) {
    std::string err;
    std::string out = compose_file(s, "pr" + std::to_string(platform::process_number()), &err);
    std::vector<std::string> notes;
    if (!out.empty()) {
      st.user_headers = user_header_lines(
          join_path(s.names, s.names.home, USER_HEADER_FILE), out,
          [](const std::string& cmd) { return platform::run_shell(cmd); }, &notes);
    }
    for (const std::string& n : notes) compose_notice(s, n);
    st.have_user_headers = true;
  }
  c.user_headers = st.user_headers;
  return c;
}

// The key callback refuses in batch mode with a line on standard output. Otherwise it asks on the
// bottom row, hands the key to the scrambler, and reports false when the key was left empty.
BodyCopy body_copy(Session& s, bool copy_variant) {
  BodyCopy c;
  c.copy_variant = copy_variant;
  c.scrambler = &s.scrambler;
  c.key_counter = &s.send.key_counter;
  c.ask_key = [&s](Scrambler& sc) {
    if (batch(s)) {
      std::fputs(BATCH_ENCRYPT.data(), stdout);
      return false;
    }
    Terminal& t = s.term;
    put_line(t, t.lines - 1, 0, ENCRYPTION_KEY);
    clear_to_eol(t);
    std::string key;
    (void)edit_line(t, key, t.lines - 1, static_cast<int>(ENCRYPTION_KEY.size()), true, true);
    set_key(sc, key);
    move_cursor(t, t.lines - 1, 0);
    clear_to_eol(t);
    return !key.empty();
  };
  return c;
}

// The command line of the template as the shell gets it, run in this
// run's composer directory so the error file is ours.
std::string in_compose_dir(Session& s, const std::string& line) {
  std::string cmd = line;
  // Program paths from the settings are in the package's form.
  std::vector<std::string> first = command_words(cmd, 1);
  if (!first.empty() && needs_host_form(first[0])) {
    std::size_t at = cmd.find(first[0]);
    cmd.replace(at, first[0].size(), platform::host_path(first[0]));
  }
  return "cd " + command_line_path(s.send.dir) + " && " + cmd;
}

// Runs the submission command and reads its error file.  A password goes
// to the command on its standard input; a refused login forgets it.
int run_submission(Session& s, const std::string& command, const std::string& error_file,
                   std::string* password) {
  int status;
  const bool with_password = !password->empty();
  if (!with_password) {
    status = batch(s) ? platform::run_shell(command) : run_command(s.term, command);
  } else {
    const bool was_raw = !batch(s) && is_raw(s.term);
    if (was_raw) raw(s.term, false);
    flush(s.term);
    status = platform::run_shell_input(command, *password + "\n");
    if (was_raw) raw(s.term, true);
    std::fill(password->begin(), password->end(), '\0');
    password->clear();
  }
  std::string text;
  // A server without 8BITMIME: the caller sends the text again in 7 bits,
  // so this refusal is not the user's business.
  if (status != 0 && s.send.eight_bit_out &&
      platform::read_whole_file(platform::host_path(error_file), &text, &text) == 0 &&
      text.find(EIGHT_BIT_REFUSED) != std::string::npos) {
    (void)platform::remove_file(error_file);
    return NEEDS_SEVEN_BIT;
  }
  if (status != 0 && with_password && !batch(s))
    put_message(s.term, format_text(NONZERO_STATUS, status));
  if (status != 0) write_error_stream(s.term, format_text(POSTOUT_STATUS, status));
  // A non-empty error file is shown and removed, and it turns a zero status into 1. A refused
  // login also drops the stored password so it is asked again.
  if (framed_error_file(error_file, POSTOUT_ERROR, &text)) {
    if (login_refused(text)) forget_password(s, Account::SUBMIT);
    write_error_stream(s.term, text);
    (void)platform::remove_file(error_file);
    status = status == 0 ? 1 : status;
  }
  if (status != 0 && !batch(s)) {
    write_error_stream(s.term, POSTOUT_KEY);
    raw(s.term, true);
    wait_key(s);
  }
  return status;
}

// The submission step; 0 when the command reported success.
int submit(Session& s, const std::string& outgoing) {
  OutgoingHeaders& h = s.send.headers;
  int status = 0;
  std::string command, password;
  const std::string server = submission_server(s.opts);
  if (server.empty()) {
    write_error_stream(s.term, NO_GATEWAY);
    write_error_stream(s.term, PRESS_A_KEY);
    wait_key(s);
    status = 2;
  } else {
    // An empty template setting is replaced in the options themselves, so later sends see the
    // default too.
    if (s.opts.smtpcommand.empty()) s.opts.smtpcommand = DEFAULT_SUBMIT_TEMPLATE;
    std::vector<std::string> words, quoted;
    // Copies and blind copies are passed only when their typed forms are non-empty. A cleared list
    // therefore sends nothing even if an old expansion remains.
    words = recipient_words(h.to, h.cc_typed.empty() ? "" : h.cc, h.bcc_typed.empty() ? "" : h.bcc,
                            s.names.host, s.names.full_host);
    for (const std::string& w : words) quoted.push_back(quoted_recipient(w));
    std::string err;
    TemplateValues v;
    v.bin_dir = s.names.bin_dir;
    v.file = outgoing;
    v.user = s.names.user;
    v.host = server;
    v.domain = s.names.full_host;
    v.list = &quoted;
    v.list_file = compose_file(s, RECIPIENT_FILE, &err);
    std::string line;
    if (quoted.empty()) {
      compose_notice(s, NO_RECIPIENTS);
      return 1;
    }
    const bool logs_in = submission_logs_in(server);
    if (logs_in) {
      std::string why;
      if (account_password(s, Account::SUBMIT, &password, &why) != 0) {
        if (!why.empty()) compose_notice(s, why);
        return 1;
      }
    }
    v.program_options = program_options(s, Account::SUBMIT, server, logs_in);
    if (v.list_file.empty() || expand_command_template(s.opts.smtpcommand, v, &line, &err) != 0) {
      compose_notice(s, format_text(CANT_CREATE, std::string(RECIPIENT_FILE).c_str(), err.c_str()));
      return 1;
    }
    command = in_compose_dir(s, line);
    // For example, a line of 18 words comes back from `command_words` with 18 entries, which is
    // more than 17, so the mail is not sent.
    if (static_cast<int>(command_words(command, MOST_COMMAND_WORDS + 1).size()) >
        MOST_COMMAND_WORDS) {
      compose_notice(s, LINE_TOO_LONG);
      return 1;
    }
  }
  if (status == 0) {
    std::string err;
    std::string error_file = compose_file(s, SUBMIT_ERROR_FILE, &err);
    (void)platform::remove_file(error_file);  // an old failure is never shown again
    if (batch(s)) {
      std::printf("%s\n", SENDING.data());
      std::fflush(stdout);
    } else {
      put_line(s.term, s.term.lines, 0, SENDING);
      clear_to_eol(s.term);
      flush(s.term);
    }
    status = run_submission(s, command, error_file, &password);
    // The retry signal skips every success or failure report, so the user sees a single outcome
    // for the message.
    if (status == NEEDS_SEVEN_BIT) return status;
  }
  if (status == 0) {
    if (batch(s)) {
      std::printf("%s\n", SENT.data());
      std::fflush(stdout);
    } else if (s.flags.send_only) {
      put_message(s.term, SENT);
    } else {
      set_last_message(s.term, SENT);
    }
    return 0;
  }
  // The failure message names "deadmail". On screen it is put both on the status line and in the
  // message kept for the next redraw.
  if (s.flags.send_only || batch(s)) {
    std::printf(MAILER_STATUS, status);
    std::fflush(stdout);
  } else {
    // Kept for the redraw that follows, so the user sees where the message is.
    put_status_line(s.term, format_text(MAILER_ERROR, outgoing.c_str()));
    set_last_message(s.term, format_text(MAILER_ERROR, outgoing.c_str()));
  }
  return status;
}

// The message text of a send: the composed body through the marker rules
// (the copy variant for the "sent" copy), the signature after it when it
// goes at the end.
int message_text(Session& s, const std::string& body_path, bool copy_variant,
                 const std::string& signature, std::string* text, std::string* err) {
  std::FILE* body = platform::open_file(body_path, "rb");
  if (!body) {
    if (err) *err = std::strerror(errno);
    return -2;
  }
  BodyCopy c = body_copy(s, copy_variant);
  int r = copy_message_text(body, text, c, err);
  std::fclose(body);
  if (r != BODY_OK) return r;
  // The copy's blank line after the message belongs to the folder.
  if (copy_variant && !text->empty()) text->pop_back();
  *text += signature;
  return BODY_OK;
}

// The one writer of a message: the header block with its MIME lines, the
// text in its form and the attached files.  A form or an extended message
// (which brings its own header lines) keeps its text as it is.
int write_message(Session& s, std::FILE* out, std::string_view text, bool form, bool copy_variant,
                  bool eight_bit_ok, std::string* err) {
  HeaderContext ctx = header_context(s, form);
  const bool own_form = form || s.send.extended;
  const std::vector<Attachment> none;
  const std::vector<Attachment>& files = own_form ? none : s.send.attachments;
  TextForm f = text_form(text, ctx.charset, eight_bit_ok);
  // A form or an extended message is sent as plain us-ascii 7bit text with no attachments,
  // whatever its bytes.
  if (own_form) f = TextForm{false, "us-ascii", "7bit"};
  std::string boundary = files.empty() ? "" : make_boundary();
  ctx.mime_headers = mime_header_lines(f, !files.empty(), boundary);
  if (!copy_variant) s.send.eight_bit_out = f.encoding == "8bit";
  std::string header = header_block(s.send.headers, ctx, copy_variant);
  if (std::fwrite(header.data(), 1, header.size(), out) != header.size()) {
    if (err) *err = std::strerror(errno ? errno : EIO);
    return -1;
  }
  if (write_mime_body(out, text, f, files, boundary, err) != 0) return -1;
  if (copy_variant && std::fwrite("\n", 1, 1, out) != 1) {
    if (err) *err = std::strerror(errno ? errno : EIO);
    return -1;
  }
  return 0;
}

// "deadmail": made fresh and private, written whole and closed.
int write_outgoing_file(Session& s, const std::string& path, std::string_view text, bool form,
                        bool eight_bit_ok, std::string* err) {
  move_aside(s, path);
  std::FILE* out = platform::open_private_file(platform::host_path(path), err);
  if (!out) return -1;
  std::setvbuf(out, nullptr, _IOFBF, 1 << 16);  // a large body in few writes
  int r = write_message(s, out, text, form, false, eight_bit_ok, err);
  if (std::fclose(out) != 0 && r == 0) {
    if (err) *err = std::strerror(errno ? errno : EIO);
    r = -1;
  }
  return r;
}

// The save-by-name folder of an address list: the user part of its first
// address, or empty when that cannot name a folder safely.
std::string save_name(std::string_view list) {
  std::string text = strip_comments(list);
  commas_to_spaces(text);
  std::string word;
  if (quoted_word(text, 0, &word) == -2) return "";
  std::size_t at = word.find('@');
  if (at != std::string::npos) word.erase(at);
  std::size_t bang = word.rfind('!');
  if (bang != std::string::npos) word.erase(0, bang + 1);
  word = lower_copy(word);
  if (word.empty() || word[0] == '.') return "";
  for (char c : word)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32 || c == 127) return "";
  return word;
}

// An existing path must name a folder and pass `access_path`. A new path needs its directory to
// pass instead. For example, "/copy" checks "/" and a bare "copy" checks ".".
bool writable_target(const std::string& path) {
  if (platform::file_exists(path))
    return names_a_folder(path) && platform::access_path(path, 2) == 0;
  std::string dir = path;
  std::size_t slash = dir.find_last_of("/\\");
  dir = slash == std::string::npos ? "." : dir.substr(0, slash == 0 ? 1 : slash);
  return platform::access_path(dir, 2) == 0;
}

// These texts are what `ask_copy_target` pre-fills. An answer left equal to them keeps the coded
// target unchanged.
std::string display_target(std::string_view target) {
  if (target.empty()) return "<no save>";
  if (target == SAVE_BY_NAME) return "<unconditionally save by name>";
  if (target == SAVE_SENT) return "<\"sent\" folder>";
  if (target == SAVE_BY_NAME_IF) return "<conditionally save by name>";
  return std::string(target);
}

// Offers a copy that travels to the far machine of a long "!" path and
// back to the user.
void offer_bounce_back(Session& s, int copy) {
  OutgoingHeaders& h = s.send.headers;
  if (s.opts.bounceback <= 0 || copy == 3) return;
  std::string first = h.to_typed.substr(0, h.to_typed.find_first_of(" \t,"));
  if (bang_hops(first) <= s.opts.bounceback) return;
  Terminal& t = s.term;
  put_line(t, t.lines, 0, BOUNCE_QUESTION);
  clear_to_eol(t);
  flush(t);
  int key = read_char(t);
  if (key != 'y' && key != 'Y') {
    write_text(t, "No.");
    return;
  }
  write_text(t, "Yes.");
  std::string back = bounce_address(first, s.names.host, s.names.user);
  // The return address is added to both `cc` and `cc_typed`, since `submit` ignores `cc` while
  // `cc_typed` is empty.
  if (!h.cc.empty()) h.cc += ", ";
  h.cc += back;
  if (!h.cc_typed.empty()) h.cc_typed += ", ";
  h.cc_typed += back;
}

}  // namespace

bool ask_recipients(Session& s) {
  return ask_to(s);
}

void show_recipients(Session& s) {
  show_to_line(s);
}

std::string command_in_compose_dir(Session& s, const std::string& line) {
  return in_compose_dir(s, line);
}

int submit_file(Session& s, const std::string& file) {
  return submit(s, file);
}

// Missing files and special files are refused, the missing case with the ENOENT text. The file
// must also open for reading. The shown name is what follows the last '/'. Nothing prevents the
// same file being added twice.
bool add_attachment(Session& s, std::string_view name, std::string* why) {
  std::string path = expand_config_path(s.names, name);
  std::string host = platform::host_path(path);
  if (!platform::file_exists(host) || platform::is_special_file(host)) {
    *why = format_text(
        CANT_ATTACH, std::string(name).c_str(),
        platform::file_exists(host) ? std::string(NOT_A_FILE).c_str() : std::strerror(ENOENT));
    return false;
  }
  if (can_open(host, "rb") != 0) {
    *why = format_text(CANT_ATTACH, std::string(name).c_str(), std::strerror(errno));
    return false;
  }
  Attachment a;
  a.path = host;
  a.name = host.substr(host.find_last_of('/') + 1);
  s.send.attachments.push_back(a);
  return true;
}

// Goes to standard output in batch mode or without a terminal, so the notices of a send-only or
// batch run are seen.
void compose_notice(Session& s, std::string_view text) {
  if (batch(s) || !s.term.has_terminal) {
    std::printf("%s\n", std::string(text).c_str());
    std::fflush(stdout);
  } else {
    put_message(s.term, text);
  }
}

// The directory is made on the first call, under the private directory or else the temporary one.
// For example, if "compose-4120" exists, the next tries are "compose-4120-1", "compose-4120-2",
// and so on. On failure it returns an empty string and leaves `dir` unset, so a later call tries
// again.
std::string compose_file(Session& s, std::string_view name, std::string* err) {
  if (s.send.dir.empty()) {
    std::string base = s.names.private_dir.empty() ? s.names.tmpdir : s.names.private_dir;
    if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
    base += "compose-" + std::to_string(platform::process_number());
    // A directory left by an earlier run with our number may hold its
    // kept message: never reuse it.
    std::string dir = base;
    for (int n = 1; platform::file_exists(dir); ++n) dir = base + "-" + std::to_string(n);
    if (platform::make_private_dir(dir, err) != 0) return "";
    s.send.dir = dir;
    // A hang-up ends the run without this directory, and saves the text
    // being written where an interrupted message goes.
    platform::remove_on_signal(platform::host_path(dir));
    platform::save_on_signal(platform::host_path(dir + "/" + std::string(MESSAGE_FILE)),
                             platform::host_path(join_path(s.names, s.names.home, DEAD_LETTER)));
  }
  return s.send.dir + "/" + std::string(name);
}

// A cancel or end of input keeps the current target. "?" shows help and asks again. An answer
// equal to the displayed text changes nothing, while any edit becomes the new target; an erased
// answer means no copy is saved.
void ask_copy_target(Session& s, std::string* target) {
  Terminal& t = s.term;
  const int row = t.lines - 2;
  for (;;) {
    put_line(t, row, 0, COPY_PROMPT);
    clear_to_eol(t);
    std::string shown = display_target(*target);
    std::string answer = shown;
    int r = edit_line(t, answer, row, static_cast<int>(COPY_PROMPT.size()), false, false);
    if (r == FIELD_CANCEL || r == FIELD_END_INPUT) break;
    if (answer == "?") {
      clear_screen(t);
      write_text(t, format_text("\n\r%s\n\r       '<'       to save in your \"sent\" folder (%s),"
                                "\n\r       '='       to save by name (the folder name depends "
                                "on whom the\n\r                     message is to, in the end),"
                                "\n\r       '=?'      to save by name if the folder already "
                                "exists,\n\r                     and if not, to your \"sent\" "
                                "folder,\n\r       or a filename to save as a FILE rather than "
                                "in a folder.\r\n",
                                "Enter: <nothing> to not save a copy of the message,",
                                s.names.sent.c_str()));
      continue;
    }
    if (answer != shown) *target = trim_blanks(answer);
    break;
  }
  put_line(t, row, static_cast<int>(COPY_PROMPT.size()), display_target(*target));
  clear_to_eol(t);
}

// "=" and "=?" become "=name" from the first To address. When no name can be taken, the copy goes
// to the "sent" folder unconditionally. An unwritable target falls back to "sent" with a notice,
// unless it already was "sent".
bool save_outgoing_copy(Session& s, std::string target, bool form, std::string body) {
  OutgoingHeaders& h = s.send.headers;
  bool conditional = target == SAVE_BY_NAME_IF;
  if (target == SAVE_BY_NAME || conditional) {
    std::string name = save_name(h.to);
    if (name.empty()) {
      compose_notice(s, format_text(NO_SAVE_NAME, s.names.sent.c_str()));
      target = std::string(SAVE_SENT);
      conditional = false;
    } else {
      target = "=" + name;
    }
  }
  FolderName fn;
  std::string msg;
  if (!expand_folder_name(s.names, target, true, &fn, &msg)) {
    compose_notice(s, msg);
    return false;
  }
  const std::string& sent = s.names.sent;
  // For conditional saving by name, a folder that does not exist yet is not created; the copy goes
  // to "sent" instead.
  if (conditional && !platform::file_exists(fn.path)) fn.path = sent;
  if (!writable_target(fn.path)) {
    if (fn.path == sent) {
      compose_notice(s, format_text(CANT_SAVE, fn.path.c_str()));
      return false;
    }
    if (!writable_target(sent)) {
      compose_notice(s, format_text(CANT_SAVE_EITHER, fn.path.c_str(), sent.c_str()));
      return false;
    }
    compose_notice(s, format_text(CANT_SAVE_INSTEAD, fn.path.c_str(), sent.c_str()));
    fn.path = sent;
  }
  std::string err;
  if (body.empty()) body = compose_file(s, MESSAGE_FILE, &err);
  std::string text;
  int got = message_text(s, body, true, "", &text, &err);
  // A body that could not be opened (-2) becomes 1 and reports the body path. Any other body
  // failure becomes -1 and reports the target with its error.
  int r = got == -2 ? 1 : got != BODY_OK ? -1 : 0;
  if (r == 0) {
    MessageWriter write = [&](std::FILE* out, std::string* e) {
      return write_message(s, out, text, form, true, true, e);
    };
    r = append_outgoing_copy(fn.path, write, s.now(), &err);
  }
  if (r == 1) {
    compose_notice(s, format_text(CANT_READ_FOLDER, body.c_str()));
    return false;
  }
  if (r != 0) {
    compose_notice(s, format_text(CANT_SAVE, fn.path.c_str()) + " (" + err + ")");
    return false;
  }
  return true;
}

// It returns 0 when nothing was composed, and otherwise the result of `mailmsg2`. Every field of
// the previous send is reset first, so one message's headers, mode and attachments never carry
// into the next.
int send_message(Session& s, std::string_view to, std::string_view cc, std::string_view subject,
                 bool edit, int form_mode, bool replying) {
  SendState& st = s.send;
  st.headers = OutgoingHeaders{};
  st.extended = false;
  st.privacy = false;
  st.have_user_headers = false;
  st.user_headers.clear();
  st.message_id.clear();
  st.eight_bit_out = false;
  drop_attachments(s);  // a forward adds its parts when it includes the message
  // In send-only mode every file from the command line must attach, otherwise nothing is sent.
  if (s.flags.send_only) {
    for (const std::string& f : s.attach_files) {
      std::string why;
      if (!add_attachment(s, f, &why)) {
        compose_notice(s, why);
        return 0;
      }
    }
  }
  OutgoingHeaders& h = st.headers;
  h.subject = std::string(subject);
  h.to_typed = std::string(to);
  h.cc_typed = std::string(cc);
  if (replying) make_in_reply_to(s, s.folder.current);
  // Only a forward, or a caller that passes recipients (a reply), may
  // include the message.
  int copy = 0;
  // Copy 1 includes the current message. Forwarding always includes it. A reply does so by the
  // autocopy option or by the question, while a new message without recipients never does.
  if (st.forwarding) {
    copy = 1;
  } else if (!h.to_typed.empty() && !s.flags.send_only) {
    if (s.opts.autocopy) {
      copy = 1;
    } else {
      copy = std::tolower(ask_yes_no(s.term, "Copy message? (y/n) ", 'n')) == 'y' ? 1 : 0;
    }
  }
  if (!h.to_typed.empty()) {
    // Only send-only mode expands the given To list here. Otherwise the list is taken as it
    // stands.
    if (s.flags.send_only) {
      std::string why;
      bool had_alias = false;
      if (!expand_typed_list(s, h.to_typed, &h.to, &had_alias, &why)) {
        compose_notice(s, format_text(CANT_EXPAND, why.c_str()));
        return 0;
      }
    } else {
      h.to = h.to_typed;
    }
  } else if (!ask_to(s)) {
    return 0;
  }
  if (h.to.empty()) {
    move_cursor(s.term, s.term.lines - 2, 0);
    clear_to_eol(s.term);
    return 0;
  }
  if (!h.cc_typed.empty()) {
    std::string why;
    bool had_alias = false;
    if (!expand_typed_list(s, h.cc_typed, &h.cc, &had_alias, &why)) {
      compose_notice(s, format_text(CANT_EXPAND, why.c_str()));
      return 0;
    }
  }
  // Batch mode asks nothing and reads the text from standard input in `mailmsg2`.
  if (batch(s)) return mailmsg2(s, 0, false, form_mode);
  show_to_line(s);
  if (!ask_subject(s)) return 0;
  if (s.opts.askcc && !ask_copies(s)) return 0;
  offer_bounce_back(s, copy);
  if (!ask_mode(s)) return 0;
  move_cursor(s.term, s.term.lines, 0);
  return mailmsg2(s, copy, edit, form_mode);
}

// `copy` is 0 for a plain text, 1 to include the current message and 3 for a filled form reply.
// The result is 1 after any send attempt or failure, and 'f' when the user forgot the message.
int mailmsg2(Session& s, int copy, bool edit, int form_mode) {
  SendState& st = s.send;
  OutgoingHeaders& h = st.headers;
  Terminal& t = s.term;
  st.key_counter = 0;
  if (copy == 3) drop_attachments(s);  // a form reply comes without send_message
  std::string err;
  std::string file = compose_file(s, MESSAGE_FILE, &err);
  if (file.empty()) {
    compose_notice(s, format_text(CANT_CREATE, std::string(MESSAGE_FILE).c_str(), err.c_str()));
    return 1;
  }
  bool recalled = false, has_content = false;
  // Recall is offered only for a kept text in an interactive, non-form send by a user level above
  // 0, when the file opens for update. Any key other than n or N recalls it.
  if (st.kept && !batch(s) && copy != 3 && s.opts.userlevel != 0 && can_open(file, "r+b") == 0) {
    st.kept = false;
    move_cursor(t, t.lines - 1, 0);
    clear_to_eol(t);
    put_line(t, t.lines - 1, 0, copy == 1 ? RECALL_INSTEAD : RECALL);
    int key = read_char(t);
    if (key == 'n' || key == 'N') {
      write_text(t, "No.");
    } else {
      write_text(t, "Yes.");
      recalled = has_content = true;
    }
  }
  // A kept text that was not offered stays, under a new name.
  if (!recalled && st.kept) move_aside(s, file);
  st.kept = false;
  // A new text starts as a fresh private file. Batch mode fills it from standard input, copy 1
  // adds the current message, and a form reply renames the filled form over it.
  if (!recalled) {
    std::FILE* f = platform::open_private_file(platform::host_path(file), &err);
    bool ok = f != nullptr;
    if (ok && batch(s)) ok = copy_standard_input(f);
    if (ok && copy == 1) {
      ok = include_current_message(s, f, edit, &err) == 0;
      has_content = has_content || edit;
    }
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok) {
      compose_notice(s, format_text(CANT_CREATE, file.c_str(), std::strerror(errno)));
      return 1;
    }
    if (copy == 3) {
      std::string form = compose_file(s, FILLED_FORM_FILE, &err);
      if (!platform::file_exists(form) || platform::rename_file(form, file) != 0) {
        compose_notice(s, NO_FORMS_FILE);
        return 1;
      }
      has_content = true;
    }
  }
  // The signature goes in now when the user will see it in an outside
  // editor or the text already holds something.
  bool builtin = s.opts.editor_in_use == "builtin" || s.opts.editor_in_use == "none";
  bool signature_handled = false;
  if (!batch(s) && (has_content || !builtin)) {
    signature_handled = true;
    if (!recalled && copy != 3) {
      std::string sig =
          signature_file(h.to, h.cc, s.names.full_host, s.opts.localsignature.expanded,
                         s.opts.remotesignature.expanded);
      std::FILE* f = sig.empty() ? nullptr : platform::open_file(file, "ab");
      if (f) {
        int r = append_signature(f, sig, s.opts.sigdashes, &err);
        // A failed write or close of the message file ends the run through `write_failure_exit`.
        if (std::fclose(f) != 0 || r != 0) write_failure_exit(s);
        has_content = true;
      }
    }
  }
  if (edit) write_pickout_file(s);
  std::string code;
  // With copying off, the code stays empty and no copy is made. Otherwise savename chooses between
  // the "sent" folder and saving by name, and forcename makes that unconditional.
  if (s.opts.copy)
    code = !s.opts.savename ? SAVE_SENT : s.opts.forcename ? SAVE_BY_NAME : SAVE_BY_NAME_IF;
  std::string body_path = file;  // the privacy command's output, when it made one
  bool formatted = false;
  if (!batch(s)) {
    // The first pass runs the editor when `edit` is set. Each later pass carries out the menu's
    // last choice and then shows the menu again.
    int action = edit ? 'e' : 0;
    for (;;) {
      if (action == 'e') {
        std::string why;
        int r = st.extended ? extended_input(s, file, &h.mime_type, &h.mime_encoding, &why)
                            : invoke_editor(s, file, has_content);
        // A failed editor or extended input keeps the text for recall and ends this send.
        if (r != 0) {
          if (!why.empty()) compose_notice(s, why);
          keep_message(s, file);
          return 1;
        }
        has_content = true;
        clear_screen(t);
      } else if (action == 'c') {
        ask_copy_target(s, &code);
      } else if (action == 'a') {
        ask_attachment(s);
      } else if (action == 'd') {
        ask_detach(s);
      } else if (action == 'h') {
        (void)header_edit_screen(s);
        clear_screen(t);
      } else if (action == '!') {
        if (shell_escape(s)) clear_screen(t);
      }
      action = mailing_action(s, form_mode);
      // In send-only mode a forgotten text goes straight to "dead.mai", and `dead_lettered` keeps
      // `send_only_run` from adding it again. Otherwise it is kept for recall.
      if (action == 'f') {
        if (s.flags.send_only) {
          if (append_dead_letter(s, file))
            put_message(t, format_text(SAVED_DEAD, std::string(DEAD_LETTER).c_str()));
          else
            put_message(t, NOT_SAVED);
          st.dead_lettered = true;
        } else {
          st.kept = true;
          if (s.opts.userlevel > 0) set_last_message(t, KEPT_TEXT);
        }
        return 'f';
      }
      if (action != 's') continue;
      // A form is checked and wrapped once. A failed check keeps the text and ends the send.
      if (form_mode == 1 && !formatted) {
        int fields = check_form(s, file);
        if (fields < 1) {
          if (fields == 0) compose_notice(s, NO_FIELDS);
          st.kept = true;
          return 1;
        }
        formatted = true;  // a second pass through the menu must not wrap it again
      }
      if (!st.privacy) break;
      // `apply_privacy` may point `body_path` at its output. On failure the path is reset and the
      // menu comes back with no action, so nothing is sent unasked.
      std::string output = compose_file(s, PRIVACY_OUTPUT, &err);
      body_path = file;
      if (!output.empty() && apply_privacy(s, &body_path, output) != PrivacyResult::failed) break;
      body_path = file;  // nothing is sent; the user chooses again
      action = 0;
    }
  }
  // Only checks that the body opens; it is read again in `message_text`.
  std::FILE* body = platform::open_file(body_path, "rb");
  if (!body) {
    compose_notice(s, format_text(CANT_OPEN_REPLY, std::strerror(errno)));
    st.kept = true;
    return 1;
  }
  std::fclose(body);
  // From here on every failure keeps the text where it is.
  std::string field;
  // A header field holding a line end stops the send before any message file is written.
  if (check_header_fields(h, &field) != 0) {
    compose_notice(s, format_text(LINE_END_FIELD, field.c_str()));
    keep_message(s, file);
    return 1;
  }
  std::string signature;
  // A signature not written into the file earlier is added only to the outgoing text, so the kept
  // file stays without it.
  if (!signature_handled && !recalled && copy != 3 && !batch(s))
    signature =
        signature_text(signature_file(h.to, h.cc, s.names.full_host, s.opts.localsignature.expanded,
                                      s.opts.remotesignature.expanded),
                       s.opts.sigdashes);
  std::string text;
  int body_result = message_text(s, body_path, false, signature, &text, &err);
  if (body_result != BODY_OK) {
    // `BODY_NO_KEY` gets no notice here, because the key prompt path has already ended with its
    // own output.
    if (body_result != BODY_NO_KEY) compose_notice(s, format_text(CANT_WRITE_HEADER, h.to.c_str()));
    keep_message(s, file);
    return 1;
  }
  // The Message-ID is made once, before the loop, so a 7-bit resend carries the same one.
  st.message_id = message_id_value(s.now(), s.names.full_host);
  std::string outgoing = compose_file(s, OUTGOING_FILE, &err);
  // At most two passes: the second happens only once, after an 8BITMIME refusal of an 8-bit
  // message.
  for (bool eight_bit_ok = true;;) {
    err.clear();
    if (write_outgoing_file(s, outgoing, text, form_mode == 1, eight_bit_ok, &err) != 0) {
      // Errors about reading an attachment are shown as they come; any other write failure gets
      // the header message.
      compose_notice(s, err.starts_with("Cannot read attachment")
                            ? err
                            : format_text(CANT_WRITE_HEADER, h.to.c_str()));
      keep_message(s, file);
      return 1;
    }
    int r = submit(s, outgoing);
    st.eight_bit_out = false;
    if (r == NEEDS_SEVEN_BIT && eight_bit_ok) {
      eight_bit_ok = false;  // the same message again, quoted-printable
      (void)platform::remove_file(outgoing);
      continue;
    }
    // On failure "deadmail" stays, since the mailer error names it, and the text is kept for
    // recall as well.
    if (r != 0) {
      s.send.kept = true;  // the mailer error names "deadmail"; the text stays too
      return 1;
    }
    break;
  }
  // Sent: now the copy, then the working files go.
  if (!code.empty()) (void)save_outgoing_copy(s, code, form_mode == 1, body_path);
  (void)platform::remove_file(outgoing);
  if (body_path != file) (void)platform::remove_file(body_path);
  (void)platform::remove_file(file);
  drop_attachments(s);
  st.sent = true;
  return 1;
}

// It sends once with the command-line recipients and subject. In batch mode it passes form mode 0.
void send_only_run(Session& s) {
  SendState& st = s.send;
  st.sent = false;
  st.dead_lettered = false;
  (void)send_message(s, s.address_list, "", s.subject, true, batch(s) ? 0 : s.opts.forms, false);
  if (st.sent) leave(s);
  // Nothing went: whatever was written is added to "dead.mai", once: the
  // exit does not keep it there a second time.
  if (st.dead_lettered) s.send.kept = false;
  if (!st.dead_lettered) {
    std::string err;
    std::string outgoing = compose_file(s, OUTGOING_FILE, &err);
    std::string file = compose_file(s, MESSAGE_FILE, &err);
    // "deadmail" is preferred because it holds the full message with its headers; "tmpmail" holds
    // only the text.
    std::string what = platform::file_exists(outgoing) ? outgoing : file;
    if (platform::file_exists(what)) {
      if (append_dead_letter(s, what)) {
        s.send.kept = false;
        compose_notice(s, format_text(SAVED_DEAD, std::string(DEAD_LETTER).c_str()));
      } else {
        compose_notice(s, NOT_SAVED);
      }
    } else if (batch(s)) {
      // Stopped before the text was read (a recipient that did not
      // expand): it is still on standard input.
      if (dead_letter_from_standard_input(s))
        compose_notice(s, format_text(SAVED_DEAD, std::string(DEAD_LETTER).c_str()));
    }
  }
  // Reached whenever the run is not left through `leave`; it ends with status 1.
  fatal_exit(s, 1);
}

// Appends each moved-aside "tmpmail.N" to "dead.mai", and "tmpmail" itself only when it is kept.
// If any append fails, nothing is removed and the directory's name is returned. Otherwise the
// directory is removed, the signal handling released, and the result is the saved notice or an
// empty string.
std::string finish_compose_dir(Session& s) {
  if (s.send.dir.empty()) return "";
  const std::string dir = s.send.dir;
  std::vector<platform::DirEntry> entries;
  (void)platform::list_directory(dir, &entries);
  const std::string message(MESSAGE_FILE);
  bool saved = false, failed = false;
  for (const platform::DirEntry& e : entries) {
    // The length test leaves out a bare "tmpmail." with no suffix.
    bool aside = e.name.size() > message.size() + 1 && e.name.starts_with(message + ".");
    if (!(aside || (e.name == message && s.send.kept))) continue;
    if (append_dead_letter(s, dir + "/" + e.name))
      saved = true;
    else
      failed = true;
  }
  // The save-on-signal target is cleared before anything is removed, even when the directory
  // stays.
  platform::save_on_signal("", "");
  if (failed) return format_text(KEPT_IN, display_path(dir).c_str());  // nothing removed
  platform::forget_on_signal(platform::host_path(dir));
  platform::remove_tree(platform::host_path(dir));
  s.send.dir.clear();
  s.send.kept = false;
  return saved ? format_text(SAVED_DEAD, std::string(DEAD_LETTER).c_str()) : "";
}

}  // namespace vek
