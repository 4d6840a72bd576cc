// Save, copy and change folder.  The writing is the core's
// (folder/leave.h `append_messages`): all of the messages or none reach the
// target, under its locks, forced to disk.
#include "screen/save_copy.h"

#include <cstdio>
#include <vector>

#include "env/dirlist.h"
#include "env/paths.h"
#include "env/strings.h"
#include "folder/leave.h"
#include "folder/newmbox.h"
#include "folder/store.h"
#include "platform/fs.h"
#include "screen/command_loop.h"
#include "screen/index_screen.h"
#include "screen/leave.h"
#include "screen/open_folder.h"
#include "screen/positions.h"
#include "term/colours.h"
#include "term/prompts.h"

namespace vek {
namespace {

// Filled with "save" or "copy" by save_command when the folder has no messages.
constexpr const char* NO_MAIL_TO = "No mail to %s!";
constexpr const char* TO_FOLDER = "%s to folder";
constexpr std::string_view LIST_HINT = "(Use '?' to list your folders)";
constexpr int LIST_HINT_FROM_RIGHT = 40;  // the hint starts this far from the right edge
// Each of these views covers a whole string literal, so .data() hands format_text a terminated
// format.
constexpr std::string_view SAVE_PROMPT = "%s message%s to: ";
constexpr std::string_view SAME_FOLDER = "Can't %s to same folder!";
constexpr std::string_view CANNOT = "Cannot %s message to folder %s!";
constexpr std::string_view COULDNT_APPEND = "Couldn't append to folder %s!";
constexpr std::string_view APPENDED = "Message %d appended to folder %s.";
constexpr std::string_view WRITTEN = "Message %d %s to folder %s.";
constexpr std::string_view ALL_WRITTEN = "Message%s %s.";
constexpr std::string_view CHANGE_PROMPT = "Change to which folder: ";
constexpr std::string_view ALREADY_READING = "Already reading that folder!";
constexpr std::string_view CANT_OPEN = "Can't open folder '%s' for reading!";
// Drawn on the first row only when the listing leaves room for it.
constexpr std::string_view LIST_TITLE =
    "                    Contents of your folder directory\n\n\n";
// change_folder clears from this column of the third row from the bottom to the end of the screen.
constexpr int CHANGE_CLEAR_COLUMN = 30;
constexpr std::size_t FROM_HEADER_SCAN = 64;  // header lines looked at for the return address

// Lines end in "\n\r" because show_folder_list writes the help raw; count_lines counts its '\n's
// when deciding whether the title fits.
std::string save_help(const Session& s, bool save) {
  const std::string word = save ? "save" : "copy";
  return "\n\r\n\rEnter: <nothing> to not " + word + " your messages\n\r       '>' to " + word +
         " your messages to your \"received\" folder (" + display_name(s.names, s.names.received) +
         ")\n\r       '<' to " + word + " your messages to your \"sent\" folder (" +
         display_name(s.names, s.names.sent) +
         ")\n\r       a filename to output as a plain text file\n\r       =foldername (to save to "
         "a folder).\n\r";
}

std::string change_help(const Session& s) {
  return "\n\r\n\rEnter: <nothing> to not change to a new folder,\n\r       '!' to change to your "
         "incoming mailbox (" +
         s.names.incoming + ")\n\r       '>' to change to your \"received\" folder (" +
         display_name(s.names, s.names.received) +
         ")\n\r       '<' to change to your \"sent\" folder (" +
         display_name(s.names, s.names.sent) +
         ")\n\r       or =foldername (folder in your folder directory " + s.names.folder_dir +
         ").\n\r";
}

// Counts '\n' only, so a last line without one is not counted.
int count_lines(std::string_view text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

}  // namespace

// Returns the 0-based positions of all tagged messages. With none tagged, the current message is
// tagged and returned alone, and *tagged_current says so. With no tags and no valid current
// number, the list is empty. A tag added here is cleared by save_copy on success and undone by its
// abandon otherwise.
std::vector<int> command_messages(Session& s, bool* tagged_current) {
  FolderState& f = s.folder;
  std::vector<int> out;
  for (std::int32_t i = 0; i < f.message_count; ++i)
    if (f.headers[i]->status & TAGGED) out.push_back(i);
  *tagged_current = false;
  if (out.empty() && f.current >= 1 && f.current <= f.message_count) {
    f.headers[f.current - 1]->status |= TAGGED;
    *tagged_current = true;
    out.push_back(f.current - 1);
  }
  return out;
}

// Builds the =name suggestion from the From: address, or failing that the sender word of a leading
// "From " line. The result is cut to the part before '@' and after the last '!' or ':', so "From:
// Some One <gw!user@host>" gives "user". Empty when the folder cannot be read or position is out
// of range.
std::string save_by_name(const Session& s, int position) {
  const FolderState& f = s.folder;
  if (!folder_readable(f) || position < 0 || position >= f.message_count) return "";
  std::string envelope, from;
  int seen = 0;
  std::string err;
  (void)each_message_line_until(
      f, *f.headers[position],
      [&](std::string_view line) {
        // Looks at no more than FROM_HEADER_SCAN lines, and stops at the line after the first
        // From: is found.
        if (++seen > static_cast<int>(FROM_HEADER_SCAN) || !from.empty()) return false;
        if (seen == 1 && line.starts_with("From ")) {
          std::vector<std::string_view> w = blank_words(line, 3);
          // The second blank-separated word of the "From " line is taken as the sender.
          if (w.size() > 1) envelope = std::string(w[1]);
        } else if (line.starts_with("From:")) {
          std::string_view v = line.substr(5);
          std::size_t lt = v.find('<'), gt = v.find('>');
          // An address in angle brackets wins; otherwise text from a '(' onward is dropped and
          // blanks trimmed.
          if (lt != std::string_view::npos && gt != std::string_view::npos && gt > lt)
            v = v.substr(lt + 1, gt - lt - 1);
          else
            v = trim_blanks(v.substr(0, v.find('(')));
          from = std::string(v);
        }
        return true;
      },
      &err);
  std::string addr = from.empty() ? envelope : from;
  std::size_t at = addr.find('@');
  if (at != std::string::npos) addr.resize(at);
  std::size_t bang = addr.find_last_of("!:");
  if (bang != std::string::npos) addr.erase(0, bang + 1);
  return addr;
}

// The listing goes through a temporary file; if none can be made, the list is empty. Each '\n'
// gets a '\r' before it for the raw writes.
void show_folder_list(Session& s, int blank_lines, std::string_view help, bool folders_only) {
  Terminal& t = s.term;
  std::string listing;
  if (std::FILE* tmp = std::tmpfile()) {
    (void)list_folder_dir(s.names.folder_dir, folders_only, tmp);
    std::rewind(tmp);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0) listing.append(buf, n);
    std::fclose(tmp);
  }
  std::string shown;
  for (char c : listing) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  raw(t, false);
  clear_screen(t);
  // Writing from the bottom row scrolls the help, the listing and the blank lines up the screen.
  move_cursor(t, t.lines, 0);
  if (!help.empty()) {
    menu_colour(t);
    write_raw(t, help);
    normal_colour(t);
  }
  write_raw(t, shown);
  int used = blank_lines + count_lines(listing) + count_lines(help);
  for (int i = 0; i < blank_lines; ++i) write_raw(t, "\r\n");
  // The title goes on row 1 only when it cannot overwrite the list. On 24 lines, 4 blank lines, 7
  // of help and 10 of listing make 21, under 22, so the title is drawn; one more listing line and
  // it is not.
  if (used < t.lines - 2) {
    move_cursor(t, 1, 0);
    title_colour(t);
    write_raw(t, LIST_TITLE);
    normal_colour(t);
  }
  flush(t);
  raw(t, true);
}

// Returns true only when the messages reached the target. noted keeps the current message's status
// from before command_messages may tag it, and abandon restores it on each failed exit after that
// point. messages is never empty here, since a valid current number is added when nothing is
// tagged.
bool save_copy(Session& s, bool save, bool from_pager, bool* help_shown) {
  FolderState& f = s.folder;
  Terminal& t = s.term;
  *help_shown = false;
  if (f.current < 1 || f.current > f.message_count) return false;
  const std::uint16_t noted = f.headers[f.current - 1]->status;
  bool tagged_current = false;
  std::vector<int> messages = command_messages(s, &tagged_current);
  const int n = static_cast<int>(messages.size());
  const char* verb = save ? "save" : "copy";
  const std::string prompt =
      format_text(SAVE_PROMPT.data(), save ? "Save" : "Copy", n > 1 ? "s" : "");
  std::string answer;
  // With savename set, the prompt starts filled with "=" and the sender's name, such as "=user".
  if (s.opts.savename) {
    std::string name = save_by_name(s, messages.front());
    if (!name.empty()) answer = "=" + name;
  }
  const std::string first_answer = answer;
  auto abandon = [&] {
    f.headers[f.current - 1]->status = noted;
    return false;
  };
  auto show_help = [&] {
    show_folder_list(s, 4, save_help(s, save), false);
    *help_shown = true;
  };
  if (s.opts.userlevel == 0) show_help();
  (void)from_pager;  // both screens ask on the same row
  const int row = t.lines - 2;
  for (;;) {
    put_line(t, row, 0, prompt);
    clear_to_eol(t);  // the message line below says why the last answer failed
    int r = edit_line(t, answer, row, static_cast<int>(prompt.size()), false, false);
    std::string typed = trim_blanks(answer);
    // edit_line edits answer in place; it is reset to the suggestion so that each new try starts
    // from it again.
    answer = first_answer;
    // A cancelled or empty answer abandons the command, and nothing is written.
    if (r != FIELD_DONE || typed.empty()) return abandon();
    if (typed == "?") {
      show_help();
      continue;
    }
    FolderName target;
    std::string why;
    // A name that cannot be expanded shows the reason and asks again, as does a target equal to
    // the open folder.
    if (!expand_folder_name(s.names, typed, true, &target, &why)) {
      put_message(t, why);
      continue;
    }
    if (target.path == f.folder_path) {
      put_message(t, format_text(SAME_FOLDER.data(), verb));
      continue;
    }
    // The separator is passed only when the target's format has one; otherwise it is empty.
    AppendSetup setup;
    setup.folder = target.folder_format;
    setup.separator = target.has_separator ? target.separator : "";
    setup.now = s.now();
    setup.lock_wait_ms = f.lock_wait_ms;
    bool appended = false;
    int w = append_messages(f, messages, target.path, setup, &appended, &why);
    const std::string shown = display_name(s.names, target.path);
    // A positive result means this target could not take the messages, so the prompt comes back
    // for another name.
    if (w > 0) {
      put_message(t, format_text(CANNOT.data(), verb, shown.c_str()));
      continue;
    }
    // A negative result ends the command, with the reason added to the notice.
    if (w < 0) {
      put_message(t, format_text(COULDNT_APPEND.data(), shown.c_str()) + " (" + why + ")");
      return abandon();
    }
    // On success a save marks each message DELETED, and every tag is cleared. The first message
    // reads "saved" or "copied" unless appended is set, and the rest read "appended". Several
    // messages end with "Messages saved." or "Messages copied.".
    for (int k = 0; k < n; ++k) {
      MessageHeader& h = *f.headers[static_cast<std::size_t>(messages[k])];
      if (save) h.status |= DELETED;
      h.status &= static_cast<std::uint16_t>(~TAGGED);
      if (appended || k > 0)
        put_message(t, format_text(APPENDED.data(), messages[k] + 1, shown.c_str()));
      else
        put_message(t, format_text(WRITTEN.data(), messages[k] + 1, save ? "saved" : "copied",
                                   shown.c_str()));
    }
    if (n > 1) put_message(t, format_text(ALL_WRITTEN.data(), "s", save ? "saved" : "copied"));
    f.last_header_page = -1;  // the status letters changed: the list is drawn again
    (void)tagged_current;
    return true;
  }
}

// Returns true when the folder list was drawn over the screen, not whether anything was saved.
bool save_command(Session& s, bool save) {
  FolderState& f = s.folder;
  if (f.message_count == 0) {
    put_message(s.term, format_text(NO_MAIL_TO, save ? "save" : "copy"));
    return false;
  }
  show_command_name(s, format_text(TO_FOLDER, save ? "Save" : "Copy"));
  put_line(s.term, s.term.lines - 3, s.term.columns - LIST_HINT_FROM_RIGHT, LIST_HINT);
  bool help_shown = false;
  bool saved = save_copy(s, save, false, &help_shown);
  // With resolve on, a successful save moves to the message positions::next_message picks after
  // the current one and recomputes the page. When there is none, the current number stays.
  if (saved && save && s.opts.resolve) {
    std::int32_t next = positions::next_message(f, f.current - 1, true);
    if (next >= 0) {
      f.current = next + 1;
      compute_page(s, f.current);
    }
  }
  return help_shown;
}

// Returns true when the screen needs redrawing: after the list was shown, or once leaving the
// folder was tried. Only folder names are listed here, unlike for save.
bool change_folder(Session& s) {
  FolderState& f = s.folder;
  Terminal& t = s.term;
  bool redraw = false;
  move_cursor(t, t.lines - 3, CHANGE_CLEAR_COLUMN);
  clear_to_eos(t);
  auto show_help = [&] {
    show_folder_list(s, 0, change_help(s), true);
    redraw = true;
  };
  if (s.opts.userlevel == 0) show_help();
  for (;;) {
    put_line(t, t.lines - 2, 0, CHANGE_PROMPT);
    clear_to_eol(t);
    std::string answer;
    int r = edit_line(t, answer, t.lines - 2, static_cast<int>(CHANGE_PROMPT.size()), true, false);
    std::string typed = trim_blanks(answer);
    if (r != FIELD_DONE || typed.empty()) return redraw;
    if (typed == "?") {
      show_help();
      continue;
    }
    FolderName target;
    std::string why;
    if (!expand_folder_name(s.names, typed, true, &target, &why)) {
      put_message(t, why);
      continue;
    }
    if (target.path == f.folder_path) {
      put_message(t, ALREADY_READING);
      continue;
    }
    // An incoming spool that does not exist yet may still be chosen; any other target must name a
    // folder that opens for reading.
    bool missing_incoming =
        folder_kind(s.names, target.path) == SPOOL_FOLDER && !platform::file_exists(target.path);
    if (!missing_incoming && (!names_a_folder(target.path) || can_open(target.path, "r") != 0)) {
      put_message(t, format_text(CANT_OPEN.data(), display_path(target.path).c_str()));
      continue;
    }
    bool failed = false;
    // When leave_folder returns -1 or sets failed, the old folder stays open and no new one is
    // read.
    int left = leave_folder(s, false, false, true, &failed);
    if (left == -1 || failed) return true;
    (void)newmbox(s, target.path, false);
    return true;
  }
}

}  // namespace vek
