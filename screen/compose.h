// Composing and sending from vekprog: the `m` command and every other road
// by which a message leaves (send-only and batch runs), the "Mailing
// Action" menu, the submission through the `smtpcommand` template, and the
// "sent" copy.  A message is never lost: whenever a send fails after the
// text was written, it stays in "tmpmail" (kept, offered for recall) and,
// once built, in "deadmail", and the user is told where.
#pragma once
#include <string>
#include <string_view>

#include "screen/session.h"

namespace vek {

// Every compose: asks what the caller did not give, then mailmsg2.  Returns
// non-zero when the screen must be redrawn, 0 when the send was abandoned
// before anything was composed.
int send_message(Session& s, std::string_view to, std::string_view cc, std::string_view subject,
                 bool edit, int form_mode, bool replying);

// What a new message's text starts from.
enum class TextStart {
  BLANK,             // nothing (or standard input in a batch run)
  INCLUDED_MESSAGE,  // the current message, included (a reply or forward)
  FILLED_FORM,       // the form the user filled in, waiting in the composer's directory
};

// Composes (editor, menu), builds "deadmail" and submits it.  Returns
// non-zero when the screen must be redrawn ('f' when the user forgot it).
int mailmsg2(Session& s, TextStart start, bool edit, int form_mode);

// The "Save copy in" prompt on the save-copy code (changed in place).
void ask_copy_target(Session& s, std::string* target);

// Appends the sent copy to the folder the code names (or the "sent" folder
// when that cannot be had).  `body` is the text sent ("tmpmail" when
// empty).  True when the copy was written.
bool save_outgoing_copy(Session& s, std::string target, bool form, std::string body = "");

// Send-only and batch runs: one send_message with the command line's
// addresses and subject, then the end of the program: status 0 when the
// message went, else the message is appended to "dead.mai" and the status
// is 1.
[[noreturn]] void send_only_run(Session& s);

// The To prompt of a send, expanded into the outgoing headers; false when
// the user gave nothing.  show_recipients shows the To line as a send does.
bool ask_recipients(Session& s);
void show_recipients(Session& s);

// The submission step for a finished message file (header block and body)
// to the outgoing headers' recipients, with its messages.  0 on success;
// on failure the file is kept and named.
int submit_file(Session& s, const std::string& file);

// The message line, or the standard output in batch runs.
void compose_notice(Session& s, std::string_view text);

}  // namespace vek
