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

// Composes (editor, menu), builds "deadmail" and submits it.  `copy` is 1
// when the current message is included, 3 for a filled-in form.  Returns
// non-zero when the screen must be redrawn ('f' when the user forgot it).
int mailmsg2(Session& s, int copy, bool edit, int form_mode);

// The "Save copy in" prompt on the save-copy code (changed in place).
void ask_copy_target(Session& s, std::string* target);

// Appends the sent copy to the folder the code names (or the "sent" folder
// when that cannot be had).  `body` is the text sent ("tmpmail" when
// empty).  True when the copy was written.
bool save_outgoing_copy(Session& s, std::string target, bool form, std::string body = "");

// The path of a working file of this run's composer ("tmpmail",
// "deadmail", ...); makes the directory on first use.  Empty with *err when
// it cannot be made.
std::string compose_file(Session& s, std::string_view name, std::string* err);

// At the end of a run: the texts still kept in the composer's directory
// (the kept message, older ones moved aside) are added to "dead.mai" in the
// home directory, then the directory goes.  Returns the exit text that
// names "dead.mai", or empty when nothing was kept.
std::string finish_compose_dir(Session& s);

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

// A template's expanded command line as the shell gets it: run in this
// run's composer directory, so the error file it leaves is this run's.
std::string command_in_compose_dir(Session& s, const std::string& line);

// Adds a file (a path as the user types it) to the message being sent;
// false with *why when it is not a plain file that can be read.
bool add_attachment(Session& s, std::string_view name, std::string* why);

// The message line, or the standard output in batch runs.
void compose_notice(Session& s, std::string_view text);

}  // namespace vek
