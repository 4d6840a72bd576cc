// The builtin editor reads the message a line at a time with the line
// editor; a line that starts with the escape character is a command.  The
// message file stays open for appending while it runs and is closed around
// everything that hands it to another program.
#include "screen/builtin_editor.h"

#include <cstdio>
#include <cstring>

#include "env/paths.h"
#include "env/strings.h"
#include "platform/fs.h"
#include "platform/spawn.h"
#include "platform/system.h"
#include "screen/compose_dir.h"
#include "screen/exitprog.h"
#include "screen/header_edit.h"
#include "send/outgoing.h"
#include "term/prompts.h"
#include "term/runner.h"

namespace vek {
namespace {

constexpr std::string_view INVOKING = "Invoking editor...";
// Formats that take printf-style arguments are const char* and go through format_text; the
// string_view constants are written as they stand.
constexpr const char* CANT_INVOKE = "Can't invoke editor '%s' for composition.";
constexpr const char* CANT_APPEND = "Couldn't open %s for appending [%s].";
// Written when the message is ended; the line ends are \n\r because the terminal is in raw mode.
constexpr std::string_view END_OF_MESSAGE = "\n\r<end-of-message>\n\r\n\r\n\r\n\r";
constexpr std::string_view FIRST_INTERRUPT = "(Interrupt. One more to cancel this letter.)\n\r";
constexpr std::string_view SECOND_INTERRUPT = "(Interrupt. Letter cancelled.)\n\r";
constexpr std::string_view CONTINUE = "(Continue.)\n\r";
constexpr std::string_view CONTINUE_ENTERING =
    "(Continue entering message.  Type ^D or '.' on a line by itself to end.)\n\r";
constexpr std::string_view NO_EMACS = "\n\r(Can't find Emacs on this system! Continue.)\n\r";
constexpr std::string_view EDITOR_NAME_PROMPT = "\n\rPlease enter the name of the editor: ";
constexpr std::string_view NEED_COMMAND =
    "(You need to use a specific command here. Continue.)\n\r";
constexpr std::string_view NO_FILENAME = "\n\r(No filename specified for file read! Continue.)\n\r";
constexpr const char* CANT_READ_FILE = "\n\r(Couldn't read file '%s'! Continue.)\n\r";
constexpr const char* ADDED_FROM_FILE =
    "\n\r(Added %d line%s [%d char%s] from file %s. Continue.)\n\r";
constexpr const char* ADDED_TO_MESSAGE =
    "\n\r(Added %d line%s [%d char%s] to message. Continue.)\n\r";
constexpr const char* ADDED_MESSAGE = "(Added %d line%s [%d char%s] to message. Continue.)\n\r";
constexpr std::string_view NO_MESSAGES = "(No messages to read in! Continue.)\n\r";
constexpr const char* VALID_NUMBERS =
    "(Valid messsage numbers are between 1 and %d. Continue.)\n\r";
constexpr std::string_view NO_PICKOUT = "(Can't find 'pickout' command! Continue.)\n\r";
constexpr std::string_view COULDNT_ADD = "(Couldn't add the requested message. Continue.)\n\r";
constexpr const char* UNKNOWN_ESCAPE = "\n\r(Don't know what %c%c is. Try %c? for help.)\n\r";
constexpr std::string_view PICKOUT_TEMP = "pickout.tmp";
constexpr const char* HOLDS_LINES = "(The message holds %d line%s so far.)\n\r";
constexpr const char* ATTACHED = "\n\r(Attached %s. Continue.)\n\r";
constexpr const char* NOT_ATTACHED = "\n\r(%s Continue.)\n\r";
constexpr std::string_view NO_ATTACH_NAME = "\n\r(No filename specified to attach! Continue.)\n\r";

// Both "builtin" and "none" select the line editor in enter_message; any other editor setting is
// treated as a command line by invoke_editor.
bool builtin_editor(std::string_view editor) {
  return editor == "builtin" || editor == "none";
}

// Suffix for the counts in the "Added" notes: 1 gives "line", while 0 and 2 both give "lines".
const char* plural(int n) {
  return n == 1 ? "" : "s";
}

// Line ends as the raw terminal needs them.
std::string screen_text(std::string_view text) {
  // Each \n becomes \n\r and any \r already present is dropped, so "a\r\nb" comes out as "a\n\rb".
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\n\r";
    else if (c != '\r')
      out += c;
  }
  return out;
}

// State of one enter_message run: the session, its terminal, the message file's path, the append
// handle (null while the file is closed for another program), and the escape character that starts
// a command line.
struct Editor {
  Session& s;
  Terminal& t;
  std::string path;
  std::FILE* file = nullptr;
  char esc;

