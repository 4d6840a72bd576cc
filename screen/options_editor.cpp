// The options screen.  Rows 4 to 19 hold one setting each with its value at
// column 23 (row 11 a second one, the keep toggle, at column 63); row LINES-4 holds the instruction
// or the description of the key just pressed, row LINES-2 the "Command: " prompt or a sort order's
// description, row LINES the message line.
#include "screen/options_editor.h"

#include <cctype>
#include <string>

#include "config/save_settings.h"
#include "config/settings.h"
#include "env/strings.h"
#include "folder/sort.h"
#include "screen/help.h"
#include "screen/sort_index.h"
#include "send/gateway.h"
#include "term/colours.h"
#include "term/prompts.h"

namespace vek {
namespace {

// Centred on row 1 in the title colour by draw_screen.
constexpr std::string_view TITLE = "-- VEK Options Editor --";
// Shown in the menu colour on row LINES-4 at every turn of the command loop.
constexpr std::string_view INSTRUCTION =
    "Select first letter of option line, '>' to save, or 'i' to return to index.";
constexpr std::string_view COMMAND_PROMPT = "Command: ";
constexpr std::string_view UNKNOWN = "Command unknown!";
// The file named before saving is the package's own phrase for the
// settings file; the file actually written is named after the save.
constexpr std::string_view SAVE_IN = "Save options in $E/$U/vek.rc";
// Filled with the display form of the settings file actually written.
constexpr const char* SAVED = "Options saved in file %s.";
// Written at column 29 on the toggled row, or on the description row for the keep toggle, which
// has no room on its own row.
constexpr std::string_view TOGGLE_HINT = "(use <space> to toggle, any other key to leave)";
// Right-aligned on the sort row, ending at the window's last column.
constexpr std::string_view SORT_HINT = "(SPACE for next, or R)everse)";
constexpr std::string_view LEVEL_HINT = "<space> to change";
constexpr std::string_view RESORTING = "Resorting folder...";
constexpr std::string_view HELP_INSTRUCTION =
    "Press the key you want help for, '?' for a key list, or '.' to exit help";
constexpr std::string_view HELP_PROMPT = "Key : ";
// Filled with the lower-cased key and its description.
constexpr const char* HELP_KEY = "%c = %s.";
constexpr const char* HELP_UNUSED = "%c isn't used in this section.";
// Expanded through expand_config_path before the help file is shown.
constexpr std::string_view GENERAL_HELP = "$E/vek-help.0";

// Appended to the expanded home directory to form the settings and backup paths.
constexpr std::string_view RC_NAME = "/vek.rc";
constexpr std::string_view BACKUP_NAME = "/vekrc.old";
constexpr std::string_view INFO_FILE = "$E\\vekrc.inf";

// Each label in ROWS is 23 characters long, so after the label is written at column 0 the cursor
// stands at the value column.
constexpr int VALUE_COLUMN = 23;
// The ON/OFF value takes columns 23 to 25; the hint starts at 29, and clearing from 27 removes the
// hint but leaves the value.
constexpr int TOGGLE_HINT_COLUMN = 29;
constexpr int TOGGLE_CLEAR_COLUMN = 27;
// A level name is 17 characters (columns 23 to 39), so the hint at 43 never overlaps it.
constexpr int LEVEL_HINT_COLUMN = 43;

// The letter or digit keys map to these rows through row_of_key, or through the switch in
// options_editor for toggles and cycles.
constexpr int ROW_EDITOR = 4;
constexpr int ROW_FOLDERS = 5;
constexpr int ROW_SORT = 6;
constexpr int ROW_SENT = 7;
constexpr int ROW_PRINT = 8;
constexpr int ROW_NAME = 9;
constexpr int ROW_POPSERVER = 10;
constexpr int ROW_POPTIME = 11;
constexpr int ROW_PRINTSEP = 12;
constexpr int ROW_MESSAGESEP = 13;
constexpr int ROW_ARROW = 14;
constexpr int ROW_LEVEL = 15;
constexpr int ROW_NAMES = 16;
constexpr int ROW_SMTPSERVER = 17;
constexpr int ROW_PASSWORDCOMMAND = 18;
constexpr int ROW_TLS = 19;
// The keep toggle shares the row of the fetch interval.
constexpr int ROW_POPKEEP = ROW_POPTIME;
// The 23-character keep label written at column 40 ends at column 63, where its ON/OFF value goes.
constexpr int POPKEEP_COLUMN = 40;
constexpr int POPKEEP_VALUE_COLUMN = 63;
constexpr std::string_view POPKEEP_LABEL = "K)eep mail on server : ";
// The values with their hints, and the keep toggle with its ON/OFF.
constexpr int MIN_COLUMNS = POPKEEP_VALUE_COLUMN + 3;
constexpr std::string_view POPSIGNATURE_DROPPED =
    "Saved. popsignature was dropped: passwordcommand keeps a password safely.";
// A TLS value of this form pins the certificate; anything else names a
// file of trusted certificates.
constexpr std::string_view FINGERPRINT_PREFIX = "sha256:";

struct Row {
  int row;
  std::string_view label;  // up to the value column
};
// Drawn in this order by draw_screen; the keep toggle on row 11 is drawn after them.
constexpr Row ROWS[] = {
    {ROW_EDITOR, "E)ditor              : "},
    {ROW_FOLDERS, "F)older directory    : "},
    {ROW_SORT, "S)orting criteria    : "},
    {ROW_SENT, "O)utbound mail saved : "},
    {ROW_PRINT, "P)rint mail using    : "},
    {ROW_NAME, "Y)our full name      : "},
    {ROW_POPSERVER, "Z) Pop Server name   : "},
    {ROW_POPTIME, "0) Pop time interval : "},
    {ROW_PRINTSEP, "1) Print Separator   : "},
    {ROW_MESSAGESEP, "2) Message Separator : "},
    {ROW_ARROW, "A)rrow cursor        : "},
    {ROW_LEVEL, "U)ser level          : "},
    {ROW_NAMES, "N)ames only          : "},
    {ROW_SMTPSERVER, "3) SMTP Server name  : "},
    {ROW_PASSWORDCOMMAND, "4) Password command  : "},
    {ROW_TLS, "5) TLS trust or pin  : "},
};

struct Description {
  int key;
  std::string_view text;
};
// Looked up by the lower-cased key; the text goes on row LINES-4 whenever that key is pressed.
constexpr Description DESCRIPTIONS[] = {
    {'a', "This defines whether the VEK cursor is an arrow or a highlight bar."},
    {'c', "This is the file where calendar entries from messages are saved."},
    {'d', "This is the program invoked to display individual messages (try 'builtin')"},
    {'e', "This is the editor that will be used for sending messages, etc."},
    {'k', "Whether fetched mail stays on the POP server (only new mail is fetched)"},
    {'3', "Where mail is sent: smtps://user@host (TLS), smtp://user@host; empty: POP"},
    {'4', "A command printing your password or token, run when one is needed"},
    {'5', "A file of trusted certificates, or sha256:HEX to accept one certificate"},
    {'f', "This is the folders directory used when '=' (etc) is used in filenames"},
    {'m', "This determines if you have the mini-menu displayed or not"},
    {'n', "Whether to display the names and addresses on mail, or names only"},
    {'o', "This is where copies of outbound messages are saved automatically."},
    {'p', "This is how printouts are generated.  \"%s\" will be replaced by the filename."},
    {'s', "This is used to specify the sorting criteria for the folders"},
    {'u', "The level of knowledge you have about the VEK mail system."},
    {'y', "When mail is sent out, this is what your full name will be recorded as."},
};

// Indexed by order - 1 for orders 1 to 7, and by -order - 1 in the reverse table for -1 to -7.
constexpr std::string_view SORT_DESCRIPTIONS[] = {
    "This sort will order least-recently-sent to most-recently-sent",
    "This sort will order least-recently-received to most-recently-received",
    "This sort will order by sender name",
    "This sort will order messages by shortest to longest",
    "This sort will order messages by subject",
    "This sort will order by status - Tagged through Deleted...",
    "This sort will order least-recently-added-to-folder to most-recently",
};
constexpr std::string_view REVERSE_SORT_DESCRIPTIONS[] = {
    "This sort will order most-recently-sent to least-recently-sent",
    "This sort will order most-recently-received to least-recently-received",
    "This sort will order by sender name, in reverse alphabetical order",
    "This sort will order messages by longest to shortest",
    "This sort will order by subject, in reverse alphabetical order",
    "This sort will order by reverse status - Deleted through Tagged...",
    "This sort will order most-recently-added-to-folder to least-recently",
};
// Padded to one width, so writing a new name over the old one leaves none of the old one behind.
constexpr std::string_view LEVEL_NAMES[] = {"Beginning User   ", "Intermediate User",
                                            "Expert User      "};

// The first entry for the key; an empty view for a key without one, which show_on_row turns into a
// blank row.
std::string_view description(int key) {
  for (const auto& d : DESCRIPTIONS)
    if (d.key == key) return d.text;
  return {};
}

// Example: -3 gives REVERSE_SORT_DESCRIPTIONS[2], the reverse sender-name order; 0 or anything
// past ±7 gives an empty view.
std::string_view sort_description(int order) {
  if (order >= 1 && order <= 7) return SORT_DESCRIPTIONS[order - 1];
  if (order <= -1 && order >= -7) return REVERSE_SORT_DESCRIPTIONS[-order - 1];
  return {};
}

std::string_view on_off(int value) {
  // "ON " carries a space so both values take three columns and overwrite each other cleanly.
  return value != 0 ? "ON " : "OFF";
}

std::string_view level_name(int level) {
  // Zero or below is Beginning, 1 is Intermediate, and anything from 2 up is Expert.
  return LEVEL_NAMES[level <= 0 ? 0 : level == 1 ? 1 : 2];
}

std::string separator_text(const std::optional<std::string>& sep) {
  // An absent separator is shown as the escaped empty string.
  return escape_separator(sep.value_or(""));
}

// The value a row shows.
std::string value_of(const Session& s, int row) {
  // Path rows show their written text, not the expanded one. The TLS row shows the fingerprint
  // when set, else the trust file's written text. An unknown row gives "".
  const RcOptions& o = s.opts;
  switch (row) {
    case ROW_EDITOR: return o.editor;
    case ROW_FOLDERS: return o.maildir.written;
    case ROW_SORT: return std::string(sort_name(o.sortby, SORT_NAME_LONG));
    case ROW_SENT: return o.sentmail.written;
    case ROW_PRINT: return o.print.written;
    case ROW_NAME: return o.fullname;
    case ROW_POPSERVER: return o.popserver;
    case ROW_POPTIME: return std::to_string(o.poptime);
    case ROW_PRINTSEP: return separator_text(o.printsep);
    case ROW_MESSAGESEP: return separator_text(o.messagesep);
    case ROW_ARROW: return std::string(on_off(o.arrow));
    case ROW_LEVEL: return std::string(level_name(o.userlevel));
    case ROW_NAMES: return std::string(on_off(o.names));
    case ROW_SMTPSERVER: return o.smtpserver;
    case ROW_PASSWORDCOMMAND: return o.passwordcommand;
    case ROW_TLS: return o.tlsfingerprint.empty() ? o.tlstrustfile.written : o.tlsfingerprint;
  }
  return {};
}

void draw_value(Session& s, int row) {
  put_line(s.term, row, VALUE_COLUMN, value_of(s, row));
  clear_to_eol(s.term);
  // Row 11 also holds the keep toggle, which clear_to_eol has just wiped, so its label and value
  // are written again.
  if (row == ROW_POPKEEP) {
    put_line(s.term, ROW_POPKEEP, POPKEEP_COLUMN, POPKEEP_LABEL);
    write_text(s.term, on_off(s.opts.popkeep));
  }
}

void draw_screen(Session& s) {
  Terminal& t = s.term;
  // Everything but the instruction, the prompt and the message line; the command loop adds those.
  clear_screen(t);
  title_colour(t);
  centre_line(t, 1, TITLE);
  normal_colour(t);
  for (const auto& r : ROWS) {
    put_line(t, r.row, 0, r.label);
    write_text(t, value_of(s, r.row));
  }
  put_line(t, ROW_POPKEEP, POPKEEP_COLUMN, POPKEEP_LABEL);
  write_text(t, on_off(s.opts.popkeep));
  flush(t);
}

// A text shown centred on a row that is cleared first.
void show_on_row(Terminal& t, int row, std::string_view text) {
  move_cursor(t, row, 0);
  clear_to_eol(t);
  // An empty text leaves the row blank.
  if (!text.empty()) centre_line(t, row, text);
}

// The cursor leaves the editor: the arrow and the highlight bar are
// chosen from the setting as start-up chose them.
void apply_arrow(Session& s) {
  // Default to a plain arrow. With the arrow setting off, the terminal's standout pair is used
  // only when both so and se exist; otherwise the arrow stays.
  s.arrow = "->";
  s.arrow_end.clear();
  s.highlight_bar = false;
  if (s.opts.arrow) return;
  std::string so = get_capability(s.term, "so"), se = get_capability(s.term, "se");
  if (!so.empty() && !se.empty()) {
    s.arrow = so;
    s.arrow_end = se;
    s.highlight_bar = true;
  }
}

// Reads a new value on the row; false when the user cancelled (the old
// value is shown again).
bool edit_value(Session& s, int row, std::string* value) {
  // The edit works on a copy, so a cancel leaves *value untouched. Any result other than
  // FIELD_CANCEL is accepted.
  std::string buffer = *value;
  const int r = edit_line(s.term, buffer, row, VALUE_COLUMN, false, false);
  if (r == FIELD_CANCEL) {
    draw_value(s, row);
    return false;
  }
  *value = buffer;
  return true;
}

void edit_row(Session& s, int row) {
  RcOptions& o = s.opts;
  Names& n = s.names;
  // Editing starts from the text the row shows, e.g. a path's written form.
  std::string v = value_of(s, row);
  if (!edit_value(s, row, &v)) return;
  switch (row) {
    // The editor in use changes at once, not only the saved setting.
    case ROW_EDITOR: o.editor = o.editor_in_use = v; break;
    case ROW_FOLDERS:
      // The written text is kept for saving, the expanded one for use; the folder directory in
      // Names follows it.
      o.maildir = RcPath{v, expand_config_path(n, v)};
      n.folder_dir = o.maildir.expanded;
      break;
    case ROW_SENT: {
      o.sentmail = RcPath{v, expand_config_path(n, v)};
      SettingsReader both_read;  // keep both texts; only "=name" is finished
      both_read.received_read = both_read.sent_read = true;
      finish_folder_settings(o, n, both_read);
      n.sent = o.sentmail.expanded;
      break;
    }
    // The print command is kept unexpanded in both fields.
    case ROW_PRINT: o.print = RcPath{v, v}; break;
    case ROW_NAME: o.fullname = v; break;
    case ROW_POPSERVER:
      // Another server is another account: its password is asked anew.
      if (v != o.popserver) {
        s.pop_password.clear();
        o.popsignature.clear();
      }
      o.popserver = v;
      break;
    case ROW_SMTPSERVER:
      // Another SMTP server drops the remembered submit password, as a new POP server does with
      // its own.
      if (v != o.smtpserver) s.submit_password.clear();
      o.smtpserver = v;
      break;
    case ROW_PASSWORDCOMMAND: o.passwordcommand = v; break;
    case ROW_TLS:
      // Both TLS settings are cleared first: "sha256:..." becomes the fingerprint, any other
      // nonempty text the trust file, and an empty text leaves neither set.
      o.tlsfingerprint.clear();
      o.tlstrustfile = RcPath{};
      if (v.compare(0, FINGERPRINT_PREFIX.size(), FINGERPRINT_PREFIX) == 0)
        o.tlsfingerprint = v;
      else if (!v.empty())
        o.tlstrustfile = RcPath{v, expand_config_path(n, v)};
      break;
    case ROW_POPTIME: o.poptime = parse_integer(v); break;
    case ROW_PRINTSEP:
    case ROW_MESSAGESEP: {
      std::optional<std::string> sep;
      // An empty entry means no separator (nullopt), not an empty one. The message separator is
      // mirrored into Names for use during this run.
      if (!v.empty()) sep = unescape_separator(v);
      if (row == ROW_PRINTSEP) {
        o.printsep = sep;
      } else {
        o.messagesep = sep;
        n.has_messagesep = sep.has_value();
        n.messagesep = sep.value_or("");
      }
      break;
    }
  }
  draw_value(s, row);
}

// Each space flips the value between 0 and 1 and rewrites it at column 23; any other key ends the
// toggle and is consumed. The hint is then cleared.
void toggle_row(Session& s, int row, int* value) {
  Terminal& t = s.term;
  put_line(t, row, TOGGLE_HINT_COLUMN, TOGGLE_HINT);
  for (;;) {
    move_cursor(t, row, VALUE_COLUMN);
    if (read_char(t) != ' ') break;
    *value = *value != 0 ? 0 : 1;
    write_text(t, on_off(*value));
  }
  move_cursor(t, row, TOGGLE_CLEAR_COLUMN);
  clear_to_eol(t);
}

// The keep toggle beside the fetch interval: its hint goes on the
// description row, as the row itself has no room for it.
void toggle_keep(Session& s) {
  // The hint stays on the description row until the next command replaces it.
  Terminal& t = s.term;
  show_on_row(t, t.lines - 4, TOGGLE_HINT);
  for (;;) {
    move_cursor(t, ROW_POPKEEP, POPKEEP_VALUE_COLUMN);
    if (read_char(t) != ' ') break;
    s.opts.popkeep = s.opts.popkeep != 0 ? 0 : 1;
    write_text(t, on_off(s.opts.popkeep));
  }
}

// Returns true when the order differs from the one at the start.
bool cycle_sort(Session& s) {
  Terminal& t = s.term;
  RcOptions& o = s.opts;
  const int before = o.sortby;
  put_line(t, ROW_SORT, t.columns - static_cast<int>(SORT_HINT.size()), SORT_HINT);
  show_on_row(t, t.lines - 2, sort_description(o.sortby));
  for (;;) {
    move_cursor(t, ROW_SORT, VALUE_COLUMN);
    const int key = std::tolower(read_char(t));
    if (key == ' ') {
      const int sign = o.sortby < 0 ? -1 : 1;
      const int next = sign * o.sortby + 1;
      // A magnitude below 1 (an order of 0) also restarts at 1.
      o.sortby = sign * (next > SORT_MAILBOX || next < 1 ? 1 : next);
    } else if (key == 'r') {
      o.sortby = -o.sortby;
    } else {
      break;
    }
    put_line(t, ROW_SORT, VALUE_COLUMN, sort_name(o.sortby, SORT_NAME_PADDED));
    show_on_row(t, t.lines - 2, sort_description(o.sortby));
  }
  draw_value(s, ROW_SORT);
  // Compared with the order on entry, so cycling back to where it started does not resort.
  const bool changed = o.sortby != before;
  if (changed) {
    put_message(t, RESORTING);
    sort_index(s, s.folder.message_count, false);
  }
  // Clears the description row that the cycle used.
  move_cursor(t, t.lines - 2, 0);
  clear_to_eol(t);
  return changed;
}

void cycle_level(Session& s) {
  Terminal& t = s.term;
  int& level = s.opts.userlevel;
  put_line(t, ROW_LEVEL, LEVEL_HINT_COLUMN, LEVEL_HINT);
  for (;;) {
    move_cursor(t, ROW_LEVEL, VALUE_COLUMN);
    if (read_char(t) != ' ') break;
    // 0 → 1 → 2 → 0; a value outside 0 to 2 becomes 0 on the first space.
    level = level == 0 ? 1 : level == 1 ? 2 : 0;
    write_text(t, level_name(level));
  }
  move_cursor(t, ROW_LEVEL, LEVEL_HINT_COLUMN);
  clear_to_eol(t);
}

// Key help: one description per key until '.'; '?' shows the key list and
// the screen is drawn again.
void key_help(Session& s) {
  Terminal& t = s.term;
  show_on_row(t, t.lines - 3, HELP_INSTRUCTION);
  for (;;) {
    put_line(t, t.lines - 2, 0, HELP_PROMPT);
    clear_to_eol(t);
    const int key = read_char(t);
    // '.' leaves help, and so does end of input, after which no key can come.
    if (key == '.' || key == KEY_END_OF_INPUT) break;
    if (key == '?') {
      // The key list covers the screen, so the whole screen is drawn again and help ends.
      show_help_file(s, expand_config_path(s.names, GENERAL_HELP));
      draw_screen(s);
      return;
    }
    const int lower = std::tolower(key);
    std::string_view d = description(lower);
    // An unused key is shown as typed, and a described one in lower case.
    const std::string text = d.empty() ? format_text(HELP_UNUSED, key)
                                       : format_text(HELP_KEY, lower, std::string(d).c_str());
    show_on_row(t, t.lines - 4, text);
  }
  // Clears the help instruction from row LINES-3.
  move_cursor(t, t.lines - 3, 0);
  clear_to_eol(t);
}

// Keys whose value is edited as text. 0 means none, as no setting is on row 0.
int row_of_key(int key) {
  switch (key) {
    case 'e': return ROW_EDITOR;
    case 'f': return ROW_FOLDERS;
    case 'o': return ROW_SENT;
    case 'p': return ROW_PRINT;
    case 'y': return ROW_NAME;
    case 'z': return ROW_POPSERVER;
    case '0': return ROW_POPTIME;
    case '1': return ROW_PRINTSEP;
    case '2': return ROW_MESSAGESEP;
    case '3': return ROW_SMTPSERVER;
    case '4': return ROW_PASSWORDCOMMAND;
    case '5': return ROW_TLS;
  }
  return 0;
}

}  // namespace

void save_options(Session& s) {
  // The home directory is expanded first, and each joined path is expanded again.
  const std::string home = expand_config_path(s.names, s.names.home);
  SaveNames n;
  n.settings = expand_config_path(s.names, home + std::string(RC_NAME));
  n.backup = expand_config_path(s.names, home + std::string(BACKUP_NAME));
  n.info = expand_config_path(s.names, INFO_FILE);
  n.version = s.names.version;
  std::string err;
  // On a failure the error is shown and popsignature is left as it was.
  if (save_settings(s.opts, n, &err) != 0) {
    put_message(s.term, err);
    return;
  }
  if (!s.opts.popsignature.empty()) {
    // Said once: the scrambled password moves into memory for this run
    // and out of the settings for good.
    if (s.pop_password.empty()) {
      s.pop_password = s.opts.popsignature;
      scramble_pop_password(s.pop_password);
    }
    // Cleared from the options, so a later save no longer writes it.
    s.opts.popsignature.clear();
    put_message(s.term, POPSIGNATURE_DROPPED);
    return;
  }
  put_message(s.term, format_text(SAVED, display_path(n.settings).c_str()));
}

// Returns 1 when the sort order changed at least once (the caller's index was resorted), 0
// otherwise, and -1 on x whatever changed.
int options_editor(Session& s) {
  Terminal& t = s.term;
  int sort_changes = 0;
  // The rows of the settings, the instruction, the prompt and the message.
  const auto room = [&t] { return fits(t, ROW_NAMES + 6, MIN_COLUMNS); };
  // Called once here and, through the hook, on each resize. In a window too small, only the notice
  // is drawn.
  const auto redraw = [&s, &t, &room] {
    if (!room()) return show_too_small(t);
    draw_screen(s);
    menu_colour(t);
    show_on_row(t, t.lines - 4, INSTRUCTION);
    normal_colour(t);
    put_line(t, t.lines - 2, 0, COMMAND_PROMPT);
    clear_to_eol(t);
  };
  ResizeHook hook(t, redraw);
  redraw();
  for (;;) {
    // The instruction and the prompt are written each round, as descriptions, hints and help
    // overwrite their rows.
    if (room()) {
      menu_colour(t);
      show_on_row(t, t.lines - 4, INSTRUCTION);
      normal_colour(t);
      put_line(t, t.lines - 2, 0, COMMAND_PROMPT);
      clear_to_eol(t);
    }
    const int raw_key = read_char(t);
    // No key can follow the end of input: back to the loop, which ends.
    if (raw_key == KEY_END_OF_INPUT) return sort_changes > 0 ? 1 : 0;
    const int key = std::tolower(raw_key);
    if (!room()) {
      // Only the notice is on screen: nothing but leaving is taken.
      if (key == 'i' || key == 'q') return sort_changes > 0 ? 1 : 0;
      continue;
    }
    // The key's description (or a blank row) replaces the instruction before the command runs.
    clear_message_line(t);
    show_on_row(t, t.lines - 4, description(key));
    if (const int row = row_of_key(key)) {
      edit_row(s, row);
      continue;
    }
    switch (key) {
      // Redraws the settings only; the instruction and the prompt come back at the top of the
      // loop.
      case CTRL_L: draw_screen(s); break;
      case 's':
        if (cycle_sort(s)) ++sort_changes;
        break;
      case 'a':
        toggle_row(s, ROW_ARROW, &s.opts.arrow);
        // The cursor's style follows the new setting at once.
        apply_arrow(s);
        break;
      case 'n': toggle_row(s, ROW_NAMES, &s.opts.names); break;
      case 'k': toggle_keep(s); break;
      case 'u': cycle_level(s); break;
      case '>':
        // The save's own message soon replaces this one.
        put_message(t, SAVE_IN);
        save_options(s);
        break;
      case '?': key_help(s); break;
      case 'i':
      case 'q': return sort_changes > 0 ? 1 : 0;
      case 'x': return -1;
      default: put_message(t, UNKNOWN);
    }
  }
}

}  // namespace vek
