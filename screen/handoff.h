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

#include "screen/session.h"

namespace vek {

// Display kinds, kept from the display to the de-enhance command.
constexpr int DISPLAY_PLAIN = 0;
constexpr int DISPLAY_MIME = 1;
constexpr int DISPLAY_PGP = 2;
constexpr int DISPLAY_PEM = 3;

// How the message about to be shown is displayed: for a multi-media message
// (unless NOPARTSHOW is set) the multi-media question decides between
// DISPLAY_MIME and DISPLAY_PLAIN; PGP and PEM messages get their kind
// without a question.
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

// The character set header values are decoded into for this terminal.
std::string display_charset(const Terminal& t);

}  // namespace vek
