/*
 * Draws a menu of three privacy types, each a name and a command template kept in the session
 * options, and lets the user edit either, cycle the current type or save the options.
 * select_privacy runs the dialogue, redrawing through privacy_menu after each edit and on a
 * resize, and returns a type index or -1. apply_privacy calls it, expands the chosen command with
 * sender, recipients, input and output paths, checks its length, clears any stale output file,
 * runs it and sorts the outcome into a PrivacyResult. Each type's name sits on row 3+3*type and
 * its command on row 4+3*type, in both drawing and editing.
 */
#include "screen/privacy_menu.h"

#include "env/paths.h"
#include "env/strings.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "screen/options_editor.h"
#include "send/privacy.h"
#include "send/submit.h"
#include "term/colours.h"
#include "term/prompts.h"
#include "term/runner.h"

namespace vek {
namespace {

constexpr std::string_view HEADING = "-- Privacy Menu --";
constexpr std::string_view CHOOSE =
    "Select option to change, '>' to save options, or 'Return' to do it.";
constexpr std::string_view QUIT = "q to NOT do any privacy.";
constexpr std::string_view COMMAND = "Command: ";
constexpr std::string_view ENTER_NAME = "Enter Comment string";
constexpr std::string_view ENTER_COMMAND =
    "Enter Command. %f = from, %t = to, %u = username, %i = input, %o = output";
constexpr std::string_view CHANGE_TYPE = "Change the current command selection";
constexpr const char* APPLYING = "Applying Privacy type %s";
constexpr std::string_view NO_PRIVACY = "No Privacy enhancement applied!";
constexpr std::string_view UNKNOWN = "Command unknown!";
constexpr std::string_view PRESS_KEY = "\n\nPress any key to return to VEK: ";
// Our own texts: what a failed privacy step did with the message.
constexpr const char* FAILED = "Privacy command failed (status %d); message not sent.";
constexpr std::string_view NO_OUTPUT = "Privacy command wrote no output; message not sent.";
constexpr std::string_view TOO_LONG =
    "The privacy command line is too long to run; message not sent.";
constexpr std::string_view CANT_CLEAR =
    "Cannot remove an old privacy output file; message not sent.";
// apply_privacy asks command_words for at most 18 words, so getting more than 17 back means the
// line holds too many to run.
constexpr std::size_t MOST_WORDS = 17;  // what the command runner passes on

// An out-of-range mode is written back as 0, so callers always index a valid type; for example, a
// stored 5 becomes 0 in the options too.
int current_type(Session& s) {
  int& m = s.opts.privacymode;
  if (m < 0 || m > 2) m = 0;
  return m;
}

// Returns a reference into the options, so an edit through it changes the stored setting; any type
// other than 0 or 1 yields the third.
std::string& type_name(Session& s, int type) {
  return type == 0 ? s.opts.privacycom1 : type == 1 ? s.opts.privacycom2 : s.opts.privacycom3;
}

std::string& type_command(Session& s, int type) {
  return type == 0 ? s.opts.privacycmd1 : type == 1 ? s.opts.privacycmd2 : s.opts.privacycmd3;
}

// Clearing the row first keeps a shorter new text from leaving the tail of the old one on screen.
void line_at(Terminal& t, int row, std::string_view text) {
  move_cursor(t, row, 0);
  clear_to_eol(t);
  write_text(t, text);
}

// Rows 12 and 13 are repainted alone after a 'g' press, without redrawing the whole menu.
void current_lines(Session& s) {
  int type = current_type(s);
  line_at(s.term, 12, "G) Current mode is " + type_name(s, type));
  line_at(s.term, 13, "             using " + type_command(s, type));
}

// Edits a name or command in place on its menu line; an interrupted or
// cancelled edit keeps the old text.
void edit_entry(Session& s, std::string& value, int row, std::string_view help) {
  Terminal& t = s.term;
  menu_colour(t);
  move_cursor(t, t.lines - 3, 0);
  clear_to_eol(t);
  centre_line(t, t.lines - 3, help);
  normal_colour(t);
  std::string text = value;
  // Column 3 is just after the "A) " label; the end of input still keeps what was typed.
  int r = edit_line_interruptible(t, text, row, 3, true);
  if (r == FIELD_DONE || r == FIELD_END_INPUT) value = text;
}

}  // namespace

void privacy_menu(Session& s) {
  Terminal& t = s.term;
  clear_screen(t);
  title_colour(t);
  move_cursor(t, 1, 0);
  clear_to_eol(t);
  centre_line(t, 1, HEADING);
  normal_colour(t);
  // Type k labels its name with LETTERS[2k] and its command with LETTERS[2k+1]; type 1, for
  // instance, is "C)" on row 6 and "D)" on row 7.
  static constexpr const char* LETTERS = "ABCDEF";
  for (int type = 0; type < 3; ++type) {
    line_at(t, 3 + 3 * type, format_text("%c) ", LETTERS[2 * type]) + type_name(s, type));
    line_at(t, 4 + 3 * type, format_text("%c) ", LETTERS[2 * type + 1]) + type_command(s, type));
  }
  current_lines(s);
}

int select_privacy(Session& s) {
  Terminal& t = s.term;
  const auto choices = [&t] {
    menu_colour(t);
    move_cursor(t, t.lines - 5, 0);
    clear_to_eol(t);
    centre_line(t, t.lines - 5, CHOOSE);
    move_cursor(t, t.lines - 4, 0);
    clear_to_eol(t);
    centre_line(t, t.lines - 4, QUIT);
    normal_colour(t);
    put_line(t, t.lines - 2, 0, COMMAND);
    flush(t);
  };
  // The redraw is the menu followed by the prompt lines, the same order the loop itself uses.
  ResizeHook hook(t, [&s, &choices] {
    privacy_menu(s);
    choices();
  });
  privacy_menu(s);
  for (;;) {
    choices();
    int key = read_char(t);
    if (key == KEY_END_OF_INPUT) key = 'q';  // no more keys: no command is run unasked
    // Lowering the key lets capital letters pick the same entries.
    key = ascii_lower(static_cast<char>(key));
    clear_message_line(t);
    switch (key) {
      // Return, space or 'y' accept the current type and return its index.
      case '\r':
      case '\n':
      case ' ':
      case 'y':
        put_message(t, format_text(APPLYING, type_name(s, current_type(s)).c_str()));
        return current_type(s);
      // Key 12 (Ctrl-L) redraws the menu.
      case 12: privacy_menu(s); break;
      case '>': save_options(s); break;
      case 'n':
      case 'q': put_message(t, NO_PRIVACY); return -1;
      case 'a':
      case 'c':
      case 'e': {
        // 'a', 'c' and 'e' give types 0, 1 and 2; 'c', for example, edits the name on row 6.
        int type = (key - 'a') / 2;
        edit_entry(s, type_name(s, type), 3 + 3 * type, ENTER_NAME);
        privacy_menu(s);
        break;
      }
      case 'b':
      case 'd':
      case 'f': {
        // 'b', 'd' and 'f' give types 0, 1 and 2, whose commands are on rows 4, 7 and 10.
        int type = (key - 'b') / 2;
        edit_entry(s, type_command(s, type), 4 + 3 * type, ENTER_COMMAND);
        privacy_menu(s);
        break;
      }
      case 'g':
        menu_colour(t);
        move_cursor(t, t.lines - 3, 0);
        clear_to_eol(t);
        centre_line(t, t.lines - 3, CHANGE_TYPE);
        normal_colour(t);
        // The mode cycles 0, 1, 2, then back to 0.
        s.opts.privacymode = (current_type(s) + 1) % 3;
        current_lines(s);
        break;
      default: put_message(t, UNKNOWN); break;
    }
  }
}

PrivacyResult apply_privacy(Session& s, std::string* path, const std::string& output) {
  int type = select_privacy(s);
  if (type < 0) return PrivacyResult::none;
  Terminal& t = s.term;
  PrivacyValues v;
  v.from = s.names.user + "@" + s.names.full_host;
  v.input = *path;
  v.output = output;
  v.user = s.names.user;
  OutgoingHeaders& h = s.send.headers;
  v.to = recipient_words(h.to, "", "", s.names.host, s.names.full_host);
  bool wants_output = false;
  // wants_output, as the expansion sets it, decides below whether a missing output is a failure or
  // the command is taken to have changed the input file itself.
  std::string line = expand_privacy_command(type_command(s, type), v, &wants_output);
  // Asking for one word more than the limit is enough to tell whether the line goes over it.
  if (command_words(line, MOST_WORDS + 1).size() > MOST_WORDS) {
    put_message(t, TOO_LONG);
    return PrivacyResult::failed;
  }
  // A file left by an earlier run must never pass for this one's output.
  if (platform::file_exists(v.output) && platform::remove_file(v.output) != 0) {
    put_message(t, CANT_CLEAR);
    return PrivacyResult::failed;
  }
  // The command's own output starts on the cleared bottom line, below the menu.
  move_cursor(t, t.lines, 0);
  clear_to_eol(t);
  int status = run_command(t, line);
  // Decided before the key is asked for, so the user reads why nothing went.
  PrivacyResult result = PrivacyResult::applied;
  std::string why;
  // A non-zero status fails; success without wanted output is unchanged; a wanted output file that
  // is empty or has no size fails.
  if (status != 0) {
    why = format_text(FAILED, status);
    result = PrivacyResult::failed;
  } else if (!wants_output) {
    result = PrivacyResult::unchanged;
  } else if (platform::file_size(v.output) <= 0) {
    why = std::string(NO_OUTPUT);
    result = PrivacyResult::failed;
  }
  // A failed run's output is removed, so it cannot later pass for a good one.
  if (result == PrivacyResult::failed) (void)platform::remove_file(v.output);
  std::string text = why.empty() ? "" : "\r\n" + why;
  // Each newline of the prompt gets a carriage return before it, so every line starts at the left
  // edge.
  for (char c : PRESS_KEY) {
    if (c == '\n') text += '\r';
    text += c;
  }
  write_text(t, text);
  flush(t);
  (void)read_char(t);
  clear_screen(t);
  if (result != PrivacyResult::applied) {
    // The reason is set again after the screen is cleared, so it still shows when the Mailing
    // Action menu returns.
    if (!why.empty()) set_last_message(t, why);
    return result;
  }
  *path = v.output;
  return PrivacyResult::applied;
}

}  // namespace vek
