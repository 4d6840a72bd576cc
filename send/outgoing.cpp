/*
 * Builds the pieces of an outgoing message and of its saved copy. header_block assembles the
 * header from the typed fields and a HeaderContext, using date_header_value, from_header_value and
 * the MIME encoders. copy_across streams the typed body through LineReader, scrambling marked
 * sections and adapting lines either for transport or for a folder copy. Signatures, header lines
 * read from a file that may run backquoted commands, and append_outgoing_copy complete the set;
 * the copy is gathered in a NewMessage and then appended to a folder.
 */
#include "send/outgoing.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "env/paths.h"
#include "env/strings.h"
#include "folder/mbox.h"
#include "folder/store.h"
#include "platform/fdfile.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "send/mime_out.h"

namespace vek {
namespace {

constexpr std::string_view NO_SAVE = "[no save]";
constexpr std::string_view NOSAVE = "[nosave]";
constexpr std::string_view SIG_DASHES = "\n-- \n";
constexpr std::string_view COPY_SENDER = "mailer-daemon";
constexpr std::size_t USER_HEADER_WIDTH = 80;
constexpr const char* BLANK_LINE_WARNING = "Warning: blank line in %s ignored!";
constexpr const char* COMMAND_FAILED = "Backquoted command \"%s\" in vekheaders failed.";

// Characters that make a display name need quotes in a From header.
constexpr std::string_view NAME_SPECIALS = "()<>[]:;@\\,.\"";

std::string system_error(int e) {
  return std::strerror(e);
}

void add_line(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += value;
  out += '\n';
}

// A line read from a text file, without its end (CR LF or LF).
bool next_line(std::FILE* f, std::string* line) {
  return platform::read_text_line(f, line);
}

// The same over a large buffer, for message bodies: a megabyte of text is
// a few reads and no call per character.
class LineReader {
 public:
  // Reads 64 KiB at a time; pos_ and len_ mark the unread part of buf_ and carry over between
  // calls.
  explicit LineReader(std::FILE* f) : f_(f), buf_(1 << 16) {}
  bool next(std::string* line) {
    line->clear();
    bool any = false;
    for (;;) {
      if (pos_ == len_) {
        len_ = std::fread(buf_.data(), 1, buf_.size(), f_);
        pos_ = 0;
        // A read of nothing ends the line, so a last line without LF is still returned; a read
        // error looks like the end, so callers check ferror.
        if (len_ == 0) break;
      }
      any = true;
      const char* start = buf_.data() + pos_;
      const void* nl = std::memchr(start, '\n', len_ - pos_);
      std::size_t n = nl ? static_cast<const char*>(nl) - start : len_ - pos_;
      line->append(start, n);
      pos_ += n;
      if (nl) {
        ++pos_;
        break;
      }
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    // False only when no byte was read at all; an empty line "\n" returns true with an empty
    // string.
    return any;
  }

 private:
  std::FILE* f_;
  std::vector<char> buf_;
  std::size_t pos_ = 0, len_ = 0;
};

bool write_text(std::FILE* out, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

}  // namespace

std::string date_header_value(std::int64_t t) {
  std::tm now = platform::local_time(t);
  int offset = platform::local_utc_offset_minutes(t);
  char zone[64] = "";
  std::strftime(zone, sizeof zone, "%Z", &now);
  char sign = offset < 0 ? '-' : '+';
  // Example: an offset of -330 minutes gives sign '-' and a = 330, written as "-0530".
  int a = offset < 0 ? -offset : offset;
  std::string text =
      format_text("%s, %d %s %04d %02d:%02d:%02d %c%02d%02d", WEEKDAY_NAMES[now.tm_wday % 7],
                  now.tm_mday, MONTH_NAMES[now.tm_mon % 12], now.tm_year + 1900, now.tm_hour,
                  now.tm_min, now.tm_sec, sign, a / 60, a % 60);
  // The zone name only as a comment, and only when it is one plain word.
  std::string_view z = zone;
  // A zone like "CET" is added as " (CET)"; an empty zone or one such as "+03" is left out.
  bool plain = !z.empty() && z.find_first_not_of(
                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                 "abcdefghijklmnopqrstuvwxyz") == z.npos;
  if (plain) text += format_text(" (%s)", zone);
  return text;
}

std::string from_header_value(std::string_view fullname, std::string_view login,
                              std::string_view full_host, std::string_view charset) {
  std::string name(fullname);
  // Column 6 is the width of "From: ". Encoded words are used as they are. Otherwise a name
  // holding specials is put in double quotes with '\' before each '"' and '\', so Sales, Dept.
  // goes out quoted.
  std::string words = header_text(name, charset, 6);
  if (words != name) {
    name = words;
  } else if (name.find_first_of(NAME_SPECIALS) != std::string::npos) {
    std::string quoted = "\"";
    for (char c : name) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    name = quoted + "\"";
  }
  return name + " <" + std::string(login) + "@" + std::string(full_host) + ">";
}

std::string address_layout(std::string_view list) {
  return fold_list(list);
}

bool has_line_end(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

int check_header_fields(const OutgoingHeaders& h, std::string* err) {
  const std::pair<const char*, const std::string*> fields[] = {
      {"To", &h.to},
      {"Cc", &h.cc},
      {"Bcc", &h.bcc},
      {"Subject", &h.subject},
      {"Action", &h.action},
      {"Priority", &h.priority},
      {"Expires", &h.expires},
      {"Reply-To", &h.reply_to},
      {"In-Reply-To", &h.in_reply_to},
      {"user header", &h.user_header},
  };
  for (const auto& [name, value] : fields) {
    // The first field holding CR or LF is named in *err; such a value would split the header into
    // extra lines.
    if (has_line_end(*value)) {
      if (err) *err = name;
      return 1;
    }
  }
  return 0;
}

std::string header_block(const OutgoingHeaders& h, const HeaderContext& c, bool copy_variant) {
  std::string out;
  auto addresses = [&](std::string_view list) {
    return header_addresses(address_layout(list), c.charset);
  };
  add_line(out, "Date: ", date_header_value(c.now));
  add_line(out, "From: ", from_header_value(c.fullname, c.login, c.full_host, c.charset));
  add_line(out, "To: ", addresses(h.to));
  add_line(out, "Subject: ", header_text(h.subject, c.charset, 9));
  // Cc appears only when both cc_typed and cc are non-empty; Bcc also needs the copy variant, so
  // the sent header never shows it.
  if (!h.cc_typed.empty() && !h.cc.empty()) add_line(out, "Cc: ", addresses(h.cc));
  if (copy_variant && !h.bcc_typed.empty() && !h.bcc.empty())
    add_line(out, "Bcc: ", addresses(h.bcc));
  if (!h.action.empty()) add_line(out, "Action: ", h.action);
  if (!h.priority.empty()) add_line(out, "Priority: ", h.priority);
  if (!h.expires.empty()) add_line(out, "Expires: ", h.expires);
  if (!h.reply_to.empty()) add_line(out, "Reply-To: ", header_addresses(h.reply_to, c.charset));
  if (!h.in_reply_to.empty()) add_line(out, "In-Reply-To: ", h.in_reply_to);
  if (!h.references.empty()) add_line(out, "References: ", h.references);
  if (!c.message_id.empty()) add_line(out, "Message-ID: ", c.message_id);
  if (!h.user_header.empty()) add_line(out, "", h.user_header);
  out += c.user_headers;
  if (c.form && !c.extended) out += "Content-Type: mailform\n";
  // With extended set, the MIME and mailform lines and the closing blank line are left out, so the
  // block ends with X-Mailer and more header lines can follow.
  if (!c.extended) out += c.mime_headers;
  add_line(out, "X-Mailer: VEK [version ", c.version + "]");
  if (!c.extended) out += '\n';
  return out;
}

namespace {

// The body copy over any sink that takes a finished line (false: failed).
template <typename Sink>
int copy_across(std::FILE* body, Sink&& put, BodyCopy& c, std::string* err) {
  bool enciphering = false;
  bool restarted = false;  // the scrambler was set up for this copy
  std::string line;
  auto fail = [&] {
    if (err) *err = system_error(errno ? errno : EIO);
    return BODY_WRITE_FAILED;
  };
  LineReader reader(body);
  while (reader.next(&line)) {
    bool ordinary = true;
    if (line.starts_with('[')) {
      // The encode markers themselves are not scrambled: they fall through and are written like
      // other lines.
      if (line.starts_with(ENCODE_START)) {
        enciphering = true;
        ordinary = false;
      } else if (line.starts_with(ENCODE_END)) {
        enciphering = false;
        ordinary = false;
      } else if (line.starts_with(NO_SAVE) || line.starts_with(NOSAVE)) {
        // [no save] in the copy variant ends the copy there; in the sent text only the marker line
        // is dropped.
        if (c.copy_variant) break;
        continue;
      }
    }
    if (ordinary && enciphering && c.scrambler) {
      if (!restarted) {
        // The first scrambled line asks for a key when there is no counter or it is zero, and a
        // failed ask ends with BODY_NO_KEY; otherwise restart_key starts the existing key again
        // for this copy.
        bool first = !c.key_counter || *c.key_counter == 0;
        if (first) {
          if (!c.ask_key || !c.ask_key(*c.scrambler)) return BODY_NO_KEY;
        } else {
          restart_key(*c.scrambler);
        }
        restarted = true;
      }
      // The counter grows by one for each scrambled line, so a later copy sharing it restarts the
      // key instead of asking.
      if (c.key_counter) ++*c.key_counter;
      scramble_line(*c.scrambler, line);
      line += '\n';
      if (!put(line)) return fail();
      continue;
    }
    // In the folder copy, a line needs_from_quote flags gets '>' in front. In the sent text a lone
    // "." becomes ". ", as a lone dot ends SMTP data, and Control-A lines are dropped. Scrambled
    // lines skip both.
    if (c.copy_variant) {
      if (needs_from_quote(line)) line.insert(0, ">");
    } else {
      if (line == ".") line = ". ";
      if (is_control_a_line(line)) continue;
    }
    line += '\n';
    if (!put(line)) return fail();
  }
  // LineReader stops on a read error as it does at the end, so the error is found here.
  if (std::ferror(body)) {
    if (err) *err = system_error(errno ? errno : EIO);
    return BODY_WRITE_FAILED;
  }
  // The copy ends with one more line end, also when a [no save] marker cut it short.
  if (c.copy_variant && !put("\n")) return fail();
  return BODY_OK;
}

}  // namespace

int copy_message_across(std::FILE* body, std::FILE* out, BodyCopy& c, std::string* err) {
  return copy_across(
      body, [out](std::string_view line) { return write_text(out, line); }, c, err);
}

int copy_message_text(std::FILE* body, std::string* out, BodyCopy& c, std::string* err) {
  return copy_across(
      body,
      [out](std::string_view line) {
        out->append(line);
        return true;
      },
      c, err);
}

std::string signature_text(std::string_view path, bool dashes) {
  std::string out;
  if (path.empty()) return out;
  std::FILE* sig = platform::open_file(path, "rb");
  if (!sig) return out;
  // The dashes come first; every line then ends in LF, whatever its end in the file.
  if (dashes) out += SIG_DASHES;
  std::string line;
  while (next_line(sig, &line)) out += line + "\n";
  std::fclose(sig);
  return out;
}

std::string signature_file(std::string_view to, std::string_view cc, std::string_view full_host,
                           std::string_view local, std::string_view remote) {
  if (local.empty() && remote.empty()) return "";
  auto has_foreign_at = [&](std::string_view list) {
    for (std::size_t at = list.find('@'); at != list.npos; at = list.find('@', at + 1)) {
      std::string_view rest = list.substr(at + 1);
      if (!rest.starts_with(full_host)) return true;
      rest.remove_prefix(full_host.size());
      if (!rest.empty() && rest[0] != ',' && rest[0] != ' ') return true;
    }
    return false;
  };
  // Any '!' in To or Cc also counts as remote mail; the chosen path may be empty when only the
  // other one was given.
  bool remote_mail = to.find('!') != to.npos || cc.find('!') != cc.npos || has_foreign_at(to) ||
                     has_foreign_at(cc);
  return std::string(remote_mail ? remote : local);
}

int append_signature(std::FILE* out, std::string_view path, bool dashes, std::string* err) {
  if (path.empty()) return 0;
  std::FILE* sig = platform::open_file(path, "rb");
  // A missing signature file is not an error; only a failed write returns -1.
  if (!sig) return 0;
  bool ok = !dashes || write_text(out, SIG_DASHES);
  std::string line;
  while (ok && next_line(sig, &line)) ok = write_text(out, line + "\n");
  std::fclose(sig);
  if (!ok) {
    if (err) *err = system_error(errno ? errno : EIO);
    return -1;
  }
  return 0;
}

std::string user_header_lines(std::string_view path, std::string_view output_file,
                              const CommandRunner& run, std::vector<std::string>* notes) {
  std::string out;
  std::FILE* f = platform::open_file(path, "rb");
  if (!f) return out;
  std::string line;
  while (next_line(f, &line)) {
    // Whatever the file holds, a header line never carries a CR of its own.
    std::erase(line, '\r');
    if (line.empty()) {
      if (notes) notes->push_back(format_text(BLANK_LINE_WARNING, std::string(path).c_str()));
      continue;
    }
    std::size_t first = line.find('`');
    std::size_t second = first == line.npos ? line.npos : line.find('`', first + 1);
    // A line with fewer than two backquotes is copied as it is.
    if (second == line.npos) {
      out += line;
      out += '\n';
      continue;
    }
    // The command's output replaces everything from the first backquote to the end of the line.
    std::string prefix = line.substr(0, first);
    std::string command = line.substr(first + 1, second - first - 1);
    (void)platform::remove_file(output_file);
    (void)run(command + " > " + command_line_path(output_file));
    // The output file was removed before the run, so a file found here is this command's; the
    // run's status is not checked, and no file counts as failure.
    std::FILE* o = platform::open_file(output_file, "rb");
    if (!o) {
      if (notes) notes->push_back(format_text(COMMAND_FAILED, command.c_str()));
      continue;
    }
    std::string text;
    bool any = false;
    while (next_line(o, &text)) {
      std::erase(text, '\r');
      if (!any) {
        // Example: prefix "X-Note: " (8) with a 60-character first line stays under 80 and on one
        // line; a longer one moves to a tab-indented line.
        if (prefix.size() + text.size() < USER_HEADER_WIDTH)
          out += prefix + text + "\n";
        else
          out += prefix + "\n\t" + text + "\n";
        any = true;
      } else if (!text.empty()) {
        // An empty continuation would read as the end of the header block.
        out += "\t" + text + "\n";
      }
    }
    std::fclose(o);
    (void)platform::remove_file(output_file);
    if (!any) out += prefix + "\n";
  }
  std::fclose(f);
  return out;
}

int append_outgoing_copy(std::string_view target, std::string_view header,
                         std::string_view body_path, BodyCopy& c, std::int64_t now,
                         std::string* err) {
  std::FILE* body = platform::open_file(body_path, "rb");
  if (!body) {
    // An unreadable body returns 1, set apart from the -1 of other failures.
    if (err) *err = system_error(errno);
    return 1;
  }
  MessageWriter write = [&](std::FILE* f, std::string* e) {
    if (!write_text(f, header)) {
      if (e) *e = system_error(errno ? errno : EIO);
      return -1;
    }
    return copy_message_across(body, f, c, e) == BODY_OK ? 0 : -1;
  };
  int r = append_outgoing_copy(target, write, now, err);
  std::fclose(body);
  return r;
}

int append_outgoing_copy(std::string_view target, const MessageWriter& write, std::int64_t now,
                         std::string* err) {
  // Gathered first, then added to the folder whole under its locks, in the
  // folder's own form (its separators, its line end).
  NewMessage m;
  std::string why;
  // An error text from start or from the writer is kept; without one, errno's text is used.
  if (m.start(target, &why) != 0 || write(m.file(), &why) != 0) {
    if (err) *err = why.empty() ? system_error(errno ? errno : EIO) : why;
    return -1;
  }
  NewMessageSetup setup;
  // The copy is appended with "mailer-daemon" as its sender and now as its time.
  setup.sender = std::string(COPY_SENDER);
  setup.now = now;
  if (append_new_message(target, m, setup, &why) != 0) {
    if (err) *err = why;
    return -1;
  }
  return 0;
}

}  // namespace vek
