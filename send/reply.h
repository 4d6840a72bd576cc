// Answering and passing on a message: the subjects of replies and
// forwards, the copies list of a group reply (addresses taken from the To
// and Cc lines, routed back the way the message came, loops in bang paths
// cut), the In-Reply-To text, and the message's own text written out for
// quoting, forwarding or resending.  Cores: the open folder's store in,
// texts out.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "folder/folder_state.h"
#include "mime/message.h"

namespace vek {

// "Re: " in front unless the subject already begins "Re:", "RE:" or
// "re:"; an empty subject is "Re: your mail".
std::string reply_subject(std::string_view subject);
// " (fwd)" appended unless already there; empty: "Forwarded mail...".
std::string forward_subject(std::string_view subject);

// The next address of an address header from *pos: "Name <a@b>" and
// "a@b (Name)" give the address and "(Name)"; a plain list of words gives
// one word per call.  False when the next item is empty (the caller stops
// taking addresses from this line).
bool break_down_tolist(std::string_view text, std::size_t* pos, std::string* address,
                       std::string* comment);

// Results of optimize_and_add.
enum AddResult {
  ADDED = 0,
  ALREADY_LISTED = 1,
  TOO_MANY_HOPS = 2,  // *note says so; the address is not added
};
// Appends the address to the ", "-separated list unless it is already
// there; a bang path that passes a machine twice loses the loop, and a
// "%"/"@" route in its last hop is tidied the same way.  A route too long
// to rebuild is never cut silently: TOO_MANY_HOPS, or the last hop kept as
// it was with *note set.
int optimize_and_add(std::string_view address, std::string* list, std::string* note);

// The copies of a group reply: every To and Cc address of the message `h`
// (continuation lines included) that `keep` accepts, routed like
// `return_address`, without repeats.  Returns 0, or -1 with *err when the
// message cannot be read.  Addresses dropped for their route go to *notes.
[[nodiscard]] int group_reply_copies(const FolderState& f, const MessageHeader& h,
                                     std::string_view return_address,
                                     const std::function<bool(std::string_view)>& keep,
                                     std::string* list, std::vector<std::string>* notes,
                                     std::string* err);

// `id; from "NAME" at MONTH DAY, YEAR TIME`; NAME the sender's short form
// (the user's own full name when the short form is the user).
std::string in_reply_to_text(const MessageHeader& h, std::string_view login,
                             std::string_view fullname);

// How a message is written out.
enum class CopyMode {
  QUOTE,    // included in a reply: every line gets the prefix
  FORWARD,  // headers of the trail (Received, >From, Status, Return-Path) left out
  BOUNCE,   // resent unchanged: only Sender and Status lines left out
};
// Writes the message `h` of the folder to `out` without its separator line
// or any line beginning "From ": each line as `prefix` + line + "\n".
// `no_header` leaves the header block out (not when forwarding or
// bouncing).  `header_only` writes the header block alone, without its
// MIME lines (the caller writes the body decoded).  Returns 0, or -1 with
// *err.
[[nodiscard]] int write_message_text(const FolderState& f, const MessageHeader& h, CopyMode mode,
                                     std::string_view prefix, bool no_header, std::FILE* out,
                                     std::string* err, bool header_only = false);

// The whole text of message `h` (its separator line left out), lines
// ending in LF.  0, or -1 with *err.
[[nodiscard]] int read_message_bytes(const FolderState& f, const MessageHeader& h,
                                     std::string* text, std::string* err);

// The References of a reply to `message_text`: its References and then its
// Message-ID, only the "<...>" identifiers, folded one a line; at most 20
// (the first and the newest 19).  Empty when it has neither.
std::string reply_references(std::string_view message_text);

// What a reply quotes and a forward passes on of a MIME message.
struct DecodedText {
  bool mime = false;        // the message is MIME: `text` stands for its body
  std::string text;         // the first text/plain part (else the HTML rendered) in the
                            // caller's set, lines ending in LF
  std::vector<int> others;  // indexes (into the parsed parts) of the other leaves
};
// Runs an HTML renderer on the file `html_path` (text in `charset`); true
// with the text in *out when one worked.
using HtmlRenderer = std::function<bool(const std::string& html_path, std::string* out)>;
// The decoded text of the parsed message `show` in `charset`; `html_file`
// is where an HTML part goes for `render`.  A message with neither a
// Content-Type nor a Content-Transfer-Encoding is not MIME.
DecodedText decoded_text(const PartShow& show, std::string_view charset,
                         const std::string& html_file, const HtmlRenderer& render);

// The renderers tried in order for HTML: w3m, lynx, elinks, each dumping
// the file as text in `charset`.
bool render_html_with_dumpers(const std::string& html_path, std::string_view charset,
                              std::string* out);

// The longest line of message `h` in octets; -1 with *err when unreadable.
[[nodiscard]] long longest_message_line(const FolderState& f, const MessageHeader& h,
                                        std::string* err);

}  // namespace vek
