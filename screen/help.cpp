#include "screen/help.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "env/paths.h"
#include "platform/fs.h"
#include "term/colours.h"

namespace vek {
namespace {

constexpr std::string_view HELP_TITLE = "VEK Help System";
constexpr std::string_view HELP_INSTRUCTION =
    "Press the key you want help for, '?' for a key list, or '.' to exit help";
constexpr std::string_view KEY_PROMPT = "Help for key: ";
constexpr std::string_view REFUSED = "Unknown command.  Use '?' for a list of commands.";
constexpr std::string_view HELP_FILE_FORMAT = "$E/vek-help.%d";
constexpr std::string_view CANT_OPEN = "Couldn't open file %s.";
constexpr std::string_view MORE_PROMPT = "Press <space> to continue, 'q' to return.";
constexpr std::string_view END_PROMPT = "Press any key to return.";
constexpr int SEPARATOR_WIDTH = 77;
constexpr std::size_t PIECE_MAX = 255;

constexpr int CTRL_D = 4, CTRL_L = 12, CTRL_Q = 17, CTRL_T = 20;

// A key's description at the index and at the pager level; an empty text is
// the refusal.
struct KeyHelp {
  int key;
  std::string_view index, pager;
};

// "same" in the pager column is written out so the table reads as shown.
constexpr std::string_view SAME = "\x01";

constexpr KeyHelp KEYS[] = {
    {CTRL_D, "^D = Mark for deletion all messages with the specified pattern.", ""},
    {'\n', "<return> = Display the current message.",
     "<return> = Display current message, or (builtin pager only) scroll forward."},
    {CTRL_L, "^L = Rewrite the screen.", ""},
    {CTRL_Q, "Exit the mail system quickly.", ""},
    {KEY_END_OF_INPUT, "Exit the mail system quickly.", ""},
    {CTRL_T, "^T = Tag all messages with the specified pattern.", ""},
    {' ', "<space> = Display the current message.",
     "<space> = Display next screen of current message (or first screen of next)."},
    {'!', "! = Escape to the Unix shell of your choice, or just to enter commands.", SAME},
    {'#', "# = Debug - display all information known about current message.", ""},
    {'$', "$ = Force resynchronization of the current folder. This will purge deleted mail.", ""},
    {'%', "% = Debug - display the computed return address of the current message.", SAME},
    {'*', "* = Go to the last message in the current folder.", ""},
    {'+', "+ = Go to the next page of messages.  This is the same as the RIGHT arrow.", ""},
    {'-', "- = Go to the previous page of messages.  This is the same as the LEFT arrow.", ""},
    {'/', "/ = Search for specified pattern in folder.", ""},
    {'<', "< = Scan current message for calendar entries (if enabled).", SAME},
    {'=', "'=' = Go to the first message in the current folder.", ""},
    {'>', "> = Save current message or tagged messages to specified file.", SAME},
    {'@', "@ = Debug - display a summary of the messages on the header page.", ""},
    {'C', "C = Copy current message or tagged messages to specified file.", SAME},
    {'J', "J = Go to the next message.", SAME},
    {'K', "K = Go to the previous message.", SAME},
    {'Q', "Q = Quick quit the mailer, save read, leave unread, delete deleted.", ""},
    {'^', "^ = Toggle the Delete/Undelete status of the current message.", ""},
    {'a', "a = Enter the alias sub-menu section.  Create and display aliases.", ""},
    {'b', "b = Bounce (remail) a message to someone as if you have never seen it.", SAME},
    {'c', "c = Change folders, leaving the current folder as if 'quitting'.", ""},
    {'d', "d = Mark the current message for future deletion.", SAME},
    {'e', "e = Invoke the editor on the entire folder, resynchronizing when done.", ""},
    {'f', "f = Forward the current message to someone, return address is yours.", SAME},
    {'g', "g = Group reply not only to the sender, but to everyone who received msg.", SAME},
    {'h', "h = Display message with all Headers (ignore weedout list).", SAME},
    {'i', "", "i = Return to the index."},
    {'j', "j = Go to the next undeleted message.  This is the same as the DOWN arrow.", SAME},
    {'k', "k = Go to the previous undeleted message.  This is the same as the UP arrow.", SAME},
    {'l', "l = Limit displayed messages based on the specified criteria.", ""},
    {'m', "m = Create and send mail to the specified person or persons.", SAME},
    {'n', "n = Display the current message, then move current to next messge.",
     "n = Display the next message."},
    {'o', "o = Go to the options submenu.", ""},
    {'p', "p = Print the current message or the tagged messages.", SAME},
    {'q', "q = Quit the mailer, asking about deletion, saving, etc.",
     "q = Quit the pager and return to the index."},
    {'r', "r = Reply to the message.  This only sends to the originator of the message.", SAME},
    {'s', "s = Save current message or tagged messages to specified file.", SAME},
    {'t', "t = Tag a message for further operations (or untag if tagged).", SAME},
    {'u', "u = Undelete - remove the deletion mark on the message.", SAME},
    {'v', "", "v = View a part of the message through your mailcap."},
    {'w', "", "w = Write a part of the message, decoded, to a file."},
    {'x', "x = Exit the mail system quickly.", SAME},
    {'|', "| = Pipe the current message or tagged messages to the command specified.", SAME},
};
constexpr std::string_view NUMBER_HELP = "<number> = Make specified number the current message.";

// Waits for a key on the message line's row; true unless it was 'q' or the
// end of input.
bool page_prompt(Terminal& t, std::string_view prompt) {
  put_line(t, t.lines, 0, prompt);
  clear_to_eol(t);
  int c = read_char(t);
  return c != 'q' && c != KEY_END_OF_INPUT;
}

}  // namespace

std::string_view key_description(int context, int key) {
  if (key == '\r') key = '\n';
  if (key >= '0' && key <= '9') return context == HELP_INDEX ? NUMBER_HELP : REFUSED;
  for (const auto& k : KEYS) {
    if (k.key != key) continue;
    std::string_view text = context == HELP_INDEX ? k.index : (k.pager == SAME ? k.index : k.pager);
    return text.empty() ? REFUSED : text;
  }
  return REFUSED;
}

int help(Session& s, int context) {
  Terminal& t = s.term;
  int key_line = 0;
  const auto draw = [&t, &key_line, context] {
    move_cursor(t, t.lines - 4, 0);
    clear_to_eos(t);
    if (context == HELP_INDEX) {
      centre_line(t, t.lines - 4, HELP_TITLE);
      centre_line(t, t.lines - 3, HELP_INSTRUCTION);
      key_line = t.lines - 2;
    } else {
      put_line(t, t.lines - 4, 0, std::string(std::min(SEPARATOR_WIDTH, t.columns - 1), '-'));
      centre_line(t, t.lines, HELP_INSTRUCTION);
      key_line = t.lines - 3;
    }
    put_line(t, key_line, 0, KEY_PROMPT);
  };
  // After a resize: the screen under the help (when it redraws), then the help.
  ResizeHook hook(t, [&draw, under = t.on_resize] {
    if (under) under();
    draw();
  });
  draw();
  for (;;) {
    move_cursor(t, key_line, static_cast<int>(KEY_PROMPT.size()));
    int key = read_char(t);
    if (key == '.') return 0;
    if (key == '?') {
      char name[32];
      std::snprintf(name, sizeof name, HELP_FILE_FORMAT.data(), context == HELP_INDEX ? 0 : 3);
      show_help_file(s, expand_config_path(s.names, name));
      return 1;
    }
    move_cursor(t, key_line + 1, 0);
    clear_to_eol(t);
    centre_line(t, key_line + 1, key_description(context, key));
    // No key can follow the end of input: leave help so the caller sees it too.
    if (key == KEY_END_OF_INPUT) return 0;
  }
}

int show_help_file(Session& s, std::string_view path) {
  Terminal& t = s.term;
  std::FILE* f = platform::open_file(path, "r");
  if (!f) {
    char msg[512];
    std::snprintf(msg, sizeof msg, CANT_OPEN.data(), std::string(path).c_str());
    put_message(t, msg);
    return 0;
  }
  clear_screen(t);
  // Pages go on at the new size after a resize; nothing under them redraws.
  ResizeHook hook(t, nullptr);
  int used = 0;  // screen lines written on this page
  bool stopped = false;
  std::string line;
  while (!stopped && platform::read_text_line(f, &line)) {
    // Pieces of at most 255 characters, each on its own screen line(s).
    for (std::size_t at = 0; at == 0 || at < line.size(); at += PIECE_MAX) {
      std::string_view piece = std::string_view(line).substr(at, PIECE_MAX);
      int needed = static_cast<int>(piece.size()) / t.columns + 1;
      if (used > 0 && used + needed > t.lines - 2) {
        if (!page_prompt(t, MORE_PROMPT)) {
          stopped = true;
          break;
        }
        clear_screen(t);
        used = 0;
      }
      write_text(t, piece);
      write_char(t, '\n');
      write_char(t, '\r');
      flush(t);
      used += needed;
    }
  }
  std::fclose(f);
  if (!stopped) page_prompt(t, END_PROMPT);
  clear_message_line(t);
  return 1;
}

}  // namespace vek