  // Flushes at once so a prompt is visible before the next blocking read.
  void say(std::string_view text) {
    write_text(t, text);
    flush(t);
  }
  // Append mode keeps everything already in the file and puts new lines at the end; false when the
  // file cannot be opened.
  bool reopen() {
    file = platform::open_file(path, "ab");
    return file != nullptr;
  }
  // Does nothing when already closed; a failing fclose, which may mean buffered text never reached
  // the file, is handed to write_failure_exit.
  void close() {
    if (file && std::fclose(file) != 0) write_failure_exit(s);
    file = nullptr;
  }
  // Needs an open file; any short write is handed to write_failure_exit rather than leaving a
  // partly written message.
  void append(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) write_failure_exit(s);
  }

  // Reads a file into the message: lines and characters added.
  bool read_into(const std::string& name, int* lines, int* chars, std::string_view prefix = "") {
    // Each line is appended with the prefix and a \n, and chars counts the line plus one for its
    // newline, not the prefix: "ab\ncd\n" adds 2 lines and 6 chars. False only when the file
    // cannot be opened, in which case the counts are left untouched.
    std::FILE* in = platform::open_file(name, "rb");
    if (!in) return false;
    *lines = *chars = 0;
    std::string line;
    while (platform::read_text_line(in, &line)) {
      std::string out = std::string(prefix) + line + "\n";
      append(out);
      *chars += static_cast<int>(line.size()) + 1;
      ++*lines;
    }
    std::fclose(in);
    return true;
  }

  // Edits one header field. Text typed after the command is added after a blank before editing
  // starts. With `expanded`, the typed list goes through alias expansion: on failure `expanded` is
  // cleared and the reason shown, and on success a non-empty result is echoed under the same
  // prompt. The subject passes null and is not expanded.
  void field_edit(std::string_view prompt, std::string& typed, std::string* expanded,
                  std::string_view text) {
    say(prompt);
    if (!text.empty()) typed += " " + std::string(text);
    (void)edit_line_interruptible(t, typed, -1, -1, true);
    if (expanded) {
      std::string why;
      bool had_alias = false;
      std::string result;
      if (!expand_typed_list(s, typed, &result, &had_alias, &why)) {
        expanded->clear();  // never the old list behind the changed text
        say("\n\r(" + why + ")");
      } else {
        *expanded = result;
        if (!result.empty()) {
          // Prompts after the first one in the h command do not begin with \n\r, so a line break
          // is written before the expansion is echoed.
          if (!prompt.starts_with('\n')) say("\n\r");
          say(prompt);
          say(result);
        }
      }
    }
    say("\n\r");
  }

  // The editor setting is swapped for `name` only for the duration of invoke_editor and then
  // restored. The file is closed first so the editor sees all appended text; if it cannot be
  // reopened, write_failure_exit is called.
  void switch_editor(const std::string& name) {
    std::string remembered = s.opts.editor_in_use;
    s.opts.editor_in_use = name;
    close();
    (void)invoke_editor(s, path, true);
    s.opts.editor_in_use = remembered;
    if (!reopen()) write_failure_exit(s);
    say(CONTINUE_ENTERING);
  }

  // The p command. The file is closed so buffered lines reach disk, then the headers and every
  // line so far are printed. If the file cannot be read back or reopened for appending,
  // emergency_exit is called.
  void show_so_far() {
    close();
    std::FILE* in = platform::open_file(path, "rb");
    if (!in) {
      say("\n\rMayday!  Mayday!  Mayday!\n\r");
      say("\n\rPanic: Can't open file for reading!  Bail!\n\r");
      emergency_exit(s);
    }
    const OutgoingHeaders& h = s.send.headers;
    // The typed forms of the address fields are shown, not their alias expansions.
    say(screen_text("\nTo: " + address_layout(h.to_typed) + "\n"));
    say(screen_text("Cc: " + address_layout(h.cc_typed) + "\n"));
    say(screen_text("Bcc: " + address_layout(h.bcc_typed) + "\n"));
    say(screen_text("Subject: " + h.subject + "\n\n"));
    std::string line;
    while (platform::read_text_line(in, &line)) say(line + "\n\r");
    std::fclose(in);
    if (!reopen()) {
      say("Mayday!  Mayday!  Abandon Ship!  Aiiieeeeee\n\r");
      say("\n\rPanic: Can't reopen file for appending!\n\r");
      emergency_exit(s);
    }
    say("\n\r(Continue entering message.)\n\r");
  }

