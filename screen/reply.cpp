// Reply, group reply, forward and bounce.  The addresses come from the
// message's own header lines; they are handed to the composer as typed
// text, which quotes every value it puts in a command line, so a hostile
// From or Reply-To can neither reach a shell nor choose a file name.
#include "screen/reply.h"

#include "alias/expand.h"
#include "env/strings.h"
#include "mime/header_words.h"
#include "mime/message.h"
#include "platform/charset.h"
#include "platform/fs.h"
#include "platform/private_file.h"
#include "platform/system.h"
#include "screen/compose.h"
#include "screen/forms.h"
#include "screen/header_text.h"
#include "send/outgoing.h"
#include "send/reply.h"
#include "send/returnadd.h"
#include "term/prompts.h"
#include "term/terminal.h"

namespace vek {
namespace {

constexpr const char* NOT_VALID = "%d not a valid message number!";
constexpr std::string_view NO_MAIL = "No mail to reply to!";
constexpr std::string_view NO_MAIL_FORWARD = "No mail to forward!";
constexpr std::string_view NO_MAIL_BOUNCE = "No mail to bounce!";
constexpr std::string_view NO_GROUP_FORM = "Can't group reply to a Form!!";
constexpr std::string_view NO_EDITING = "<No editing allowed.>";
constexpr std::string_view EDIT_QUESTION = "Edit outgoing message? (y/n) ";
constexpr std::string_view FORWARDED = "Forwarded message:";
constexpr std::string_view FORM_SUBJECT = "Filled in Form";
// The trailing "y\b" prints the default answer and steps back onto it, so the cursor rests on the
// y; bounce_message counts any key but n, N, Escape or end of input as yes.
constexpr std::string_view REMAIL_QUESTION =
    "Are you sure you want to remail this message (y/n)? y\b";
constexpr std::string_view CANCELLED = "Bounce of message cancelled.";
constexpr std::string_view RESENDING = "Resending mail...";
constexpr const char* CANT_OPEN = "Sorry - couldn't open file %s for writing (%s).";
constexpr std::string_view NO_TEMP_NAME = "Sorry - couldn't make file temp file name.";
// Filled with the longest line's length from longest_message_line, and shown only when that length
// exceeds SMTP_LINE_MOST.
constexpr const char* LINES_TOO_LONG =
    "Message has lines of %ld characters (servers take 998): it cannot be resent unchanged. "
    "Forward it instead.";
constexpr std::string_view HTML_FILE = "quoted.html";
constexpr const char* PART_NAME = "part-%d";

// Maps the folder's 1-based current number to its header slot, so current 3 reads headers[2].
// Zero, a negative number or one past message_count gives null, and every command here checks for
// null before touching the header.
MessageHeader* current_message(Session& s) {
  FolderState& f = s.folder;
  if (f.current < 1 || f.current > f.message_count) return nullptr;
  return f.headers[static_cast<std::size_t>(f.current - 1)].get();
}

// The return address of the current message; empty (with the reason shown)
// when it cannot be read.
int return_address(Session& s, std::string* address) {
  // A missing current message shows NOT_VALID and clears the address, so callers get -1 and an
  // empty string together. Otherwise the value of get_return_address is passed on, and callers use
  // more than its sign: reply compares it with RETURN_OWN_RECIPIENTS.
  MessageHeader* h = current_message(s);
  if (!h) {
    put_message(s.term, format_text(NOT_VALID, s.folder.current));
    address->clear();
    return -1;
  }
  std::string err;
  int r = get_return_address(s.folder, *h, s.names.full_host, address, &err);
  if (r < 0) put_message(s.term, err);
  return r;
}

// A bounce file's number: one file a bounce, in the composer's directory.
int bounce_counter = 0;

}  // namespace

// Gives a fixed notice when there is no current number. It is empty when return_address failed,
// because that call has already shown why. Otherwise it is the address cut to its first 78
// characters.
std::string return_address_text(Session& s) {
  if (s.folder.current < 1) return "No mail to get return address of!";
  std::string address;
  if (return_address(s, &address) < 0) return "";
  return address.substr(0, 78);
}

// Only 'f' differs between the two screens; a key other than r, g, f or b gives an empty name.
std::string_view answer_name(int key, bool pager) {
  switch (key) {
    case 'r': return "Reply to message";
    case 'g': return "Group reply";
    case 'f': return pager ? "Forward message" : "Forward";
    case 'b': return "Bounce message";
    default: return "";
  }
}

// Group reply is refused for a message marked FORM_MSG and returns 0, so no redraw. A plain reply
// to a form goes to reply, which fills the form in.
int answer(Session& s, int key) {
  switch (key) {
    case 'r': return reply(s);
    case 'g': {
      MessageHeader* h = current_message(s);
      if (h && (h->status & FORM_MSG)) {
        put_message(s.term, NO_GROUP_FORM);
        return 0;
      }
      return reply_to_all(s);
    }
    case 'f': return forward(s);
    case 'b': return bounce_message(s);
    default: return 0;
  }
}

// Scans once from left to right. "%%" always becomes '%', only the first "%s" takes the name, and
// a lone '%' at the end is copied. For example, "%s said %s (100%%)" with name N gives "N said %s
// (100%)".
std::string attribution_text(std::string_view format, std::string_view name) {
  std::string out;
  bool used = false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (format[i + 1] == 's' && !used) {
        out += name;
        used = true;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

namespace {

// The parts a forward passes on besides its text: each decoded into the
// composer's directory and attached (removed again after the send).
void attach_parts(Session& s, const PartShow& show, const std::vector<int>& parts) {
  std::string charset = platform::terminal_charset();
  for (int index : parts) {
    // Each index comes from the decoded text's list of other parts and picks a node of show.parts.
    const PartNode& p = show.parts[static_cast<std::size_t>(index)];
    std::string data, err;
    decode_part(show, p, &data);
    // The decoded bytes go to a private file named fwd<index> in the composer's directory. A part
    // whose file cannot be named or written is left out, and the loop moves on to the next part.
    std::string file = compose_file(s, "fwd" + std::to_string(index), &err);
    if (file.empty() || platform::write_private_file(platform::host_path(file), data, &err) != 0)
      continue;
    Attachment a;
    a.path = platform::host_path(file);
    // The attachment keeps the part's own file name when it has one, else part-<index>, such as
    // part-2 for index 2.
    a.name = part_file_name(p, "UTF-8");
    if (a.name.empty()) a.name = format_text(PART_NAME, index);
    // The type as the message gave it, when it is a plain type/subtype.
    a.type = p.content_type.find_first_of(" ;\"\r\n") == std::string::npos &&
                     p.content_type.find('/') != std::string::npos
                 ? p.content_type
                 : "";
    a.temporary = true;
    s.send.attachments.push_back(a);
  }
}

// The body of a MIME message decoded under its header lines: the text a
// reader sees, never the MIME structure.  False when the message is not
// MIME (the caller copies it as it is).
bool include_decoded(Session& s, const MessageHeader& h, std::FILE* out, std::string_view prefix,
                     CopyMode mode, std::string* err, int* result) {
  // The return value says whether the message was dealt with here, and *result holds the outcome.
  // A read failure returns true with -1, so the caller does not go on to copy raw bytes it could
  // not read either.
  std::string bytes;
  if (read_message_bytes(s.folder, h, &bytes, err) != 0) {
    *result = -1;
    return true;
  }
  PartShow show;
  show.text = std::move(bytes);
  parse_message(&show);
  std::string charset = platform::terminal_charset();
  // decoded_text gets a path in the composer's directory for the HTML it renders. The callback
  // turns such a file into terminal text with render_html_with_dumpers.
  std::string html = platform::host_path(compose_file(s, HTML_FILE, err));
  DecodedText d = decoded_text(show, charset, html, [&](const std::string& f, std::string* o) {
    return render_html_with_dumpers(f, charset, o);
  });
  // Nothing has been written to out yet, so include_current_message can still copy the message as
  // it is.
  if (!d.mime) return false;
  *result = write_message_text(s.folder, h, mode, prefix, s.opts.noheader != 0, out, err, true);
  // The header lines go out first through write_message_text; if that fails, its code is returned
  // and no body is written.
  if (*result != 0) return true;
  std::string text;
  // A prefixed empty line divides the header lines from the body. It is left out only when quoting
  // with noheader set.
  if (!(mode == CopyMode::QUOTE && s.opts.noheader)) text.append(prefix) += "\n";
  // Each line of the decoded text gets the prefix: "a\nb\n" under "> " becomes "> a\n> b\n". A
  // final newline adds no empty line, and empty text adds nothing.
  for (std::size_t start = 0; start < d.text.size();) {
    std::size_t nl = d.text.find('\n', start);
    if (nl == std::string::npos) nl = d.text.size();
    text.append(prefix);
    text.append(d.text, start, nl - start);
    text += '\n';
    start = nl + 1;
  }
  // The whole quoted body goes out in one write, and a short count is reported as a failure.
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
    *err = "write failed";
    *result = -1;
    return true;
  }
  // Only a forward carries the other parts along as attachments; a quoted reply keeps just the
  // text.
  if (mode == CopyMode::FORWARD) attach_parts(s, show, d.others);
  *result = 0;
  return true;
}

}  // namespace

// Writes the lead line, then the message, into out. With no current message it writes nothing and
// returns 0. The attribution setting wins over the "Forwarded message:" line even when forwarding.
int include_current_message(Session& s, std::FILE* out, bool quote, std::string* err) {
  MessageHeader* h = current_message(s);
  if (!h) return 0;
  std::string lead;
  if (!s.opts.attribution.empty())
    lead = attribution_text(s.opts.attribution,
                            decode_header_words(h->from, platform::terminal_charset())) +
           "\n";
  else if (s.send.forwarding)
    lead = std::string(FORWARDED) + "\n";
  if (std::fwrite(lead.data(), 1, lead.size(), out) != lead.size()) {
    *err = "write failed";
    return -1;
  }
  // s.send.forwarding, which forward sets around its send_message call, picks the copy mode here.
  CopyMode mode = s.send.forwarding ? CopyMode::FORWARD : CopyMode::QUOTE;
  // Without quote the prefix is empty, so the lines are copied as they are.
  std::string_view prefix = quote ? std::string_view(s.opts.prefix) : std::string_view();
  int result = 0;
  if (include_decoded(s, *h, out, prefix, mode, err, &result)) return result;
  // Reached only for a message that is not MIME.
  return write_message_text(s.folder, *h, mode, prefix, s.opts.noheader != 0, out, err);
}

// number is 1-based. Outside 1..message_count, In-Reply-To is cleared and References keeps its
// value. References is set only when the message's bytes can be read.
void make_in_reply_to(Session& s, std::int32_t number) {
  FolderState& f = s.folder;
  if (number < 1 || number > f.message_count) {
    s.send.headers.in_reply_to.clear();
    return;
  }
  const MessageHeader& h = *f.headers[static_cast<std::size_t>(number - 1)];
  s.send.headers.in_reply_to = in_reply_to_text(h, s.names.user, s.opts.fullname);
  std::string bytes, err;
  if (read_message_bytes(f, h, &bytes, &err) == 0)
    s.send.headers.references = reply_references(bytes);
}

// Returns 0 when there is no current message or no address, so no redraw; answering a form returns
// 1.
int reply(Session& s) {
  if (s.folder.current < 1) {
    put_message(s.term, NO_MAIL);
    return 0;
  }
  std::string address;
  int r = return_address(s, &address);
  if (r < 0 || address.empty()) return 0;
  MessageHeader* h = current_message(s);
  // The prompts show what the user reads; the sending side encodes again.
  address = shown_address(s.term, address);
  std::string shown = shown_header(s.term, h->subject);
  // When get_return_address reports RETURN_OWN_RECIPIENTS, the subject is kept as shown, without
  // reply_subject.
  std::string subject = r == RETURN_OWN_RECIPIENTS ? shown : reply_subject(shown);
  // A form is filled in and sent back; its subject says so when it had none.
  if (h->status & FORM_MSG) {
    (void)fill_in_form(s, address, h->subject.empty() ? std::string(FORM_SUBJECT) : subject);
    return 1;
  }
  return send_message(s, address, "", subject, true, 0, true);
}

// The reply goes to the return address, with copies from group_reply_copies. An error there is
// shown, but the reply still goes ahead with whatever copies were gathered.
int reply_to_all(Session& s) {
  if (s.folder.current < 1) {
    put_message(s.term, NO_MAIL);
    return 0;
  }
  std::string address;
  if (return_address(s, &address) < 0 || address.empty()) return 0;
  MessageHeader* h = current_message(s);
  // The route and the own-address test work on the bare address.
  std::string bare = trim_blanks(strip_comments(address));
  std::vector<std::string> own = own_addresses(s.names, s.opts.alternatives);
  std::string copies, err;
  std::vector<std::string> notes;
  // An address stays in the copies only when not_my_address accepts it against the bare reply
  // address and the user's own addresses.
  auto keep = [&](std::string_view a) { return not_my_address(a, bare, own); };
  if (group_reply_copies(s.folder, *h, bare, keep, &copies, &notes, &err) != 0)
    put_message(s.term, err);
  for (const std::string& n : notes) put_message(s.term, n);
  return send_message(s, shown_address(s.term, address), shown_address(s.term, copies),
                      reply_subject(shown_header(s.term, h->subject)), true, 0, true);
}

// A form is forwarded without the edit question and with form mode 4. For other messages, Escape
// cancels, and any answer but 'n' means editing, with 'y' as the default.
int forward(Session& s) {
  MessageHeader* h = current_message(s);
  if (!h) {
    put_message(s.term, NO_MAIL_FORWARD);
    return 0;
  }
  Terminal& t = s.term;
  bool form = (h->status & FORM_MSG) != 0;
  bool edit = false;
  if (form) {
    put_line(t, t.lines - 3, t.columns - 40, NO_EDITING);
    flush(t);
  } else {
    int answer = ask_yes_no(t, EDIT_QUESTION, 'y');
    if (answer == ESCAPE_KEY) return 0;
    edit = answer != 'n';
  }
  // The flag makes include_current_message use FORWARD mode and the forward lead line; it is
  // cleared again once send_message returns.
  s.send.forwarding = true;
  int r = send_message(s, "", "", forward_subject(shown_header(s.term, h->subject)), edit,
                       form ? 4 : s.opts.forms, false);
  s.send.forwarding = false;
  return r;
}

// Resends the message unchanged to new recipients, with Resent- header lines on top, through a
// private file that submit_file sends.
int bounce_message(Session& s) {
  MessageHeader* h = current_message(s);
  if (!h) {
    put_message(s.term, NO_MAIL_BOUNCE);
    return 0;
  }
  Terminal& t = s.term;
  // SMTP takes 998 octets a line; resending means sending it unchanged.
  std::string why;
  // The length check runs before any prompt, so a message that cannot go out unchanged asks
  // nothing.
  long longest = longest_message_line(s.folder, *h, &why);
  if (longest > static_cast<long>(SMTP_LINE_MOST)) {
    put_message(t, format_text(LINES_TOO_LONG, longest));
    return 0;
  }
  // Cleared so that no field from an earlier message reaches the recipient prompt.
  s.send.headers = OutgoingHeaders{};
  if (!ask_recipients(s)) return 0;
  show_recipients(s);
  std::string err;
  std::string file = compose_file(s, "snd" + std::to_string(++bounce_counter), &err);
  if (file.empty()) {
    set_last_message(t, NO_TEMP_NAME);
    return 1;
  }
  // The message as it came, with the resending's own trail on top.
  OutgoingHeaders& oh = s.send.headers;
  std::string resent =
      "Resent-From: " + from_header_value(s.opts.fullname, s.names.user, s.names.full_host) +
      "\nResent-To: " + address_layout(oh.to) + "\nResent-Date: " + date_header_value(s.now()) +
      "\nResent-Message-ID: " + message_id_value(s.now(), s.names.full_host) + "\n";
  // A To list holding a line end opens no file and gets the CANT_OPEN notice instead, which keeps
  // line ends out of the Resent-To line.
  std::FILE* out =
      has_line_end(oh.to) ? nullptr : platform::open_private_file(platform::host_path(file), &err);
  if (!out) {
    set_last_message(t, format_text(CANT_OPEN, file.c_str(), err.c_str()));
    return 1;
  }
  bool ok = std::fwrite(resent.data(), 1, resent.size(), out) == resent.size();
  ok = ok && write_message_text(s.folder, *h, CopyMode::BOUNCE, "", false, out, &err) == 0;
  // fclose is evaluated first in the expression, so the file is closed even after a failed write;
  // any failure then removes the file.
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    (void)platform::remove_file(file);
    set_last_message(t, format_text(CANT_OPEN, file.c_str(), err.c_str()));
    return 1;
  }
  move_cursor(t, t.lines - 1, 0);
  clear_to_eos(t);
  put_line(t, t.lines - 1, 0, REMAIL_QUESTION);
  flush(t);
  int key = read_char(t);
  // Only these four keys cancel; Enter or any other key resends.
  if (key == 'n' || key == 'N' || key == ESCAPE_KEY || key == KEY_END_OF_INPUT) {
    write_text(t, "No.");
    set_last_message(t, CANCELLED);
    (void)platform::remove_file(file);
    return 1;
  }
  write_text(t, "Yes.");
  put_line(t, t.lines, 0, RESENDING);
  clear_to_eol(t);
  flush(t);
  // Success removes the file; a failure names it and leaves it there.
  if (submit_file(s, file) == 0) (void)platform::remove_file(file);
  // Every path past a successful recipient prompt returns 1, since the prompts have written over
  // the screen.
  return 1;
}

}  // namespace vek
