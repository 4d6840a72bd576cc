// The hand-off file is written from the message's own lines as the folder
// reader counted them, so it holds exactly that message: a long line cannot
// pull the next message in, and only the separator is left out.  Every
// value from the message that reaches a command line does so as a quoted
// file name of our own making; the message itself goes in the file.
#include "screen/handoff.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "env/errno.h"
#include "env/paths.h"
#include "env/strings.h"
#include "folder/content_type.h"
#include "folder/mbox.h"
#include "folder/store.h"
#include "mime/textview.h"
#include "mime/viewer.h"
#include "platform/fdfile.h"
#include "platform/fs.h"
#include "platform/private_file.h"
#include "platform/system.h"
#include "screen/page_layout.h"
#include "term/colours.h"
#include "term/prompts.h"
#include "term/runner.h"

namespace vek {
namespace {

constexpr std::string_view QUESTION_HEAD = "This message contains a Multi-Media Document of type";
constexpr std::string_view QUESTION = "Do you want to display it as Multi-Media? y/n (n)";
constexpr std::string_view YES_TEXT = "Yes";
constexpr std::string_view HANDOFF_NAME = "partshow.tmp";
constexpr std::string_view INFO_FILE = "partinfo.$$$";
constexpr std::string_view PRESS_A_KEY = "\nPress a key to return to VEK: ";
constexpr std::string_view INPUT_TITLE = "Extended Message Input";
constexpr std::string_view HANDOFF_FAILED = "Cannot hand the message over: %s";
constexpr std::string_view PARTREAD_FAILED = "partread failed (exit status %d)";
constexpr std::string_view NO_INFO = "partread left no information file";
constexpr std::string_view BAD_INFO = "partread's information file is not usable";
constexpr std::string_view VIEW_PROMPT = "View part: ";
constexpr std::string_view WRITE_PROMPT = "Write part: ";
constexpr std::string_view WRITE_TO_PROMPT = "Write part %d to: ";
constexpr std::string_view REPLACE_QUESTION = "%s exists. Replace it? (y/n) ";
constexpr std::string_view NO_PARTS = "This message has no parts.";
constexpr std::string_view NO_SUCH_PART = "There is no part %s (1 to %d).";
constexpr std::string_view NO_VIEWER = "No mailcap entry shows %s here: write it with 'w'.";
constexpr std::string_view VIEWER_FAILED = "The viewer failed: %s";
constexpr std::string_view WRITTEN = "Part %d written to %s (%s).";
constexpr std::string_view NOT_WRITTEN = "Part %d not written: %s";
constexpr std::string_view PACKAGE_MAILCAP = "$E\\mailcap";
constexpr std::size_t INFO_LINE_MAX = 254;
constexpr std::size_t HEADER_BUFFER = 1 << 16;
constexpr std::size_t HANDOFF_BUFFER = 1 << 20;

struct Program {
  const char* name;   // in the bin directory
  const char* title;  // centred on row 1 while it runs
};

const Program* program_for(int kind) {
  static const Program PARTSHOW{"partshow", "Multi-Media Message Display"};
  static const Program PGPSHOW{"pgpshow", "Pretty Good Privacy Mail"};
  static const Program PEMSHOW{"pemshow", "Privacy Enhanced Mail"};
  switch (kind) {
    case DISPLAY_MIME: return &PARTSHOW;
    case DISPLAY_PGP: return &PGPSHOW;
    case DISPLAY_PEM: return &PEMSHOW;
  }
  return nullptr;
}

// The first Content-Type line of the message's header block that needs an
// outside display: its value (lower case, from the type on), or false.
bool outside_content_type(Session& s, const MessageHeader& h, std::string* text) {
  if (!folder_readable(s.folder)) return false;
  std::unique_ptr<MessageReader> reader = message_reader(s.folder, HEADER_BUFFER);
  reader->start(h);
  std::string_view line;
  bool first = true;
  while (reader->next_line(&line) == MessageReader::GOT) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (first) {  // the separator line, when the store has one
      first = false;
      if (is_from_line(line) || is_control_a_line(line)) continue;
    }
    if (line.empty()) break;
    constexpr std::string_view FIELD = "content-type:";
    if (line.size() < FIELD.size() || lower_copy(line.substr(0, FIELD.size())) != FIELD) continue;
    std::string value = lower_copy(line.substr(FIELD.size()));
    std::size_t start = value.find_first_not_of(" \t");
    value = start == std::string::npos ? std::string() : value.substr(start);
    std::string type = value.substr(0, value.find(';'));
    if (needs_partshow(type)) {
      *text = value;
      return true;
    }
  }
  return false;
}

// The rest of an ANSI key sequence after ESC '[' or ESC 'O'.
void skip_key_sequence(Terminal& t) {
  for (;;) {
    int c = read_char(t);
    if (c == KEY_END_OF_INPUT || (c >= 0x40 && c <= 0x7e)) return;
  }
}

bool ask_multimedia(Session& s, const std::string& type_text) {
  Terminal& t = s.term;
  menu_colour(t);
  move_cursor(t, t.lines - 7, 0);
  clear_to_eos(t);
  put_line(t, t.lines - 7, 0, QUESTION_HEAD);
  put_line(t, t.lines - 6, 0, fit_columns(type_text, t.columns - 1, t.utf8));
  normal_colour(t);
  put_line(t, t.lines - 3, 0, QUESTION);
  for (;;) {
    int c = read_char(t);
    switch (c) {
      case 'y':
      case 'Y': return true;
      case 'n':
      case 'N':
      case 'q':
      case 'Q':
      case '\r':
      case '\n':
      case ' ':
      case KEY_END_OF_INPUT: return false;
      case ESCAPE_KEY: {
        // An extended key (cursor and function keys) answers yes; a lone
        // ESC is ignored like any other key.
        int d = read_char(t);
        if (d == '[' || d == 'O') {
          skip_key_sequence(t);
          write_text(t, YES_TEXT);
          return true;
        }
        if (d == KEY_END_OF_INPUT) return false;
        if (d == 'y' || d == 'Y') return true;
        if (d == 'n' || d == 'N' || d == 'q' || d == 'Q' || d == '\r' || d == '\n' || d == ' ')
          return false;
        break;
      }
      default: break;
    }
  }
}

// A row centred by its columns; a text wider than the screen starts at
// column 0.
void centre_visible(Terminal& t, int row, std::string_view text) {
  int width = 0;
  std::string shown = visible_text(text, t.utf8, &width);
  move_cursor(t, row, width > t.columns ? 0 : (t.columns - width) / 2);
  write_text(t, shown);
}

void heading(Terminal& t, std::string_view title, std::string_view name) {
  clear_screen(t);
  title_colour(t);
  centre_visible(t, 1, title);
  centre_visible(t, 2, display_path(name));
  normal_colour(t);
  // The program's own prompt ("File to send: ") starts a line of its own.
  move_cursor(t, 4, 0);
}

std::string program_path(const Session& s, const char* name) {
  return command_line_path(s.names.bin_dir + "\\" + name);
}

// One line of the information file: without its line end, of a usable
// length and free of control characters.
bool info_line(std::string_view* rest, std::string* out) {
  std::size_t nl = rest->find('\n');
  std::string_view line = rest->substr(0, nl);
  *rest = nl == std::string_view::npos ? std::string_view() : rest->substr(nl + 1);
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line.size() > INFO_LINE_MAX) return false;
  for (char c : line) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return false;
  }
  out->assign(line);
  return true;
}

}  // namespace

