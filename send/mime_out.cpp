/*
 * Decides and writes the MIME form of an outgoing message. text_form picks a charset and transfer
 * encoding from the text, and mime_header_lines turns that choice into header lines.
 * write_mime_body writes the body in the same form, adding base64 attachment parts framed by a
 * make_boundary string. header_text and header_addresses pass header words through as_utf8 before
 * RFC 2047 encoding, and message_id_value and make_boundary draw on std::random_device.
 */
#include "send/mime_out.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>

#include "env/strings.h"
#include "mime/decode.h"
#include "mime/encode.h"
#include "platform/charset.h"
#include "platform/fs.h"
#include "platform/spawn.h"

namespace vek {
namespace {

constexpr std::string_view MIME_VERSION = "MIME-Version: 1.0\n";
constexpr std::string_view PREAMBLE = "This is a multi-part message in MIME format.\n";
constexpr std::string_view FALLBACK_TYPE = "application/octet-stream";
constexpr std::string_view FALLBACK_CHARSET = "windows-1252";
constexpr const char* CANT_ATTACH = "Cannot read attachment %s (%s).";
constexpr std::size_t BASE64_CHUNK = 57 * 16384;  // whole 76-character lines a read

std::uint64_t random_bits() {
  std::random_device rd;
  // The first draw is shifted up 32 bits and the second is XORed into the low bits.
  return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
}

std::string lower(std::string_view s) {
  return lower_copy(std::string(s));
}

bool unicode_or_ascii_locale(std::string_view charset) {
  std::string c = lower(charset);
  return c.empty() || c == "utf-8" || c == "utf8" || c == "ansi_x3.4-1968" || c == "us-ascii" ||
         c == "ascii";
}

// Text in UTF-8 for the header encoders.
std::string as_utf8(std::string_view text, std::string_view locale_charset) {
  // Valid UTF-8 passes unchanged. Otherwise the text is converted from the locale's set, or from
  // windows-1252 when the locale is UTF-8 or ASCII, since such text cannot be in it. If that fails
  // windows-1252 is tried, and when both fail the bytes go on unchanged.
  if (is_valid_utf8(text)) return std::string(text);
  std::string from = unicode_or_ascii_locale(locale_charset) ? std::string(FALLBACK_CHARSET)
                                                             : std::string(locale_charset);
  std::string out;
  if (platform::convert_charset(from, "UTF-8", text, &out) != 0 &&
      platform::convert_charset(FALLBACK_CHARSET, "UTF-8", text, &out) != 0)
    return std::string(text);
  return out;
}

bool write_all(std::FILE* out, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

std::string attachment_headers(const Attachment& a) {
  std::string type = a.type.empty() ? file_mime_type(a.path) : a.type;
  // Without a name the file's last path component is used; a path with no '/' gives npos + 1 = 0,
  // the whole path.
  std::string name = a.name.empty() ? a.path.substr(a.path.find_last_of('/') + 1) : a.name;
  name = as_utf8(name, "");
  std::string out = "Content-Type: " + type;
  // The name parameter goes into Content-Type only when its encoding holds no '*'; otherwise only
  // filename carries the name.
  if (!name.empty() && mime_parameter("name", name).find('*') == std::string::npos)
    out += "; " + mime_parameter("name", name);
  out += "\nContent-Disposition: attachment";
  if (!name.empty()) out += ";\n " + mime_parameter("filename", name);
  out += "\nContent-Transfer-Encoding: base64\n\n";
  return out;
}

int write_file_base64(std::FILE* out, const Attachment& a, std::string* err) {
  std::FILE* in = platform::open_file(a.path, "rb");
  if (!in) {
    if (err) *err = format_text(CANT_ATTACH, a.path.c_str(), std::strerror(errno));
    return -1;
  }
  // 57 bytes encode to one 76-character base64 line, and each full read is a multiple of 3 bytes,
  // so no padding appears inside the body; only the last, shorter read may end in '='.
  std::string buf(BASE64_CHUNK, '\0');
  bool ok = true;
  std::size_t n;
  while (ok && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0)
    ok = write_all(out, encode_base64(std::string_view(buf.data(), n)));
  // errno is taken before fclose so that the reported error is the read's.
  bool read_failed = std::ferror(in) != 0;
  int e = errno;
  std::fclose(in);
  if (read_failed) {
    if (err) *err = format_text(CANT_ATTACH, a.path.c_str(), std::strerror(e ? e : EIO));
    return -1;
  }
  if (!ok) {
    if (err) *err = std::strerror(errno ? errno : EIO);
    return -1;
  }
  return 0;
}

}  // namespace

TextForm text_form(std::string_view text, std::string_view locale_charset, bool eight_bit_ok) {
  TextForm f;
  bool eight = has_8bit(text);
  bool long_lines = longest_line(text) > SMTP_LINE_MOST;
  // Example: ASCII text with a 1000-octet line gets MIME, us-ascii and quoted-printable; valid
  // UTF-8 text in a UTF-8 locale with eight_bit_ok gets UTF-8 and 8bit.
  f.mime = eight || long_lines;
  if (!eight)
    f.charset = "us-ascii";
  else if (!unicode_or_ascii_locale(locale_charset))
    f.charset = std::string(locale_charset);
  else
    f.charset = is_valid_utf8(text) ? "UTF-8" : std::string(FALLBACK_CHARSET);
  f.encoding = long_lines || (eight && !eight_bit_ok) ? "quoted-printable"
               : eight                                ? "8bit"
                                                      : "7bit";
  return f;
}

std::string message_id_value(std::int64_t now, std::string_view full_host) {
  std::time_t when = static_cast<std::time_t>(now);
  // The timestamp part is in UTC.
  std::tm t = *std::gmtime(&when);
  return format_text("<%04d%02d%02d%02d%02d%02d.%016llx@%s>", t.tm_year + 1900, t.tm_mon + 1,
                     t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                     static_cast<unsigned long long>(random_bits()),
                     std::string(full_host).c_str());
}

std::string make_boundary() {
  return format_text("=_vek_%016llx%08x", static_cast<unsigned long long>(random_bits()),
                     static_cast<unsigned>(random_bits()));
}

std::string file_mime_type(const std::string& host_path) {
  std::string out;
  platform::Command c;
  c.argv = {"file", "--brief", "--mime-type", "--", host_path};
  c.output = &out;
  c.output_limit = 4096;
  c.quiet_errors = true;
  int rc = platform::run(c);
  // Only the first output line is taken; a non-zero exit, or any character outside letters, digits
  // and /.+-_, gives the fallback type.
  std::string type = out.substr(0, out.find_first_of("\r\n"));
  type = trim_blanks(type);
  // Only a plain "type/subtype" may reach a header.
  bool plain = rc == 0 && type.find('/') != std::string::npos && !type.empty();
  for (char c : type)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/.+-_", c))) plain = false;
  return plain ? type : std::string(FALLBACK_TYPE);
}

std::string mime_header_lines(const TextForm& form, bool multipart, std::string_view boundary) {
  // A multipart message names only the boundary here; the text's charset and encoding go into the
  // first part's own headers.
  if (multipart)
    return std::string(MIME_VERSION) + "Content-Type: multipart/mixed; boundary=\"" +
           std::string(boundary) + "\"\n";
  if (!form.mime) return "";
  return std::string(MIME_VERSION) + "Content-Type: text/plain; charset=" + form.charset +
         "\nContent-Transfer-Encoding: " + form.encoding + "\n";
}

int write_mime_body(std::FILE* out, std::string_view text, const TextForm& form,
                    const std::vector<Attachment>& files, std::string_view boundary,
                    std::string* err) {
  auto body_text = [&](std::string_view t) {
    return form.encoding == "quoted-printable" ? encode_quoted_printable(t) : std::string(t);
  };
  auto failed = [&] {
    if (err) *err = std::strerror(errno ? errno : EIO);
    return -1;
  };
  // Without attachments the body is the text alone, quoted-printable encoded when the form says
  // so.
  if (files.empty()) return write_all(out, body_text(text)) ? 0 : failed();
  std::string b = "--" + std::string(boundary);
  std::string head = std::string(PREAMBLE) + "\n" + b +
                     "\nContent-Type: text/plain; charset=" + form.charset +
                     "\nContent-Transfer-Encoding: " + form.encoding + "\n\n";
  std::string t = body_text(text);
  // The line end before a boundary belongs to the boundary: one more keeps
  // the text's own last line end.
  if (!t.empty() && t.back() != '\n') t += '\n';
  if (!write_all(out, head) || !write_all(out, t)) return failed();
  for (const Attachment& a : files) {
    // Each part opens with a line end and the boundary line; the closing boundary adds "--".
    if (!write_all(out, "\n" + b + "\n" + attachment_headers(a))) return failed();
    // An unreadable file ends the body with its own message already in *err.
    if (write_file_base64(out, a, err) != 0) return -1;
  }
  return write_all(out, "\n" + b + "--\n") ? 0 : failed();
}

std::string header_text(std::string_view text, std::string_view locale_charset,
                        std::size_t column) {
  return encode_header_text(as_utf8(text, locale_charset), column);
}

std::string header_addresses(std::string_view list, std::string_view locale_charset) {
  return encode_address_names(as_utf8(list, locale_charset));
}

}  // namespace vek
