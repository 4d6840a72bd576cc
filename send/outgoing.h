// The outgoing message: the header fields of the message being sent, the
// header block vekprog writes itself (for the submission file and for the
// "sent" copy), the body copy with its in-text markers, the signature
// choice, and the user's own header file.  Cores only: files and texts in,
// a status and *err out; the composer decides what the user sees.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "env/encode.h"
#include "send/mime_out.h"

namespace vek {

// The header fields of the message being sent; one for the run, cleared at
// every send.  Each address list exists as typed and as expanded.
struct OutgoingHeaders {
  std::string to_typed, to;
  std::string cc_typed, cc;
  std::string bcc_typed, bcc;
  std::string subject;
  std::string action;
  std::string priority;
  std::string expires;
  std::string reply_to;
  std::string in_reply_to;
  std::string references;   // the parent's References and Message-ID (replies), folded;
                            // built of identifiers without blanks, never typed
  std::string user_header;  // one free "Name: value" line of the user's
  std::string mime_type, mime_encoding;
};

// What composing keeps between sends besides the headers.
struct SendState {
  OutgoingHeaders headers;
  bool kept = false;                    // a forgotten or failed message waits in "tmpmail"
  int key_counter = 0;                  // enciphered lines of this send (the key is asked once)
  bool extended = false;                // the mode prompt chose the extended message input
  bool privacy = false;                 // the message is treated by the privacy commands
  bool forwarding = false;              // a forward: the current message is always included
  bool sent = false;                    // the last send reached the submission command's success
  bool dead_lettered = false;           // the last send was forgotten into "dead.mai"
  std::vector<Attachment> attachments;  // files going with the message, in order
  std::string message_id;               // of the message being sent (copy and retry alike)
  bool eight_bit_out = false;           // the submitted file carries 8-bit text
  // The user header file's lines, read (and its commands run) once a send,
  // so the submitted message and the "sent" copy carry the same ones.
  bool have_user_headers = false;
  std::string user_headers;
  // This run's own directory for "tmpmail", "deadmail" and the submission
  // files, inside the user's private directory; empty until first needed.
  std::string dir;
};

// What the header block needs besides the fields.
struct HeaderContext {
  std::string fullname;      // the `fullname` setting
  std::string login;         // the user name
  std::string full_host;     // host qualified with the domain
  std::string version;       // "IBM-PC v2.1 PL63"
  std::int64_t now = 0;      // seconds since the epoch
  bool form = false;         // form mode 1: the body is a form
  bool extended = false;     // the body brings its own header lines
  std::string user_headers;  // the user header file's lines, each ending in LF
  std::string message_id;    // "<...@host>"; empty: no Message-ID line
  std::string charset;       // the locale's set, for header text that is not UTF-8
  std::string mime_headers;  // MIME-Version and Content-Type lines, each ending in LF
};

// "Tue, 18 Jan 1994 09:05:09 +0100 (CET)": a four-digit year and a numeric
// zone, so that every receiver reads the right moment (RFC 5322).
std::string date_header_value(std::int64_t t);
// "Full Name <login@host>"; a name holding specials is put in quotes, one
// that is not plain ASCII becomes RFC 2047 words (`charset`: the set a
// name that is not UTF-8 is in).
std::string from_header_value(std::string_view fullname, std::string_view login,
                              std::string_view full_host, std::string_view charset = "");
// An expanded list as a header value: one address a line, each line but the
// last ending in a comma, continuation lines led by a tab.
std::string address_layout(std::string_view list);
// True when the text holds a CR or an LF (it would start a header of its own).
bool has_line_end(std::string_view text);

// Refuses (1, the field's name in *err) a header field that holds a line
// end; such a field could add headers of its own.  0 when all are single lines.
[[nodiscard]] int check_header_fields(const OutgoingHeaders& h, std::string* err);

// The header block, every line ending in LF.  The copy variant (the "sent"
// copy) adds the Bcc line; the submission file never carries it.  Subject,
// names and comments that are not plain ASCII go as RFC 2047 words.
std::string header_block(const OutgoingHeaders& h, const HeaderContext& c, bool copy_variant);

// How one copy of the body goes.
struct BodyCopy {
  bool copy_variant = false;  // the "sent" copy: ">From" quoting, "[no save]" ends it
  Scrambler* scrambler = nullptr;
  int* key_counter = nullptr;  // enciphered lines of the send so far
  // Sets the scrambler's key for the first enciphered line of the send;
  // false when no key can be had (the copy then fails with BODY_NO_KEY).
  std::function<bool(Scrambler&)> ask_key;
};
enum BodyResult {
  BODY_OK = 0,
  BODY_NO_KEY = 1,         // enciphered text and no key (batch mode)
  BODY_WRITE_FAILED = -1,  // *err says why
};
// Copies the composed body `body` to `out` line by line: the "[encode]",
// "[clear]" and "[no save]" markers take effect; in the submission file a
// lone "." goes out as ". " and separator lines of two control-A bytes are
// left out; in the copy variant every line a folder reader would take for a
// separator gets a '>' and a line feed ends the message.  Enciphered lines
// are written as the scrambler leaves them.
[[nodiscard]] int copy_message_across(std::FILE* body, std::FILE* out, BodyCopy& c,
                                      std::string* err);

// The signature file for a message: `remote` when the To or copies list
// holds a '!' or an '@' not followed by the own full host, else `local`;
// empty when that setting is empty.
std::string signature_file(std::string_view to, std::string_view cc, std::string_view full_host,
                           std::string_view local, std::string_view remote);
// Appends the signature file (with "\n-- \n" first when `dashes`).  A file
// that cannot be read adds nothing (0); -1 with *err when writing failed.
[[nodiscard]] int append_signature(std::FILE* out, std::string_view path, bool dashes,
                                   std::string* err);

// Writes a whole "sent" copy entry's message (header and body) to `out`;
// 0, or -1 with *err.
using MessageWriter = std::function<int(std::FILE* out, std::string* err)>;

// Runs one command line of the user's own; returns its exit status.
using CommandRunner = std::function<int(const std::string& command_line)>;
// The lines of the user header file `path` (package form): plain lines as
// they are; a line with two backquotes becomes its prefix and the output of
// the command between them (run with its output in `output_file`), long or
// several output lines as continuation lines.  Every line ends in LF; line
// ends inside command output never start a header of their own.  Missing
// file: empty text.  Warnings (blank lines, failed commands) go to *notes.
std::string user_header_lines(std::string_view path, std::string_view output_file,
                              const CommandRunner& run, std::vector<std::string>* notes);

// The "sent" copy: appends to the folder `target` (created 0600 when new),
// through its store and under its locks, a separator line (the folder's
// control-A line when it uses them, else a From_ line for `now`), the
// copy-variant header block and the body, in the folder's line end.  The
// whole entry is written at once; when any of it fails the folder is cut
// back to its old size.  Returns 0; 1 when the body file cannot be read;
// -1 when the folder cannot be written (*err says why).
[[nodiscard]] int append_outgoing_copy(std::string_view target, std::string_view header,
                                       std::string_view body_path, BodyCopy& c, std::int64_t now,
                                       std::string* err);
// The same with the message written by `write` (a MIME message built from
// the copy-variant text): -1 when the folder or the message fails.
[[nodiscard]] int append_outgoing_copy(std::string_view target, const MessageWriter& write,
                                       std::int64_t now, std::string* err);

// The composed body as text: copy_message_across into a string.
[[nodiscard]] int copy_message_text(std::FILE* body, std::string* out, BodyCopy& c,
                                    std::string* err);
// The signature file's text (with "\n-- \n" first when `dashes`); empty
// when there is none or it cannot be read.
std::string signature_text(std::string_view path, bool dashes);

}  // namespace vek
