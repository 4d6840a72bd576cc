// The MIME form of an outgoing message.  A message of plain ASCII with
// short lines goes out exactly as typed, with no MIME header at all; text
// with bytes above 127 is labelled with its character set and sent 8bit;
// a line too long for SMTP (over 998 octets), or 8-bit text for a server
// that takes none, goes quoted-printable; attached files make the message
// multipart/mixed, the typed text first and each file in base64.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

inline constexpr std::size_t SMTP_LINE_MOST = 998;  // octets a line may hold (RFC 5321)

// A file going with the message.
struct Attachment {
  std::string path;        // host path of the file
  std::string name;        // the name the receiver sees (UTF-8)
  std::string type;        // "application/pdf"; empty: `file --mime-type` says
  bool temporary = false;  // made by us (a forwarded part): removed after the send
};

// How the typed text goes.
struct TextForm {
  bool mime = false;     // MIME headers are needed at all
  std::string charset;   // "us-ascii", "UTF-8", the locale's set...
  std::string encoding;  // "7bit", "8bit" or "quoted-printable"
};

// The form for `text`: `locale_charset` names the set typed text is in
// (iconv's name); in a UTF-8 or plain ASCII locale 8-bit text that is not
// valid UTF-8 is labelled windows-1252.  `eight_bit_ok` false sends 8-bit
// text quoted-printable.
TextForm text_form(std::string_view text, std::string_view locale_charset, bool eight_bit_ok);

// "<20261213110930.6f1c9a2e44b07d13@host.example.org>": time and 64 random bits.
std::string message_id_value(std::int64_t now, std::string_view full_host);

// A boundary that cannot occur in base64, quoted-printable or typed text
// by chance: it holds "=_" and 96 random bits.
std::string make_boundary();

// The type of a file as `file --mime-type` names it; "application/octet-stream"
// when that cannot be told.
std::string file_mime_type(const std::string& host_path);

// The MIME header lines (each ending in LF) for the message: none for a
// plain message, else MIME-Version and the Content-Type (and transfer
// encoding of a single part).
std::string mime_header_lines(const TextForm& form, bool multipart, std::string_view boundary);

// Writes the body of the message after its header block: the text in its
// form, then (with attachments) each file as a base64 part.  The text's
// lines end in LF.  Returns 0, or -1 with *err (a file that cannot be read
// is named).
[[nodiscard]] int write_mime_body(std::FILE* out, std::string_view text, const TextForm& form,
                                  const std::vector<Attachment>& files, std::string_view boundary,
                                  std::string* err);

// Header text for a header: as it is when it is plain ASCII, else RFC 2047
// words in UTF-8 (text that is not valid UTF-8 is taken to be in
// `locale_charset` and converted).
std::string header_text(std::string_view text, std::string_view locale_charset, std::size_t column);
// The same for an address list: only display names and comments change.
std::string header_addresses(std::string_view list, std::string_view locale_charset);

}  // namespace vek
