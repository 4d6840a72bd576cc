// Replies, group replies, forwards and bounces: the parts that need no
// terminal.  Header keywords are matched without regard to case; mail
// programs write "CC:" and "cc:" as often as "Cc:".
#include "send/reply.h"

#include <cerrno>

#include "env/errno.h"
#include "env/strings.h"
#include "folder/store.h"
#include "mime/message.h"
#include "mime/textview.h"
#include "platform/fs.h"
#include "platform/private_file.h"
#include "platform/spawn.h"
#include "send/mime_out.h"

namespace vek {
namespace {

// without_loops refuses a route once a 35th distinct piece would have to be kept.
constexpr std::size_t MAX_HOPS = 34;  // the route pieces a return address may have
// Noted when the '!' route is too long; the address is then not added at all.
constexpr const char* HOPS_DROPPED = "Can't build return address. Hit MAX_HOPS limit!";
// Noted when the '%' and '@' parts of the last hop are too many; the address is still added, with
// that hop left as it was.
constexpr const char* PARTS_KEPT = "Can't build return address - hit MAX_HOPS limit!";
// Filled by read_lines with the message's display position and the reason the read failed.
constexpr const char* SEEK_FAILED = "VEK [seek] couldn't read %d bytes into file (%s).";

// Compares ASCII letters without case, one byte at a time; a prefix longer than the text never
// matches.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
  return true;
}

bool blank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trim_right_view(std::string_view t) {
  while (!t.empty() && blank(t.back())) t.remove_suffix(1);
  return t;
}

// Calls `each(line)` for the message's lines (without their ends) until
// it returns false.  0, or -1 with *err saying where the message is.
template <typename Each>
int read_lines(const FolderState& f, const MessageHeader& h, Each each, std::string* err) {
  std::string why;
  if (each_message_line_until(f, h, each, &why) == 0) return 0;
  *err = format_text(SEEK_FAILED, static_cast<int>(display_position(f, h)), why.c_str());
  return -1;
}

// Starts with one empty piece, so empty text gives {""} and adjacent separators give empty pieces:
// "a!!b" gives {"a", "", "b"}.
std::vector<std::string> split_at(std::string_view text, std::string_view separators) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (separators.find(c) != std::string_view::npos)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// Keeps each piece once: a piece seen before cuts the kept list back to
// its first occurrence (the route went round a loop).  False when more
// than MAX_HOPS pieces would be kept.
bool without_loops(const std::vector<std::string>& pieces, std::vector<std::string>* kept) {
  kept->clear();
  for (const std::string& p : pieces) {
    bool seen = false;
    for (std::size_t k = 0; k < kept->size(); ++k)
      if ((*kept)[k] == p) {
        // Pieces a, b, c, b, d: after c the list is a, b, c; the second b cuts it back to a, b;
        // then d gives a, b, d.
        kept->resize(k + 1);
        seen = true;
        break;
      }
    if (seen) continue;
    // The limit is checked only before adding a new piece, so a cut-back can bring a long route
    // under it again.
    if (kept->size() == MAX_HOPS) return false;
    kept->push_back(p);
  }
  return true;
}

}  // namespace

std::string reply_subject(std::string_view subject) {
  if (subject.empty()) return "Re: your mail";
  // Only these three spellings count as already answered; any other subject gets another "Re: " in
  // front.
  if (subject.starts_with("Re:") || subject.starts_with("RE:") || subject.starts_with("re:"))
    return std::string(subject);
  return "Re: " + std::string(subject);
}

std::string forward_subject(std::string_view subject) {
  if (subject.empty()) return "Forwarded mail...";
  // A subject that is just "(fwd)" is five bytes, so it fails the size test and becomes "(fwd)
  // (fwd)".
  if (subject.size() >= 6 && subject.ends_with("(fwd)")) return std::string(subject);
  return std::string(subject) + " (fwd)";
}

