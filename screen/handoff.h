// Where the pager hands messages it cannot show as text to the outside
// display programs of the package's bin directory: partshow for multi-media
// (MIME) mail, pgpshow and pemshow for PGP and PEM.  The pager classifies
// each message as it shows it (asking first about multi-media ones); the
// de-enhance command 'e' then writes the message to the hand-off file and
// runs the program on it.  partread collects a multi-media part for the
// composer and answers in an information file.
//
// The hand-off file ("partshow.tmp") lives in the user's private directory
// and is made fresh (mode 0600, never through a link) for every hand-off.
// Set NOPARTSHOW to have multi-media mail shown as text without a question.
#pragma once
#include <string>

#include "mime/mailcap.h"
#include "mime/message.h"
#include "screen/session.h"

namespace vek {

// Display kinds, kept from the display to the de-enhance command.
constexpr int DISPLAY_PLAIN = 0;
constexpr int DISPLAY_MIME = 1;
constexpr int DISPLAY_PGP = 2;
constexpr int DISPLAY_PEM = 3;

// How the message about to be shown is displayed: for a multi-media message
// whose main body is not text (unless NOPARTSHOW is set) the multi-media
// question decides between DISPLAY_MIME and DISPLAY_PLAIN; one whose main
// body is text is shown decoded without it; PGP and PEM messages get their
// kind without a question.
int display_kind(Session& s, const MessageHeader& h);

// The de-enhance command ('e' at the end of a message): 0 when an outside
// program was run or the hand-off failed (the pager stays on the message),
// or 32 (a space) for a plain message, where there is nothing to show.
int show_enhanced(Session& s, int kind);

// The composer's extended message input: runs partread on `file` (the
// message file, which it rewrites as a MIME part) and takes the content type
// and transfer encoding from its information file "partinfo.$$$" in the
// current directory.  Returns 0, or -1 with *err when partread failed or
// left no (or an unusable) information file.
[[nodiscard]] int extended_input(Session& s, const std::string& file, std::string* content_type,
                                 std::string* encoding, std::string* err);

// The index's mark for the message's content: ' ', 'M' (multi-media), 'P'
// (PGP) or 'S' (PEM).
char kind_mark(const MessageHeader& h);

// Writes the message's text, without its separator line and with every line
// ending in a single LF, to a new private file `host_path`.  0, or -1 with
// *err.
[[nodiscard]] int write_handoff_file(Session& s, const MessageHeader& h,
                                     const std::string& host_path, std::string* err);

// The message's text as the hand-off file holds it, read into *show and
// parsed.  0, or -1 with *err.
[[nodiscard]] int load_message(Session& s, const MessageHeader& h, PartShow* show,
                               std::string* err);

// 'v' (view) and 'w' (write) at the pager level: asks for a part number of
// the current message (as the pager's part list counts), then shows the
// part through the user's mailcap, or writes it decoded to a file the user
// names, asking before a file is replaced.  Returns true when the screen
// was given to a viewer (the caller shows the message again); *message
// gets what to tell the user.
bool part_command(Session& s, bool view, std::string* message);

// The mailcaps vekprog reads, fresh each time (an edit counts at once):
// MAILCAPS, else ~/.mailcap and /etc/mailcap, then the package's own
// "$E/mailcap".
MailcapList terminal_mailcap(const Session& s);

}  // namespace vek