char kind_mark(const MessageHeader& h) {
  switch (h.content) {
    case CONTENT_MIME: return 'M';
    case CONTENT_PGP: return 'P';
    case CONTENT_PRIVACY: return 'S';
  }
  return ' ';
}

int display_kind(Session& s, const MessageHeader& h) {
  int kind = DISPLAY_PLAIN;
  std::string ignored;
  if (!platform::get_env("NOPARTSHOW", &ignored)) {
    std::string type_text, err;
    bool outside = outside_content_type(s, h, &type_text);
    if (h.content == CONTENT_MIME || outside) {
      // Mail whose main body is text is shown decoded at once; the question
      // is for what the terminal cannot show.
      PartShow show;
      bool text =
          !s.opts.askmime && load_message(s, h, &show, &err) == 0 && main_body_is_text(show);
      if (!text && ask_multimedia(s, type_text)) kind = DISPLAY_MIME;
    }
  }
  if (h.content == CONTENT_PGP) kind = DISPLAY_PGP;
  if (h.content == CONTENT_PRIVACY) kind = DISPLAY_PEM;
  return kind;
}

namespace {

// The message's lines without its separator, each ending in a single LF.
// 0, or an errno value.
int handoff_text(Session& s, const MessageHeader& h, std::string* out) {
  if (!folder_readable(s.folder)) return EBADF;
  std::unique_ptr<MessageReader> reader = message_reader(s.folder, HANDOFF_BUFFER);
  reader->start(h);
  std::string_view line;
  MessageReader::Result got;
  bool first = true, control_a = false;
  std::size_t held = std::string::npos;  // where the last line starts: a control-A pair's
                                         // closing line is taken off at the end
  while ((got = reader->next_line(&line)) == MessageReader::GOT) {
    if (first) {
      first = false;
      control_a = line.starts_with("\x01\x01");
      if (control_a || line.starts_with("From ")) continue;
    }
    // The line end becomes a single LF: the LF goes, and up to two CRs.
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    for (int i = 0; i < 2 && !line.empty() && line.back() == '\r'; ++i) line.remove_suffix(1);
    held = out->size();
    out->append(line);
    *out += '\n';
  }
  // A control-A message ends with the second line of its pair.
  if (control_a && held != std::string::npos &&
      std::string_view(*out).substr(held).starts_with("\x01\x01"))
    out->resize(held);
  return got == MessageReader::READ_FAILED ? reader->error() : 0;
}

}  // namespace