// Reads one item of a comma-separated list from *pos and moves *pos past it; false for an empty
// item, such as the one between ",,".
bool break_down_tolist(std::string_view text, std::size_t* pos, std::string* address,
                       std::string* comment) {
  address->clear();
  comment->clear();
  std::size_t start = std::min(*pos, text.size());
  while (start < text.size() && blank(text[start])) ++start;
  std::size_t comma = text.find(',', start);
  std::size_t end = comma == std::string_view::npos ? text.size() : comma;
  *pos = comma == std::string_view::npos ? text.size() : comma + 1;
  std::string_view item = trim_right_view(text.substr(start, end - start));
  if (item.empty()) return false;
  // "joe (Joe Bloggs)" gives address "joe" and comment "(Joe Bloggs)".
  if (item.back() == ')' && item.find('(') != std::string_view::npos) {
    std::size_t open = item.find('(');
    *address = trim_right_view(item.substr(0, open));
    *comment = item.substr(open);
  } else if (item.back() == '>' && item.find('<') != std::string_view::npos) {
    std::size_t lt = item.find('<');
    *address = item.substr(lt + 1, item.size() - lt - 2);
    *comment = "(" + std::string(trim_right_view(item.substr(0, lt))) + ")";
  } else {
    // For text "a b, c": item "a b" gives "a" with *pos at 1; the next call skips the blank and
    // reads "b" with *pos at 4; the third reads "c".
    std::size_t w = 0;
    while (w < item.size() && !blank(item[w])) ++w;
    *address = item.substr(0, w);
    if (w < item.size()) *pos = start + w;  // the next call takes the next word
  }
  return true;
}

// Address "a!b!a!c%d@e" becomes hops a, b, a, c%d@e, then a, c%d@e after the loop is cut; its last
// hop splits into c, d, e and rejoins as "c%d@e", giving "a!c%d@e" appended after ", ".
int optimize_and_add(std::string_view address, std::string* list, std::string* note) {
  if (list_contains(*list, address)) return ALREADY_LISTED;
  std::vector<std::string> hops;
  if (!without_loops(split_at(address, "!"), &hops)) {
    *note = HOPS_DROPPED;
    return TOO_MANY_HOPS;
  }
  // hops is never empty: split_at yields at least one piece, and without_loops always keeps the
  // first.
  std::string& last = hops.back();
  if (last.find('@') != std::string::npos) {
    std::vector<std::string> parts;
    if (!without_loops(split_at(last, "%@"), &parts)) {
      *note = PARTS_KEPT;
    } else {
      // Rejoins with '%' between the parts and '@' before the last: "u%h@h" keeps u, h and becomes
      // "u@h".
      std::string joined = parts[0];
      for (std::size_t i = 1; i < parts.size(); ++i)
        joined += (i + 1 == parts.size() ? "@" : "%") + parts[i];
      last = joined;
    }
  }
  std::string route;
  for (const std::string& h : hops) {
    if (!route.empty()) route += '!';
    route += h;
  }
  if (!list->empty()) *list += ", ";
  *list += route;
  return ADDED;
}