  // The r command: the name is trimmed and passed through expand_config_path; an empty name or an
  // unreadable file only prints a note.
  void read_file(std::string_view text) {
    std::string name = trim_blanks(text);
    if (name.empty()) return say(NO_FILENAME);
    name = expand_config_path(s.names, name);
    int lines = 0, chars = 0;
    if (!read_into(name, &lines, &chars)) return say(format_text(CANT_READ_FILE, name.c_str()));
    say(format_text(ADDED_FROM_FILE, lines, plural(lines), chars, plural(chars), name.c_str()));
  }

  // Runs a command with the terminal in its normal mode.
  int run(const std::string& command) {
    // Closing first puts all buffered text on disk before the command runs; the file is reopened
    // for appending afterwards.
    close();
    int status = run_command(t, command);
    if (!reopen()) write_failure_exit(s);
    return status;
  }

  // The < command. line_size is the length of the whole escape line, so anything shorter than 3
  // has no command after the two command characters. Output and errors go to a compose-directory
  // file named after the process number, which is read in and then removed.
  void command_output(std::string_view text, std::size_t line_size) {
    if (line_size < 3) return say(NEED_COMMAND);
    std::string err;
    std::string out = compose_file(s, "ee." + std::to_string(platform::process_number()), &err);
    // An empty path means no file name could be made; the error text is not shown.
    if (out.empty()) return say(NEED_COMMAND);
    (void)run(std::string(text) + " > " + command_line_path(out) + " 2>&1");
    int lines = 0, chars = 0;
    if (!read_into(out, &lines, &chars)) {
      say(format_text(CANT_READ_FILE, out.c_str()));
    } else {
      say(format_text(ADDED_TO_MESSAGE, lines, plural(lines), chars, plural(chars)));
    }
    (void)platform::remove_file(out);
  }

  // The f and m commands: pickout writes one message from the open folder into a temporary file,
  // which is then appended, with the `prefix` setting before each line when quoted.
  void add_message(std::string_view text, bool quoted) {
    std::string sel = trim_blanks(text);
    const FolderState& f = s.folder;
    std::string err;
    std::string out = compose_file(s, PICKOUT_TEMP, &err);
    if (out.empty()) return say(NO_PICKOUT);
    std::string command = command_line_path(s.names.pickout) + " -o " + command_line_path(out) +
                          " -f " + command_line_path(f.folder_path) + " ";
    // An empty selection or one starting with a digit is a message number, and 0 or none means the
    // current message; with 5 messages, "7" prints the valid range 1 to 5. Anything else is
    // shell-quoted and given to pickout as it stands.
    if (sel.empty() || (sel[0] >= '0' && sel[0] <= '9')) {
      if (f.message_count == 0) return say(NO_MESSAGES);
      int n = sel.empty() ? 0 : std::atoi(sel.c_str());
      if (n == 0) n = f.current;
      if (n < 1 || n > f.message_count)
        return say(format_text(VALID_NUMBERS, static_cast<int>(f.message_count)));
      // pickout is given the message's file_order, not its place in the sorted index.
      command += std::to_string(f.headers[n - 1]->file_order);
    } else {
      command += platform::shell_quote(sel);
    }
    (void)platform::remove_file(out);
    write_error_stream(t, "about to execute \n\r" + command + "\n\r");
    int status = run(command);
    int lines = 0, chars = 0;
    // A non-zero status or unreadable output prints NO_PICKOUT and removes the file; after a
    // success the file stays until the next run removes it first.
    if (status != 0 ||
        !read_into(out, &lines, &chars, quoted ? std::string_view(s.opts.prefix) : "")) {
      say(NO_PICKOUT);
      (void)platform::remove_file(out);
      return;
    }
    // Zero lines read means pickout wrote nothing for that selection.
    if (lines > 0)
      say(format_text(ADDED_MESSAGE, lines, plural(lines), chars, plural(chars)));
    else
      say(COULDNT_ADD);
  }