int write_handoff_file(Session& s, const MessageHeader& h, const std::string& host_path,
                       std::string* err) {
  if (!folder_readable(s.folder)) {
    *err = "the folder is not open";
    return -1;
  }
  std::string text;
  int e = handoff_text(s, h, &text);
  if (e != 0) {
    *err = error_text(e);
    return -1;
  }
  std::FILE* out = platform::open_private_file(host_path, err);
  if (!out) return -1;
  std::fwrite(text.data(), 1, text.size(), out);
  if (std::ferror(out) || std::fflush(out) != 0) e = errno ? errno : EIO;
  if (std::fclose(out) != 0 && e == 0) e = errno;
  if (e != 0) {
    *err = error_text(e);
    (void)platform::remove_file(host_path);
    return -1;
  }
  return 0;
}

int load_message(Session& s, const MessageHeader& h, PartShow* show, std::string* err) {
  show->text.clear();
  int e = handoff_text(s, h, &show->text);
  if (e != 0) {
    *err = error_text(e);
    return -1;
  }
  parse_message(show);
  return 0;
}

MailcapList terminal_mailcap(const Session& s) {
  MailcapList list;
  std::vector<std::string> notes;
  load_terminal_mailcaps(
      &list, platform::host_path(expand_config_path(s.names, std::string(PACKAGE_MAILCAP))),
      &notes);
  return list;
}

int show_enhanced(Session& s, int kind) {
  const Program* program = program_for(kind);
  FolderState& f = s.folder;
  if (!program || f.current < 1 || f.current > f.message_count) return ' ';
  Terminal& t = s.term;
  std::string err;
  std::string file = s.names.private_dir.empty() ? std::string()
                                                 : platform::host_path(s.names.private_dir) + "/" +
                                                       std::string(HANDOFF_NAME);
  if (file.empty()) err = "no private directory";
  if (file.empty() || write_handoff_file(s, *f.headers[f.current - 1], file, &err) != 0) {
    put_status_line(t, format_text(HANDOFF_FAILED.data(), err.c_str()));
    return 0;
  }
  heading(t, program->title, file);
  std::string command = program_path(s, program->name) + " -d " + platform::shell_quote(file);
  platform::remove_on_signal(file);
  (void)run_command(t, command, false);  // the programs report for themselves
  // The message's text has been shown: no copy of it stays behind.
  platform::forget_on_signal(file);
  (void)platform::remove_file(file);
  flush(t);
  std::fputs(PRESS_A_KEY.data(), stderr);
  std::fflush(stderr);
  (void)read_char(t);
  clear_screen(t);  // the pager's prompt comes back on a clean screen
  return 0;
}

