/*
 * Connects forms to the terminal and the composer: check_form and examine_form pass the form
 * routines' errors to the message line, and fill_in_form walks a received form with the user.
 * Filling goes in order: find the form in the current message, open "tmpform.tmp" in the
 * composer's directory, drive fill_form through four terminal callbacks, then send through
 * send_form_reply. send_form_reply clears the outgoing headers and hands off to mailmsg2. Success
 * is read back from s.send.sent, which is cleared just before the send.
 */
#include "screen/forms.h"

#include <cerrno>
#include <cstring>

#include "env/errno.h"
#include "env/strings.h"
#include "folder/store.h"
#include "platform/fs.h"
#include "platform/private_file.h"
#include "platform/system.h"
#include "screen/compose.h"
#include "screen/page_layout.h"
#include "send/form.h"
#include "term/prompts.h"

namespace vek {
namespace {

// many_lines prints this one character at a time, so each '\n' becomes a CR and LF.
constexpr std::string_view MANY_LINES =
    "(Enter as many lines as needed, ending with a '.' by itself on a line)\n";

void notice(Session& s, std::string_view text) {
  put_message(s.term, text);
}

// Text of the form as the user sees it: the pager's visible form, so a
// received form cannot drive the terminal.
std::string visible(Session& s, std::string_view text) {
  // visible_text also measures the width, which is not needed here.
  int width = 0;
  return visible_text(text, s.term.utf8, &width);
}

void new_line(Terminal& t) {
  write_cr(t);
  write_lf(t);
}

}  // namespace

int check_form(Session& s, const std::string& file) {
  std::string err;
  // The scratch name carries the process number, e.g. "frm1234" for process 1234; when the
  // directory cannot be made, n is -1 and err says why.
  std::string scratch = compose_file(s, "frm" + std::to_string(platform::process_number()), &err);
  int n = scratch.empty() ? -1 : format_form(file, scratch, &err);
  if (n < 0) notice(s, err);
  return n;
}

int examine_form(Session& s, const std::string& file) {
  std::string err;
  int n = count_form_fields(file, &err);
  if (n < 0) notice(s, err);
  return n;
}

bool fill_in_form(Session& s, std::string_view recipient, std::string_view subject) {
  FolderState& f = s.folder;
  // No current message, a number past the header table, or an unreadable folder ends the fill with
  // false and no notice.
  if (f.current < 1 || f.current > max_headers(f) || !folder_readable(f)) return false;
  const MessageHeader& h = *f.headers[f.current - 1];
  std::vector<std::string> form;
  switch (find_form(f, h, &form)) {
    case FormStart::found: break;
    case FormStart::seek_failed:
      notice(s, format_text("VEK [seek] couldn't read %d bytes into file (%s).",
                            static_cast<int>(display_position(f, h)), f.folder_path.c_str()));
      return false;
    case FormStart::no_form: notice(s, "No form in this message!?"); return false;
    case FormStart::badly_built: notice(s, "Badly constructed form.  Can't reply!"); return false;
  }
  std::string err;
  std::string path = compose_file(s, FILLED_FORM_FILE, &err);
  // An empty path means the composer's directory could not be made; out stays null and
  // compose_file's error is shown.
  std::FILE* out =
      path.empty() ? nullptr : platform::open_private_file(platform::host_path(path), &err);
  if (!out) {
    notice(s, format_text("Can't open \"%s\" as output file! (%s).", path.c_str(), err.c_str()));
    return false;
  }
  Terminal& t = s.term;
  clear_screen(t);
  FormDialogue d;
  d.show = [&](std::string_view line) {
    write_text(t, visible(s, line));
    new_line(t);
  };
  d.ask = [&](const FormField& field, std::string* answer) {
    write_text(t, visible(s, field.prompt) + ": ");
    // The underscore field is kept one short of the screen width, so a 90-wide field on 80 columns
    // gets 79; the cursor then goes back to the field's start.
    int width = std::min(field.width, t.columns - 1);
    write_text(t, std::string(static_cast<std::size_t>(width), '_'));
    cursor_left(t, width);
    flush(t);
    int r = edit_line(t, *answer, -1, -1, true, false);
    new_line(t);
    // Ending input stops the dialogue; any other end of editing keeps filling.
    return r != FIELD_END_INPUT;
  };
  d.many_lines = [&] {
    for (char c : MANY_LINES)
      if (c == '\n')
        new_line(t);
      else
        write_char(t, c);
  };
  d.read_line = [&](std::string* line) {
    line->clear();
    int r = edit_line(t, *line, -1, -1, true, false);
    new_line(t);
    return r != FIELD_END_INPUT;
  };
  int r = fill_form(form, out, d, &err);
  // The file is closed in every case, and either a failed close or a failed fill abandons the
  // send.
  if (std::fclose(out) != 0 || r != 0) {
    notice(s, format_text("Can't open \"%s\" as output file! (%s).", path.c_str(), err.c_str()));
    return false;
  }
  // Cleared so that only this send can set it.
  s.send.sent = false;
  (void)send_form_reply(s, recipient, subject);
  return s.send.sent;
}

int send_form_reply(Session& s, std::string_view address, std::string_view subject) {
  SendState& st = s.send;
  // The previous send's headers, extended and privacy flags and user headers are cleared so none
  // carry into the reply; only the subject and both forms of the recipient are set.
  st.headers = OutgoingHeaders{};
  st.extended = false;
  st.privacy = false;
  st.have_user_headers = false;
  st.user_headers.clear();
  st.headers.subject = std::string(subject);
  st.headers.to_typed = std::string(address);
  st.headers.to = std::string(address);
  return mailmsg2(s, 3, false, 0);
}

}  // namespace vek