  // The a command: add_attachment supplies the reason on failure, and on success the name shown is
  // taken from the last entry of the attachment list.
  void attach(const std::string& name) {
    if (name.empty()) return say(NO_ATTACH_NAME);
    std::string why;
    if (!add_attachment(s, name, &why)) return say(format_text(NOT_ATTACHED, why.c_str()));
    say(format_text(ATTACHED, s.send.attachments.back().name.c_str()));
  }

  void help() {
    // Every line is formatted with esc passed twice, which covers the m line that names the escape
    // character twice.
    auto line = [&](const char* fmt) { say(format_text(fmt, esc, esc)); };
    say("\n\r(Available options at this point are:\n\r\n\r");
    line("\t%c?\tPrint this help menu.\n\r");
    if (esc == '~') say("\t~~\tAdd line prefixed by a single '~' character.\n\r");
    line("\t%cb\tChange the addresses in the Blind-carbon-copy list.\n\r");
    line("\t%cc\tChange the addresses in the Carbon-copy list.\n\r");
    line("\t%ce\tInvoke the Emacs editor on the message, if possible.\n\r");
    line("\t%cf\tAdd the specified message or current.\n\r");
    line("\t%ch\tChange all available headers (to, cc, bcc, subject).\n\r");
    line("\t%cm\tSame as '%cf', but with the current 'prefix'.\n\r");
    line("\t%ca\tAttach the specified file to the message.\n\r");
    line("\t%co\tInvoke a user specified editor on the message.\n\r");
    line("\t%cp\tPrint out message as typed in so far.\n\r");
    line("\t%cr\tRead in the specified file.\n\r");
    line("\t%cs\tChange the subject of the message.\n\r");
    line("\t%ct\tChange the addresses in the To list.\n\r");
    line("\t%cv\tInvoke the Vi visual editor on the message.\n\r");
    line("\t%c!\tExecute a unix command (or give a shell if no command).\n\r");
    line("\t%c<\tExecute a unix command adding the output to the message.\n\r");
    say("\t.  \tby itself on a line (or a control-D) ends the message.\n\r");
    say("Continue.)\n\r");
  }

  // The character after the escape character, folded to lower case, picks the command, and the
  // rest of the line is its argument. Most commands get the trimmed rest; r, f and m trim it
  // themselves.
  void escape(const std::string& line) {
    OutgoingHeaders& h = s.send.headers;
    // A line holding only the escape character gives '\0', which falls through to the
    // unknown-command note.
    char letter = line.size() > 1 ? ascii_lower(line[1]) : '\0';
    std::string rest = line.size() > 2 ? line.substr(2) : "";
    std::string text = trim_blanks(rest);
    switch (letter) {
      case '?': help(); break;
      case 'b': field_edit("\n\rBcc: ", h.bcc_typed, &h.bcc, text); break;
      case 'c': field_edit("\n\rCc: ", h.cc_typed, &h.cc, text); break;
      case 't': field_edit("\n\rTo: ", h.to_typed, &h.to, text); break;
      case 's': field_edit("\n\rSubject: ", h.subject, nullptr, text); break;
      case 'h':
        field_edit("\n\rTo: ", h.to_typed, &h.to, "");
        field_edit("Cc: ", h.cc_typed, &h.cc, "");
        field_edit("Bcc: ", h.bcc_typed, &h.bcc, "");
        field_edit("Subject: ", h.subject, nullptr, "");
        break;
      case 'e':
        // e switches to memacs only when file_exists finds that name; v always switches to ws.
        if (platform::file_exists("memacs"))
          switch_editor("memacs");
        else
          say(NO_EMACS);
        break;
      case 'v': switch_editor("ws"); break;
      case 'o': {
        say(EDITOR_NAME_PROMPT);
        std::string name;
        int r = edit_line_interruptible(t, name, -1, -1, true);
        // An interrupted, cancelled or blank editor name leaves the editor unchanged.
        if (r != FIELD_DONE || trim_blanks(name).empty()) {
          say("\n\r");
          say(CONTINUE);
        } else {
          switch_editor(trim_blanks(name));
        }
        break;
      }
      case 'p': show_so_far(); break;
      case 'a': attach(text); break;
      case 'r': read_file(rest); break;
      case 'f': add_message(rest, false); break;
      case 'm': add_message(rest, true); break;
      case '!': {
        // With only the two command characters, an interactive shell gets the terminal and the
        // file is closed around it; otherwise the trimmed rest is run as a command.
        if (line.size() < 3) {
          close();
          (void)run_with_terminal(t, platform::interactive_shell(s.opts.shell.expanded));
          if (!reopen()) write_failure_exit(s);
        } else {
          (void)run(text);
        }
        say(CONTINUE);
        break;
      }
      case '<': command_output(text, line.size()); break;
      default:
        // With '~' as the escape character, ~~ adds the line with its first '~' removed, so text
        // that starts with '~' can be typed.
        if (letter == '~' && esc == '~') {
          append(line.substr(1) + "\n");
          say("\n\r");
          break;
        }
        // The unknown letter is shown as typed, before it was folded to lower case.
        say(format_text(UNKNOWN_ESCAPE, esc, line.size() > 1 ? line[1] : ' ', esc));
    }
  }
};

}  // namespace