int group_reply_copies(const FolderState& f, const MessageHeader& h,
                       std::string_view return_address,
                       const std::function<bool(std::string_view)>& keep, std::string* list,
                       std::vector<std::string>* notes, std::string* err) {
  // The route back: up to the last '!' (before the first of '@' and '%'
  // when the address holds both), and from that '@' or '%' on.
  std::string_view ra = return_address;
  // "a!b!x@y" has no '%', so only the prefix "a!b!" is taken; "gw!u%h@relay" gives prefix "gw!"
  // and suffix "%h@relay", so copy "x" becomes "gw!x%h@relay".
  std::size_t p = std::string_view::npos;
  if (ra.find('@') != std::string_view::npos && ra.find('%') != std::string_view::npos)
    p = ra.find_first_of("@%");
  std::size_t bang = ra.rfind('!', p == std::string_view::npos ? std::string_view::npos : p);
  std::string prefix(bang == std::string_view::npos ? std::string_view() : ra.substr(0, bang + 1));
  std::string suffix(p == std::string_view::npos ? std::string_view() : ra.substr(p));
  bool in_list = false, first = true;
  return read_lines(
      f, h,
      [&](std::string_view line) {
        bool opening = first;
        first = false;
        // Only a From_ separator on the first line is skipped; later, an empty line, a From_ line
        // or a control-A pair ends the header and stops the read.
        if (opening && line.starts_with("From ")) return true;
        if (line.empty() || line.starts_with("From ") || line.starts_with("\x01\x01")) return false;
        std::size_t from = 0;
        // A continuation line is taken only when it continues a To or Cc field.
        if (blank(line[0])) {
          if (!in_list) return true;
        } else {
          in_list = starts_with_nocase(line, "To:") || starts_with_nocase(line, "Cc:");
          if (!in_list) return true;
          // The colon is surely there, since the line starts with "To:" or "Cc:".
          from = line.find(':') + 1;
        }
        std::string address, comment;
        while (break_down_tolist(line, &from, &address, &comment)) {
          // Addresses the caller's filter rejects are passed over; ones already in the list are
          // dropped without a note.
          if (address.empty() || !keep(address)) continue;
          std::string note;
          if (optimize_and_add(prefix + address + suffix, list, &note) == TOO_MANY_HOPS)
            notes->push_back(note + " (" + address + ")");
        }
        return true;
      },
      err);
}

// A From address without '!' is kept whole; with one, only the text after the next-to-last '!',
// '@' or ':' is kept.
std::string in_reply_to_text(const MessageHeader& h, std::string_view login,
                             std::string_view fullname) {
  std::string name = h.from;
  if (name.find('!') != std::string::npos) {
    std::size_t last = name.find_last_of("!@:");
    std::size_t second = last == 0 || last == std::string::npos
                             ? std::string::npos
                             : name.find_last_of("!@:", last - 1);
    std::string_view tail = second == std::string::npos ? std::string_view(name)
                                                        : std::string_view(name).substr(second + 1);
    std::string shortform;
    bool converted = false;
    for (char c : tail) {
      // "gw!host!user%site@relay" leaves tail "user%site@relay"; the '%' becomes '@' and the next
      // '@' ends it, giving "user@site".
      if (c == '@' && converted) break;
      if (c == '%') {
        c = '@';
        converted = true;
      }
      shortform += c;
    }
    // A short form equal to the user's own login or full name is shown as the full name.
    name = shortform == fullname || shortform == login ? std::string(fullname) : shortform;
  }
  // The text becomes a header line: a line end in it would start another.
  for (char& c : name)
    if (c == '\r' || c == '\n') c = ' ';
  std::string id = h.messageid.empty() ? "<no.id>" : h.messageid;
  // A name that is not ASCII goes as RFC 2047 words, which may not stand
  // inside quotes.
  std::string words = header_text(name, "", 0);
  // Unchanged text is plain ASCII and goes in quotes; encoded words go without them.
  std::string shown = words == name ? "\"" + name + "\"" : words;
  return format_text("%s; from %s at %s %s, %s %s", id.c_str(), shown.c_str(), h.month.c_str(),
                     h.day.c_str(), h.year.c_str(), h.time.c_str());
}