namespace {

// The part number typed at `prompt` on the command area's row; 0 when the
// user gave none (*message says why when it was not a part).
int ask_part(Session& s, std::string_view prompt, int count, std::string* message) {
  Terminal& t = s.term;
  const int row = t.lines - 2;
  put_line(t, row, 0, prompt);
  clear_to_eol(t);
  std::string answer;
  if (edit_line(t, answer, row, static_cast<int>(prompt.size()), true, false) != FIELD_DONE)
    return 0;
  answer = trim_blanks(answer);
  if (answer.empty()) return 0;
  char* end = nullptr;
  long n = std::strtol(answer.c_str(), &end, 10);
  if (*end || n < 1 || n > count) {
    *message = format_text(NO_SUCH_PART.data(), answer.c_str(), count);
    return 0;
  }
  return static_cast<int>(n);
}

// A path typed by the user: "~/" is the home directory, a relative path is
// taken from the current directory.
std::string typed_path(const Session& s, const std::string& typed) {
  if (typed == "~" || typed.starts_with("~/"))
    return platform::host_path(s.names.home) + typed.substr(1);
  return typed;
}

void write_part(Session& s, const PartShow& show, const PartNode& part, int number,
                std::string* message) {
  Terminal& t = s.term;
  const int row = t.lines - 2;
  std::string prompt = format_text(WRITE_TO_PROMPT.data(), number);
  std::string name =
      safe_save_name(part_file_name(part, display_charset(t)), format_text("part%d", number));
  put_line(t, row, 0, prompt);
  clear_to_eol(t);
  std::string answer = name;
  if (edit_line(t, answer, row, static_cast<int>(prompt.size()), false, false) != FIELD_DONE)
    return;
  answer = trim_blanks(answer);
  if (answer.empty()) return;
  std::string path = typed_path(s, answer);
  std::string err;
  SaveResult r = save_part(show, part, path, false, &err);
  if (r == SaveResult::exists) {
    int a = ask_yes_no(t, format_text(REPLACE_QUESTION.data(), answer.c_str()), 'n');
    if (a != 'y') return;
    r = save_part(show, part, path, true, &err);
  }
  if (r != SaveResult::saved) {
    *message = format_text(NOT_WRITTEN.data(), number, err.c_str());
    return;
  }
  std::string d;
  decode_part(show, part, &d);
  *message = format_text(WRITTEN.data(), number, answer.c_str(), size_text(d.size()).c_str());
}

// Runs the part's viewer with the terminal in its normal mode; its output
// stays on the screen until a key.
bool view_part(Session& s, const PartShow& show, const PartNode& part, std::string* message) {
  Terminal& t = s.term;
  MailcapList mailcap = terminal_mailcap(s);
  CommandValues v;
  v.content_type = part.content_type;
  v.params = &part.params;
  const MailcapEntry* e = find_usable_entry(mailcap, part.content_type, v, false);
  if (!e) {
    *message = format_text(NO_VIEWER.data(), safe_command_value(part.content_type).c_str());
    return false;
  }
  PartFiles files;
  std::vector<std::string> notes;
  std::string err;
  clear_screen(t);
  bool was_raw = is_raw(t);
  if (was_raw) raw(t, false);
  flush(t);
  int status = open_part_files(&files, &err) == 0
                   ? run_mailcap_entry(*e, show, part, &files, ViewerRun{}, &notes, &err)
                   : -1;
  close_part_files(&files);
  if (was_raw) raw(t, true);
  if (status < 0) *message = format_text(VIEWER_FAILED.data(), err.c_str());
  std::fputs(PRESS_A_KEY.data(), stderr);
  std::fflush(stderr);
  (void)read_char(t);
  return true;
}

}  // namespace

bool part_command(Session& s, bool view, std::string* message) {
  FolderState& f = s.folder;
  if (f.current < 1 || f.current > f.message_count) return false;
  PartShow show;
  std::string err;
  if (load_message(s, *f.headers[f.current - 1], &show, &err) != 0) {
    *message = format_text(HANDOFF_FAILED.data(), err.c_str());
    return false;
  }
  std::vector<int> leaves = leaf_parts(show);
  if (leaves.empty()) {
    *message = std::string(NO_PARTS);
    return false;
  }
  int n = ask_part(s, view ? VIEW_PROMPT : WRITE_PROMPT, static_cast<int>(leaves.size()), message);
  if (n == 0) return false;
  const PartNode& part =
      show.parts[static_cast<std::size_t>(leaves[static_cast<std::size_t>(n - 1)])];
  if (view) return view_part(s, show, part, message);
  write_part(s, show, part, n, message);
  return false;
}

int extended_input(Session& s, const std::string& file, std::string* content_type,
                   std::string* encoding, std::string* err) {
  Terminal& t = s.term;
  // An answer left from an earlier run must not pass for this one's.
  (void)platform::remove_file(INFO_FILE);
  heading(t, INPUT_TITLE, file);
  std::string command = program_path(s, "partread") + " " + command_line_path(file);
  int status = run_command(t, command, false);
  std::string info;
  std::string read_err;
  bool have_info = platform::file_exists(INFO_FILE) &&
                   platform::read_whole_file(std::string(INFO_FILE), &info, &read_err) == 0;
  (void)platform::remove_file(INFO_FILE);
  if (status != 0) {
    *err = format_text(PARTREAD_FAILED.data(), status);
    return -1;
  }
  if (!have_info) {
    *err = std::string(NO_INFO);
    return -1;
  }
  std::string_view rest = info;
  std::string type, enc;
  if (!info_line(&rest, &type) || !info_line(&rest, &enc)) {
    *err = std::string(BAD_INFO);
    return -1;
  }
  *content_type = type;
  *encoding = enc;
  return 0;
}

}  // namespace vek