// An outside editor gets the quoted path in place of the first %s in the setting, or after a blank
// when there is none: "vi" on msg runs "vi msg". Only a status of -1 from run_command shows the
// can't-invoke note and returns 1; any other status, including the editor's own failure code,
// returns 0.
int invoke_editor(Session& s, std::string_view file, bool has_content) {
  Terminal& t = s.term;
  const std::string& editor = s.opts.editor_in_use;
  if (!builtin_editor(editor)) {
    // The notice goes on the bottom line before the terminal is handed over.
    put_line(t, t.lines, 0, INVOKING);
    clear_to_eol(t);
    std::string name = command_line_path(file);
    std::string command = editor;
    std::size_t at = command.find("%s");
    if (at != std::string::npos)
      command.replace(at, 2, name);
    else
      command += " " + name;
    int status = run_command(t, command);
    if (status == -1) {
      put_line(t, t.lines - 1, 0, format_text(CANT_INVOKE, editor.c_str()));
      clear_to_eol(t);
      return 1;
    }
    return 0;
  }
  // Included or recalled text is kept and added to, never refused: with
  // the package's default editor a reply would otherwise be lost.
  (void)has_content;
  return enter_message(s, file);
}

int enter_message(Session& s, std::string_view file) {
  Terminal& t = s.term;
  // The file is opened for appending so that included or recalled text stays. The banner says
  // Enter or Continue depending on the file's size, and existing lines are counted by their
  // newlines.
  Editor e{s, t, std::string(file), nullptr, s.opts.escape};
  if (!e.reopen()) {
    put_message(t, format_text(CANT_APPEND, e.path.c_str(), std::strerror(errno)));
    return 1;
  }
  clear_to_eos(t);
  bool empty = platform::file_size(e.path) <= 0;
  e.say(empty ? "\n\rEnter message." : "\n\rContinue entering message.");
  e.say("  Type VEK commands on lines by themselves.\n\r");
  e.say(format_text("Commands include:  ^D or '.' to end, %cp to list, %c? for help.\n\r", e.esc,
                    e.esc));
  if (!empty) {
    int lines = 0;
    std::string text, err;
    // A failed read leaves the count at 0 rather than stopping the editor.
    if (platform::read_whole_file(platform::host_path(e.path), &text, &err) == 0)
      for (char c : text) lines += c == '\n';
    e.say(format_text(HOLDS_LINES, lines, plural(lines)));
  }
  e.say("\n\r");
  // Counts interrupts in a row; any other input resets it, so only two consecutive interrupts
  // cancel the letter and return 1.
  int interrupts = 0;
  for (;;) {
    std::string line;
    int r = edit_line_interruptible(t, line, -1, -1, true);
    if (r == FIELD_INTERRUPT) {
      if (++interrupts > 1) {
        e.say("\n\r");
        e.say(SECOND_INTERRUPT);
        e.close();
        return 1;
      }
      e.say("\n\r");
      e.say(FIRST_INTERRUPT);
      continue;
    }
    interrupts = 0;
    // End of input, a cancelled line or a lone "." ends the message, and the file is closed so its
    // text is on disk for the caller.
    if (r == FIELD_END_INPUT || r == FIELD_CANCEL || line == ".") {
      e.say(END_OF_MESSAGE);
      e.close();
      return 0;
    }
    // Escape lines are never stored as typed; only ~~ adds text through the command.
    if (!line.empty() && line[0] == e.esc) {
      e.escape(line);
      continue;
    }
    // The file gets \n while the screen gets \n\r.
    e.append(line + "\n");
    e.say("\n\r");
  }
}

}  // namespace vek