int write_message_text(const FolderState& f, const MessageHeader& h, CopyMode mode,
                       std::string_view prefix, bool no_header, std::FILE* out, std::string* err,
                       bool header_only) {
  // Header fields can be left out only in quoting; every other mode keeps the header.
  if (mode != CopyMode::QUOTE) no_header = false;
  std::string text;
  bool in_header = true, skipping = false, failed = false, first = true;
  int r = read_lines(
      f, h,
      [&](std::string_view line) {
        // Only the folder's separator is left out: a body line that begins
        // "From " (a Maildir file never quotes one) is the sender's text.
        const bool opening = first;
        first = false;
        if (opening && (line.starts_with("From ") || line.starts_with("\x01\x01"))) return true;
        if (in_header) {
          // A line shorter than two bytes ends the header, as does a line that starts without a
          // blank and holds no ':'.
          if (line.size() < 2) {
            in_header = false;
            if (header_only) return false;
          } else if (blank(line[0])) {
            if (skipping) return true;
          } else if (line.find(':') != std::string::npos) {
            // Skipping is decided at each field's first line, and its continuation lines follow
            // that choice.
            skipping = no_header || starts_with_nocase(line, "Status:");
            if (mode == CopyMode::FORWARD)
              skipping = skipping || starts_with_nocase(line, "Received:") ||
                         line.starts_with(">From") || starts_with_nocase(line, "Return-Path:");
            if (mode == CopyMode::BOUNCE)
              skipping = skipping || starts_with_nocase(line, "Sender:");
            // A header-only copy also leaves out the MIME fields and stops at the end of the
            // header.
            if (header_only)
              skipping = skipping || starts_with_nocase(line, "Content-Type:") ||
                         starts_with_nocase(line, "Content-Transfer-Encoding:") ||
                         starts_with_nocase(line, "MIME-Version:");
            if (skipping) return true;
          } else {
            in_header = false;
            if (header_only) return false;
          }
        }
        text.append(prefix);
        text += line;
        text += '\n';
        // The text is written in chunks of at least 64 KiB so a large message is not held whole.
        if (text.size() >= 1 << 16) {
          if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
            failed = true;
            return false;
          }
          text.clear();
        }
        return true;
      },
      err);
  if (r != 0) return -1;
  // Flushes the rest and checks the stream; with no errno set the error is reported as EIO.
  if (failed || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::ferror(out)) {
    *err = error_text(errno ? errno : EIO);
    return -1;
  }
  return 0;
}

// Appends every message line with an LF to *text, which is not cleared first; only an opening
// separator line is left out.
int read_message_bytes(const FolderState& f, const MessageHeader& h, std::string* text,
                       std::string* err) {
  bool first = true;
  return read_lines(
      f, h,
      [&](std::string_view line) {
        bool opening = first;
        first = false;
        if (opening && (line.starts_with("From ") || line.starts_with("\x01\x01"))) return true;
        *text += line;
        *text += '\n';
        return true;
      },
      err);
}

std::string reply_references(std::string_view message_text) {
  PartShow show;
  // Only the header is parsed; with no blank line, npos + 1 wraps to 0 and an empty text is
  // parsed.
  show.text = std::string(message_text.substr(0, message_text.find("\n\n") + 1));
  parse_message(&show);
  if (show.parts.empty()) return "";
  std::vector<std::string> ids;
  auto take = [&](const std::string* value) {
    if (!value) return;
    for (std::size_t open = value->find('<'); open != std::string::npos;
         open = value->find('<', open + 1)) {
      std::size_t close = value->find('>', open);
      if (close == std::string::npos) break;
      std::string id = value->substr(open, close - open + 1);
      // Only a plain identifier may go into our header.
      if (id.find_first_of(" \t\r\n", 0) == std::string::npos && id.size() > 2) ids.push_back(id);
      // The next search starts after this '>', so each identifier is taken once.
      open = close;
    }
  };
  take(header_value(show.parts[0], "References"));
  std::size_t before = ids.size();
  take(header_value(show.parts[0], "Message-ID"));
  // Only the first identifier in the Message-ID field is kept.
  if (ids.size() > before + 1) ids.resize(before + 1);
  constexpr std::size_t MOST = 20;
  // Keeps the first identifier and the last nineteen: of 25, those at 1 to 5 go, leaving 20.
  if (ids.size() > MOST) ids.erase(ids.begin() + 1, ids.end() - (MOST - 1));
  std::string out;
  for (const std::string& id : ids) {
    // Identifiers are folded one to a line, each continuation led by a space.
    if (!out.empty()) out += "\n ";
    out += id;
  }
  return out;
}

namespace {

bool is_plain_text(const PartNode& p) {
  return p.content_type == "text/plain" && p.disposition != "attachment";
}
bool is_html_text(const PartNode& p) {
  return p.content_type == "text/html" && p.disposition != "attachment";
}

}  // namespace

