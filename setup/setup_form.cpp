// The form: labels at column 0 of rows 4 to 11, values at their columns,
// the command prompt at LINES-3 and hints and failures on the message line.
// Only option C redraws the whole form (the colours change); the others
// rewrite their own value.
#include "setup/setup_form.h"

#include <algorithm>

#include "env/columns.h"
#include "env/strings.h"
#include "platform/fs.h"
#include "term/colours.h"
#include "term/prompts.h"

namespace vek::setup {
namespace {

constexpr std::string_view TITLE = "VEK-PC Installation Program";
constexpr std::string_view COMMAND_HINT =
    "Enter the letter of the option you want to change or I or Q";
constexpr std::string_view COMMAND_PROMPT = "Enter command:";
constexpr int COMMAND_KEY_COLUMN = 15;
constexpr std::string_view DRIVE_HINT = "Enter the drive letter where you want VekPC installed.";
constexpr std::string_view EDITOR_HINT =
    "The editor to use then entering messages. Must be able to edit ascii files";
constexpr std::string_view NAME_HINT =
    "Your name as it should appear on your mail, EG Ada Lovelace";
constexpr std::string_view GATEWAY_HINT = "Your POP3 server/ postout gateway machine.";
constexpr std::string_view COLOUR = "Colour";
constexpr std::string_view MONOCHROME = "Monochrome";
constexpr std::string_view NO_CHANGES = "No changes made\n\n";
constexpr const char* INSTALLED_IN = "vek installed in %s\n";
constexpr const char* FILES_IN = "VEK files are in directory %s\n";

constexpr std::string_view ANSI_INTRO =
    "                      VekPC Setup program\n\n"
    "VekPC requires that you have an ANSI driver loaded that can handle\n"
    "cursor addressing sequences. \n"
    "\nIF you can see this you don't have an ANSI driver loaded. Type N then\n";
constexpr std::string_view ANSI_BLANK_LINE = "\033[24;8H";
constexpr std::string_view PRESS_ENTER = "\rpress enter: ";
constexpr std::string_view ANSI_FAILED =
    "\n\nConsult your DOS manual about installing an ANSI driver.\n\n";
constexpr std::string_view ANSI_WARNING =
    "\n\nVekPC uses the ansi.sys driver to do cursor movement around\n"
    "the screen. You need to load ansi.sys or an equivalent driver.\n"
    "Consult the MSDOS manual about how to do this.\a\n";
constexpr std::string_view GO_ON = "\rpress 'y' to continue else press enter: ";

constexpr std::string_view SYSTEM_DRIVE = "C:";
constexpr std::string_view BUILTIN_EDITOR = "builtin";

// A failure on the message line: its bell rung apart (a bell counted as a
// character would put the driver one column off) and the text cut to the
// row, so nothing wraps and the form never moves.
void show_failure(Terminal& t, std::string text) {
  bool bell = false;
  for (std::size_t at; (at = text.find('\a')) != std::string::npos;) {
    text.erase(at, 1);
    bell = true;
  }
  if (static_cast<int>(text.size()) >= t.columns)
    text.resize(static_cast<std::size_t>(std::max(t.columns - 1, 0)));
  put_message(t, text);
  if (bell) write_raw(t, "\a");
}

enum class Edit { NONE, KEEP_OLD_WHEN_EMPTY, TAKE_EMPTY };

struct Option {
  char key;
  std::string_view label;
  int row;
  int column;  // of the value; 0 for I and Q
  std::string SetupValues::*value;
  std::string_view hint;
  Edit edit;
};

const Option OPTIONS[] = {
    {'A', "(A) Destination drive:", 4, 23, &SetupValues::drive, DRIVE_HINT,
     Edit::KEEP_OLD_WHEN_EMPTY},
    {'B', "(B)  Your Mail Domain:", 5, 23, &SetupValues::domain, "", Edit::KEEP_OLD_WHEN_EMPTY},
    {'C', "(C) Colour/Monochrome:", 6, 23, &SetupValues::colour, "", Edit::NONE},
    {'D', "(D) Directory to install vek:", 7, 34, &SetupValues::script_dir, "", Edit::NONE},
    {'E', "(E)       Your editor:", 8, 23, &SetupValues::editor, EDITOR_HINT,
     Edit::KEEP_OLD_WHEN_EMPTY},
    {'F', "(F)    Your full name:", 9, 23, &SetupValues::fullname, NAME_HINT, Edit::TAKE_EMPTY},
    {'G', "(G) Popserver/postout gateway:", 10, 32, &SetupValues::popserver, GATEWAY_HINT,
     Edit::KEEP_OLD_WHEN_EMPTY},
    {'H', "(H)   Your login name:", 11, 23, &SetupValues::login, "", Edit::KEEP_OLD_WHEN_EMPTY},
    {'I', "(I) Install now!", 16, 0, nullptr, "", Edit::NONE},
    {'Q', "(Q) Quit", 18, 0, nullptr, "", Edit::NONE},
};

const Option* option_of(int key) {
  if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
  for (const auto& o : OPTIONS)
    if (o.key == key) return &o;
  return nullptr;
}

void next_path_dir(SetupForm& f) {
  if (f.path_dirs.empty()) return;
  f.path_index = (f.path_index + 1) % static_cast<int>(f.path_dirs.size());
  f.values.script_dir = f.path_dirs[f.path_index];
}

void draw_value(Terminal& t, const SetupForm& f, const Option& o) {
  move_cursor(t, o.row, o.column);
  menu_colour(t);
  // Cut to the row: a long value must not wrap onto the next label.
  write_text(t, fit_text(f.values.*o.value, std::max(t.columns - o.column - 1, 0), t.utf8, false));
  normal_colour(t);
  clear_to_eol(t);
}

void draw_form(Terminal& t, SetupForm& f, bool advance_path) {
  if (advance_path) next_path_dir(f);
  normal_colour(t);
  clear_screen(t);
  title_colour(t);
  centre_line(t, 1, TITLE);
  normal_colour(t);
  for (const auto& o : OPTIONS) {
    put_line(t, o.row, 0, o.label);
    if (o.value) draw_value(t, f, o);
  }
  flush(t);
}

void edit_option(Terminal& t, SetupForm& f, const Option& o) {
  if (!o.hint.empty()) put_message(t, o.hint);
  std::string buffer = f.values.*o.value;
  const int r = edit_line(t, buffer, o.row, o.column, false, false);
  if (r != FIELD_CANCEL && (!buffer.empty() || o.edit == Edit::TAKE_EMPTY))
    f.values.*o.value = buffer;
  draw_value(t, f, o);
}

// Waits for Enter (false: give up) or 'y' (true: go on).
bool go_on(Terminal& t) {
  write_text(t, GO_ON);
  for (;;) {
    const int c = read_char(t);
    if (c == 'y' || c == 'Y') return true;
    if (c == '\r' || c == '\n' || c == KEY_END_OF_INPUT || c == CTRL_C) return false;
  }
}

// Text whose "\n" starts a new line at column 0.
void write_lines(Terminal& t, std::string_view text) {
  for (char c : text) {
    if (c == '\n') write_char(t, '\r');
    write_char(t, static_cast<unsigned char>(c));
  }
  flush(t);
}

}  // namespace

void init_form(SetupForm& f, const std::string& drive_argument, const std::string& path,
               const std::string& login, const SetupDefaults& defaults) {
  SetupValues& v = f.values;
  v.drive = !drive_argument.empty()  ? drive_argument
            : !defaults.home.empty() ? defaults.home
                                     : std::string(SYSTEM_DRIVE);
  std::string destination;
  v.domain = destination_of(v.drive, &destination) ? read_domain(destination) : "";
  v.colour = MONOCHROME;
  v.editor = defaults.editor.empty() ? std::string(BUILTIN_EDITOR) : defaults.editor;
  v.login = login;
  f.path_dirs.clear();
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t end = path.find(':', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) f.path_dirs.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  f.path_index = -1;
  // The first drawing moves to the entry after path_index: start before
  // the first directory the user can write, when there is one.
  if (defaults.writable)
    for (std::size_t k = 0; k < f.path_dirs.size(); ++k)
      if (defaults.writable(f.path_dirs[k])) {
        f.path_index = static_cast<int>(k) - 1;
        break;
      }
}

bool ansi_check(Terminal& t) {
  write_lines(t, std::string(25, '\n'));
  write_lines(t, ANSI_INTRO);
  // With an ANSI driver these blank the warning just written.
  write_raw(t, ANSI_BLANK_LINE);
  write_raw(t, std::string(8, '\b') + std::string(74, ' '));
  write_text(t, PRESS_ENTER);
  for (;;) {
    const int c = read_char(t);
    if (c == '\r' || c == '\n') return true;
    if (c == '1' || c == 'N' || c == 'n' || c == KEY_END_OF_INPUT || c == CTRL_C) break;
  }
  write_lines(t, ANSI_FAILED);
  write_lines(t, ANSI_WARNING);
  return go_on(t);
}

void run_form(Terminal& t, SetupForm& f) {
  draw_form(t, f, true);
  std::string failure;  // shown in place of the hint until the next key
  while (!f.installed) {
    if (failure.empty())
      put_message(t, COMMAND_HINT);
    else
      show_failure(t, failure);
    failure.clear();
    put_line(t, t.lines - 3, 0, COMMAND_PROMPT);
    clear_to_eol(t);
    move_cursor(t, t.lines - 3, COMMAND_KEY_COLUMN);
    const int key = read_char(t);
    if (key == 'q' || key == 'Q' || key == ESCAPE_KEY || key == CTRL_C || key == KEY_END_OF_INPUT)
      return;
    const Option* o = option_of(key);
    if (!o) continue;
    switch (o->key) {
      case 'C':
        f.values.colour = f.values.colour == COLOUR ? MONOCHROME : COLOUR;
        t.monochrome = f.values.colour == MONOCHROME;
        draw_form(t, f, false);
        break;
      case 'D':
        next_path_dir(f);
        draw_value(t, f, *o);
        break;
      case 'I':
        if (install(f.values, &failure, &f.destination, &f.script_dir) == 0) f.installed = true;
        break;
      default: edit_option(t, f, *o);
    }
  }
}

std::string report(const SetupForm& f) {
  std::string s = "\n\n";
  if (!f.installed) return s + std::string(NO_CHANGES);
  s += format_text(INSTALLED_IN, platform::host_path(f.script_dir).c_str());
  s += format_text(FILES_IN, platform::host_path(package_dir(f.destination)).c_str());
  return s;
}

}  // namespace vek::setup
