// The alias menu.  Rows: 1 the title; LINES-6 and LINES-5 the menu lines;
// LINES-3 the "Alias: " prompt; LINES-2 the questions; LINES-1 answers;
// LINES the message line.
//
// A lookup here consults the database first and then aliastxt, so an alias
// made in this visit (written to the text, not yet built into the
// database) is neither made twice nor out of reach of a deletion.
#include "screen/alias_menu.h"

#include <cstdio>
#include <string>
#include <vector>

#include "alias/aliasdb.h"
#include "alias/aliastext.h"
#include "env/paths.h"
#include "env/strings.h"
#include "platform/fs.h"
#include "platform/replace_file.h"
#include "screen/header_text.h"
#include "screen/help.h"
#include "send/returnadd.h"
#include "term/colours.h"
#include "term/prompts.h"
#include "term/runner.h"

namespace vek {
namespace {

constexpr std::string_view MENU_TITLE = "Alias commands";
constexpr std::string_view MENU_LINE_1 =
    "<a>lias current message, <d>elete an alias, check a <p>erson or <s>ystem,";
constexpr std::string_view MENU_LINE_2 = "<l>ist existing aliases, <m>ake new alias, or <r>eturn";
constexpr std::string_view ALIAS_PROMPT = "Alias: ";
constexpr std::string_view INVALID_INPUT = "Invalid input!";
constexpr std::string_view NOT_INSTALLED = "Warning: new aliases not installed yet!";
constexpr std::string_view CHECK_PERSON = "Check for person: ";
constexpr std::string_view CHECK_SYSTEM = "Check for system: ";
constexpr const char* NO_SYSTEM = "Couldn't expand system %s.";
constexpr std::string_view FULLY_EXPAND = "Fully expand alias: ";
constexpr std::string_view NOT_FOUND = "Not found.";
constexpr std::string_view EXPANSION_HEADING = "Aliased address:";
constexpr std::string_view PRESS_RETURN = "Press <return> to continue.";
constexpr const char* PERSON_GROUP = "Group alias:%-60.60s";
constexpr const char* DELETE_GROUP = "Group alias: %-60.60s";
constexpr const char* ALIASED_ADDRESS = "Aliased address: %-60.60s";

constexpr std::string_view ENTER_NAME = "Enter alias name: ";
constexpr const char* BAD_NAME = "Bad character(s) in alias name %s.";
constexpr const char* ALREADY_GROUP = "Already a group with name %s.";
constexpr const char* ALREADY_ALIAS = "Already an alias for %s.";
constexpr const char* ENTER_FULL_NAME = "Enter full name for %s: ";
constexpr const char* ENTER_ADDRESS = "Enter address for %s: ";
constexpr std::string_view NO_ADDRESS = "No address specified!";
constexpr const char* NEW_ALIAS_LINE = "%s (%s) = %s";
constexpr std::string_view ACCEPT = "Accept new alias? (y/n) ";
constexpr std::string_view NO_MESSAGE = "No message to alias to!";
constexpr std::string_view CURRENT_ALIASED_TO = "Current message address aliased to: ";
constexpr std::string_view DELETE_NAME = "Enter alias name for deletion: ";
constexpr const char* NO_ALIAS = "No alias for %s.";
constexpr std::string_view DELETE_CONFIRM = "Delete this alias? (y/n) ";
constexpr const char* NO_LINE_FOR = "No line of %s begins with \"%s =\".";

constexpr std::string_view HELP_INSTRUCTION =
    "Press the key you want help for, '?' for a key list, or '.' to exit help";
constexpr std::string_view HELP_KEY_SHORT = "Key: ";
constexpr std::string_view HELP_KEY_LONG = "Key you want help for: ";
constexpr std::string_view HELP_FILE = "$E/vek-help.1";

int fold_key(int key) {
  return key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;
}

bool is_leave_key(int key) {
  return key == '\n' || key == '\r' || key == 'q' || key == 'r' || key == 'x';
}

// The title, the two menu lines and a cleared row under them, then the
// pending message; 1 when drawn (the `menu` setting is on), else 0.
int draw_menu_screen(Session& s) {
  if (!s.opts.menu) return 0;
  Terminal& t = s.term;
  clear_screen(t);
  title_colour(t);
  move_cursor(t, 1, 0);
  clear_to_eol(t);
  centre_line(t, 1, MENU_TITLE);
  menu_colour(t);
  menu_line_at(t, t.lines - 6, MENU_LINE_1);
  menu_line_at(t, t.lines - 5, MENU_LINE_2);
  normal_colour(t);
  move_cursor(t, t.lines - 4, 0);
  clear_to_eol(t);
  if (!t.last_message.empty()) show_last_message(t);
  return 1;
}

// What the alias core wants shown: its messages in order, the last one
// staying; the error-stream text too, since the screen is ours.
void show_notes(Session& s, const AliasNotes& notes) {
  for (const std::string& m : notes.messages) put_message(s.term, m);
  std::string e = trim_blanks(notes.error_stream);
  while (!e.empty() && (e.back() == '\n' || e.back() == '\r')) e.pop_back();
  if (!e.empty()) put_message(s.term, e);
}

// Asks on a row and edits the answer after the prompt; `answer` holds the
// default on entry.  ESC or the end of input gives an empty answer.
std::string ask_line(Session& s, int row, std::string_view prompt, std::string answer = "") {
  Terminal& t = s.term;
  put_line(t, row, 0, prompt);
  clear_to_eol(t);
  int rc = edit_line(t, answer, row, static_cast<int>(prompt.size()), false, false);
  if (rc != FIELD_DONE) return "";
  return trim_blanks(answer);
}

std::string text_path(const Session& s) {
  return s.names.home + "/" + std::string(ALIAS_TEXT_FILE);
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lower_copy(a) == lower_copy(b);
}

// The record of an alias and its name as written, from the database or,
// failing that, from an alias line of aliastxt not yet built into it.
bool find_alias(Session& s, std::string_view name, std::string* record, std::string* stored) {
  AliasDb& db = user_aliases(s);
  AliasNotes notes;
  if (get_alias_address(db, name, false, record, &notes)) {
    int slot = find_alias_slot(db.table, trim_blanks(strip_comments(name)));
    *stored = slot >= 0 ? db.table[static_cast<std::size_t>(slot)].name : std::string(name);
    return true;
  }
  show_notes(s, notes);
  std::string text;
  if (platform::read_whole_file(text_path(s), &text) != 0) return false;
  std::vector<AliasEntry> entries;
  std::vector<std::string> problems;
  parse_alias_text(text, &entries, &problems);
  for (const AliasEntry& e : entries)
    if (same_name(e.name, name)) {
      *record = alias_record(e);
      *stored = e.name;
      return true;
    }
  return false;
}

// A group record is shown with a blank in place of its "!".
std::string shown_record(const std::string& record, bool* group) {
  *group = record.starts_with('!');
  if (!*group) return record;
  return " " + record.substr(1);
}

// The name checks of a new alias: its characters and length, and that it
// is not an alias already.  False after showing why.
bool new_name_ok(Session& s, const std::string& name) {
  std::string err;
  if (!alias_name_chars_ok(name)) {
    put_message(s.term, format_text(BAD_NAME, name.c_str()));
    return false;
  }
  // The name's length: with the name in every field only the name can fail.
  if (check_alias_fields(name, name, name, &err) != 0) {
    put_message(s.term, err);
    return false;
  }
  std::string record, stored;
  if (find_alias(s, name, &record, &stored)) {
    bool group = false;
    std::string shown = shown_record(record, &group);
    put_message(s.term, format_text(group ? ALREADY_GROUP : ALREADY_ALIAS, shown.c_str()));
    return false;
  }
  return true;
}

// Shows the new alias, asks, and appends its line; 1 when added.
int confirm_and_add(Session& s, const std::string& name, std::string full_name,
                    const std::string& address) {
  Terminal& t = s.term;
  if (full_name.empty()) full_name = name;
  std::string err;
  if (check_alias_fields(name, full_name, address, &err) != 0) {
    put_message(t, err);
    return 0;
  }
  put_line(t, t.lines - 2, 0,
           format_text(NEW_ALIAS_LINE, full_name.c_str(), name.c_str(), address.c_str()));
  clear_to_eol(t);
  int answer = ask_yes_no(t, ACCEPT, 'y');
  move_cursor(t, t.lines - 2, 0);
  clear_to_eol(t);
  if (answer != 'y') return 0;
  if (add_alias_line(s.names.home, name, full_name, address, &err) != 0) {
    put_message(t, err);
    return 0;
  }
  return 1;
}

void check_person(Session& s, int made) {
  Terminal& t = s.term;
  if (made != 0) put_message(t, NOT_INSTALLED);
  std::string name = ask_line(s, t.lines - 2, CHECK_PERSON);
  if (name.empty()) return;
  std::string record;
  AliasNotes notes;
  if (!get_alias_address(user_aliases(s), name, false, &record, &notes)) {
    show_notes(s, notes);
    put_message(t, NOT_FOUND);
    return;
  }
  bool group = false;
  std::string shown = shown_record(record, &group);
  put_line(t, t.lines - 1, 0, format_text(group ? PERSON_GROUP : ALIASED_ADDRESS, shown.c_str()));
  clear_to_eol(t);
}

void check_system(Session& s) {
  Terminal& t = s.term;
  std::string host = ask_line(s, t.lines - 2, CHECK_SYSTEM);
  // No routing database is kept: every host is answered the same way.
  put_message(t, format_text(NO_SYSTEM, host.c_str()));
}

// 1 when the expansion had the screen to itself.
int fully_expand(Session& s) {
  Terminal& t = s.term;
  move_cursor(t, t.lines - 2, 0);
  clear_to_eos(t);
  std::string name = ask_line(s, t.lines - 2, FULLY_EXPAND);
  if (name.empty()) return 0;
  std::string expansion;
  AliasNotes notes;
  if (!get_alias_address(user_aliases(s), name, true, &expansion, &notes)) {
    // A loop or an overlong expansion says so; anything else is unknown.
    if (notes.messages.empty()) put_message(t, NOT_FOUND);
    show_notes(s, notes);
    return 0;
  }
  clear_screen(t);
  move_cursor(t, 3, 0);
  write_text(t, EXPANSION_HEADING);
  write_char(t, '\n');
  write_char(t, '\r');
  write_text(t, expansion);
  put_line(t, t.lines - 1, 0, PRESS_RETURN);
  show_notes(s, notes);  // a loop inside the expansion
  flush(t);
  read_char(t);
  return 1;
}

}  // namespace

AliasDb& user_aliases(Session& s) {
  if (s.aliases.dir != s.names.home) {
    close_user_aliases(s.aliases);
    s.aliases.dir = s.names.home;
  }
  return s.aliases;
}

int rebuild_aliases(Session& s) {
  Terminal& t = s.term;
  put_message(t, UPDATING_ALIASES);
  if (run_command(t, mkaddrdb_command(s.names)) != 0) {
    // mkaddrdb's own lines are on the screen: give the user time to read them.
    set_last_message(t, MKADDRDB_FAILED);
    read_char(t);
    return -1;
  }
  put_message(t, REREADING_ALIASES);
  AliasNotes notes;
  refresh_user_aliases(user_aliases(s), &notes);
  set_last_message(t, ALIASES_UPDATED);
  show_notes(s, notes);
  return 0;
}

int make_alias(Session& s) {
  Terminal& t = s.term;
  std::string name = ask_line(s, t.lines - 2, ENTER_NAME);
  if (name.empty() || !new_name_ok(s, name)) return 0;
  std::string full_name = ask_line(s, t.lines - 2, format_text(ENTER_FULL_NAME, name.c_str()));
  std::string address = ask_line(s, t.lines - 2, format_text(ENTER_ADDRESS, name.c_str()));
  if (address.empty()) {
    put_message(t, NO_ADDRESS);
    return 0;
  }
  return confirm_and_add(s, name, full_name, address);
}

int alias_current_message(Session& s) {
  Terminal& t = s.term;
  FolderState& f = s.folder;
  if (f.message_count == 0 || f.current < 1 || f.current > f.message_count) {
    put_message(t, NO_MESSAGE);
    return 0;
  }
  std::string name = ask_line(s, t.lines - 2, CURRENT_ALIASED_TO);
  if (name.empty() || !new_name_ok(s, name)) return 0;
  const MessageHeader& h = *f.headers[static_cast<std::size_t>(f.current - 1)];
  // The sender's name, or the recipient's when the message is the user's own.
  std::string offered = h.from;
  if ((!s.opts.fullname.empty() && h.from == s.opts.fullname) || h.from == s.names.user)
    offered = h.to;
  if (offered.find_first_of("!@") != std::string::npos) offered.clear();
  offered = shown_header(t, offered);
  std::string full_name =
      ask_line(s, t.lines - 2, format_text(ENTER_FULL_NAME, name.c_str()), offered);
  std::string address, err;
  if (get_return_address(f, h, s.names.full_host, &address, &err) < 0) {
    put_message(t, err);
    return 0;
  }
  // Decoded where the name reads plainly; a name that needs quotes (a comma
  // would split the alias's list) keeps its encoded form.
  std::string decoded = shown_address(t, address);
  if (decoded.find('"') == std::string::npos || address.find('"') != std::string::npos)
    address = decoded;
  address = trim_blanks(strip_comments(address));
  if (address.empty()) {
    put_message(t, NO_ADDRESS);
    return 0;
  }
  return confirm_and_add(s, name, full_name, address);
}

int delete_alias(Session& s) {
  Terminal& t = s.term;
  std::string name = ask_line(s, t.lines - 2, DELETE_NAME);
  if (name.empty()) return 0;
  std::string record, stored;
  if (!find_alias(s, name, &record, &stored)) {
    put_message(t, format_text(NO_ALIAS, name.c_str()));
    return 0;
  }
  bool group = false;
  std::string shown = shown_record(record, &group);
  put_line(t, t.lines - 1, 0, format_text(group ? DELETE_GROUP : ALIASED_ADDRESS, shown.c_str()));
  clear_to_eol(t);
  int answer = ask_yes_no(t, DELETE_CONFIRM, 'y');
  move_cursor(t, t.lines - 1, 0);
  clear_to_eol(t);
  if (answer != 'y') return 0;
  // The lines go by the name as written in them, whatever case was typed.
  int removed = 0;
  std::string err;
  if (remove_alias_lines(s.names.home, stored, &removed, &err) != 0) {
    put_message(t, err);
    return 0;
  }
  if (removed == 0) {
    put_message(t, format_text(NO_LINE_FOR, text_path(s).c_str(), stored.c_str()));
    return 0;
  }
  return 1;
}

std::string_view alias_key_description(int key) {
  key = fold_key(key);
  if (is_leave_key(key)) return "Return from alias menu.";
  switch (key) {
    case 'a': return "a = Add (return) address of current message to alias database.";
    case 'd': return "d = Delete a user alias from alias database.";
    case 'l': return "l = List all aliases in database.";
    case 'm': return "m = Make a new user alias, adding to alias database when done.";
    case 'p': return "p = Check for a person in the alias database.";
    case 's': return "s = Check for a system in the host routing/domain database.";
  }
  return "That key isn't used in this section.";
}

int alias_help(Session& s) {
  Terminal& t = s.term;
  move_cursor(t, t.lines - 3, 0);
  clear_to_eos(t);
  if (s.opts.menu) centre_line(t, t.lines - 3, HELP_INSTRUCTION);
  std::string_view prompt = s.opts.menu ? HELP_KEY_SHORT : HELP_KEY_LONG;
  for (;;) {
    put_line(t, t.lines - 1, 0, prompt);
    clear_to_eol(t);
    int key = read_char(t);
    if (key == '.' || key == KEY_END_OF_INPUT) return 0;
    if (key == '?') {
      show_help_file(s, expand_config_path(s.names, HELP_FILE));
      draw_menu_screen(s);
      return 1;
    }
    put_message(t, alias_key_description(key));
  }
}

int alias_menu(Session& s) {
  Terminal& t = s.term;
  ResizeHook hook(t, [&s, &t] {
    if (!draw_menu_screen(s)) clear_screen(t);
    put_line(t, t.lines - 3, 0, ALIAS_PROMPT);
    clear_to_eol(t);
  });
  int redraws = draw_menu_screen(s);
  int made = 0;  // aliases added in this visit, not yet built into the database
  for (;;) {
    put_line(t, t.lines - 3, 0, ALIAS_PROMPT);
    clear_to_eol(t);
    int key = fold_key(read_char(t));
    move_cursor(t, t.lines - 1, 0);
    clear_to_eos(t);
    t.last_message.clear();
    if (is_leave_key(key) || key == KEY_END_OF_INPUT) {
      // The runner cleared the screen, and the outcome is the pending
      // message of the index.
      if (made != 0) {
        (void)rebuild_aliases(s);
        ++redraws;
      }
      move_cursor(t, t.lines, 0);
      clear_to_eol(t);
      return redraws;
    }
    switch (key) {
      case '?': redraws += alias_help(s); break;
      case 'a': made += alias_current_message(s); break;
      case 'm': made += make_alias(s); break;
      case 'd':
        // A deletion is built in at once, and the aliases made before it too.
        if (delete_alias(s) != 0 && rebuild_aliases(s) == 0) made = 0;
        ++redraws;
        redraws += draw_menu_screen(s);
        break;
      case 'l':
        if (show_help_file(s, text_path(s)) != 0) clear_screen(t);
        ++redraws;
        redraws += draw_menu_screen(s);
        break;
      case 'p': check_person(s, made); break;
      case 's': check_system(s); break;
      case '@':
        redraws += fully_expand(s);
        redraws += draw_menu_screen(s);
        break;
      default: put_message(t, INVALID_INPUT);
    }
  }
}

}  // namespace vek