// Picks the first plain-text leaf, else the first HTML leaf, as the quoted text, and lists every
// other leaf in d.others; a message with neither Content-Type nor Content-Transfer-Encoding on top
// yields empty text.
DecodedText decoded_text(const PartShow& show, std::string_view charset,
                         const std::string& html_file, const HtmlRenderer& render) {
  DecodedText d;
  if (show.parts.empty()) return d;
  const PartNode& top = show.parts[0];
  d.mime = header_value(top, "Content-Type") || header_value(top, "Content-Transfer-Encoding");
  if (!d.mime) return d;
  // A part with no Content-Type is text/plain (RFC 2045), so the top of a
  // message with only an encoding is found as plain text too.
  int chosen = -1;
  for (std::size_t i = 0; i < show.parts.size() && chosen < 0; ++i)
    if (show.parts[i].leaf && is_plain_text(show.parts[i])) chosen = static_cast<int>(i);
  bool html = false;
  for (std::size_t i = 0; i < show.parts.size() && chosen < 0; ++i)
    if (show.parts[i].leaf && is_html_text(show.parts[i])) {
      chosen = static_cast<int>(i);
      html = true;
    }
  if (chosen >= 0) {
    const PartNode& p = show.parts[static_cast<std::size_t>(chosen)];
    std::string text = part_text(show, p, charset, nullptr);
    if (html) {
      std::string rendered, err;
      // The HTML is rendered through a private file that is removed afterwards; when writing or
      // rendering fails, the raw HTML text is quoted.
      if (platform::write_private_file(platform::host_path(html_file), text, &err) == 0 &&
          render(html_file, &rendered))
        text = rendered;
      (void)platform::remove_file(html_file);
    }
    if (!text.empty() && text.back() != '\n') text += '\n';
    d.text = text;
  }
  for (std::size_t i = 0; i < show.parts.size(); ++i) {
    if (!show.parts[i].leaf || static_cast<int>(i) == chosen) continue;
    // The other alternative of the quoted text is the same text again.
    const PartNode& p = show.parts[i];
    int parent = p.parent;
    bool sibling_alternative =
        chosen >= 0 && parent >= 0 &&
        parent == show.parts[static_cast<std::size_t>(chosen)].parent &&
        show.parts[static_cast<std::size_t>(parent)].content_type == "multipart/alternative";
    // Leaves out the chosen text's siblings inside a multipart/alternative, since they hold the
    // same text again.
    if (sibling_alternative) continue;
    d.others.push_back(static_cast<int>(i));
  }
  return d;
}

bool render_html_with_dumpers(const std::string& html_path, std::string_view charset,
                              std::string* out) {
  std::string cs(charset);
  const std::vector<std::vector<std::string>> dumpers = {
      {"w3m", "-dump", "-T", "text/html", "-I", cs, "-O", cs, html_path},
      {"lynx", "-dump", "-force_html", "-nolist", "-assume_charset=" + cs, "-display_charset=" + cs,
       html_path},
      {"elinks", "-dump", "-dump-charset", cs, html_path},
  };
  // The dumpers are tried in order; the first that exits 0 with some output, capped at 64 MiB,
  // wins, and the others are passed over.
  for (const auto& argv : dumpers) {
    std::string text;
    platform::Command c;
    c.argv = argv;
    c.output = &text;
    c.output_limit = 64 << 20;
    c.quiet_errors = true;
    if (platform::run(c) == 0 && !text.empty()) {
      *out = text;
      return true;
    }
  }
  return false;
}

// Measures every line, the separator included, without its line end; 0 for a message with no
// lines, -1 when reading fails.
long longest_message_line(const FolderState& f, const MessageHeader& h, std::string* err) {
  long most = 0;
  int r = read_lines(
      f, h,
      [&](std::string_view line) {
        if (static_cast<long>(line.size()) > most) most = static_cast<long>(line.size());
        return true;
      },
      err);
  return r == 0 ? most : -1;
}

}  // namespace vek
