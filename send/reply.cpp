// Replies, group replies, forwards and bounces: the parts that need no
// terminal.  Header keywords are matched without regard to case; mail
// programs write "CC:" and "cc:" as often as "Cc:".
#include "send/reply.h"

#include <cerrno>

#include "env/errno.h"
#include "env/strings.h"
#include "platform/fs.h"

namespace vek {
namespace {

constexpr std::size_t MAX_HOPS = 34;  // the route pieces a return address may have
constexpr const char* HOPS_DROPPED = "Can't build return address. Hit MAX_HOPS limit!";
constexpr const char* PARTS_KEPT = "Can't build return address - hit MAX_HOPS limit!";
constexpr const char* SEEK_FAILED = "VEK [seek] couldn't read %d bytes into file (%s).";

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

bool seek_to(std::FILE* f, std::int64_t offset, std::string* err) {
  errno = 0;
  if (f && offset >= 0 && std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0) return true;
  *err =
      format_text(SEEK_FAILED, static_cast<int>(offset), error_text(errno ? errno : EBADF).c_str());
  return false;
}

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
        kept->resize(k + 1);
        seen = true;
        break;
      }
    if (seen) continue;
    if (kept->size() == MAX_HOPS) return false;
    kept->push_back(p);
  }
  return true;
}

}  // namespace

std::string reply_subject(std::string_view subject) {
  if (subject.empty()) return "Re: your mail";
  if (subject.starts_with("Re:") || subject.starts_with("RE:") || subject.starts_with("re:"))
    return std::string(subject);
  return "Re: " + std::string(subject);
}

std::string forward_subject(std::string_view subject) {
  if (subject.empty()) return "Forwarded mail...";
  if (subject.size() >= 6 && subject.ends_with("(fwd)")) return std::string(subject);
  return std::string(subject) + " (fwd)";
}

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
  if (item.back() == ')' && item.find('(') != std::string_view::npos) {
    std::size_t open = item.find('(');
    *address = trim_right_view(item.substr(0, open));
    *comment = item.substr(open);
  } else if (item.back() == '>' && item.find('<') != std::string_view::npos) {
    std::size_t lt = item.find('<');
    *address = item.substr(lt + 1, item.size() - lt - 2);
    *comment = "(" + std::string(trim_right_view(item.substr(0, lt))) + ")";
  } else {
    std::size_t w = 0;
    while (w < item.size() && !blank(item[w])) ++w;
    *address = item.substr(0, w);
    if (w < item.size()) *pos = start + w;  // the next call takes the next word
  }
  return true;
}

int optimize_and_add(std::string_view address, std::string* list, std::string* note) {
  if (list_contains(*list, address)) return ALREADY_LISTED;
  std::vector<std::string> hops;
  if (!without_loops(split_at(address, "!"), &hops)) {
    *note = HOPS_DROPPED;
    return TOO_MANY_HOPS;
  }
  std::string& last = hops.back();
  if (last.find('@') != std::string::npos) {
    std::vector<std::string> parts;
    if (!without_loops(split_at(last, "%@"), &parts)) {
      *note = PARTS_KEPT;
    } else {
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

int group_reply_copies(std::FILE* folder, const MessageHeader& h, std::string_view return_address,
                       const std::function<bool(std::string_view)>& keep, std::string* list,
                       std::vector<std::string>* notes, std::string* err) {
  // The route back: up to the last '!' (before the first of '@' and '%'
  // when the address holds both), and from that '@' or '%' on.
  std::string_view ra = return_address;
  std::size_t p = std::string_view::npos;
  if (ra.find('@') != std::string_view::npos && ra.find('%') != std::string_view::npos)
    p = ra.find_first_of("@%");
  std::size_t bang = ra.rfind('!', p == std::string_view::npos ? std::string_view::npos : p);
  std::string prefix(bang == std::string_view::npos ? std::string_view() : ra.substr(0, bang + 1));
  std::string suffix(p == std::string_view::npos ? std::string_view() : ra.substr(p));
  if (!seek_to(folder, h.offset, err)) return -1;
  std::string line;
  bool in_list = false;
  for (std::int32_t n = 0; n < h.lines && platform::read_text_line(folder, &line); ++n) {
    if (n == 0 && line.starts_with("From ")) continue;
    if (line.empty() || line.starts_with("From ") || line.starts_with("\x01\x01")) break;
    std::size_t from = 0;
    if (blank(line[0])) {
      if (!in_list) continue;
    } else {
      in_list = starts_with_nocase(line, "To:") || starts_with_nocase(line, "Cc:");
      if (!in_list) continue;
      from = line.find(':') + 1;
    }
    std::string address, comment;
    while (break_down_tolist(line, &from, &address, &comment)) {
      if (address.empty() || !keep(address)) continue;
      std::string note;
      if (optimize_and_add(prefix + address + suffix, list, &note) == TOO_MANY_HOPS)
        notes->push_back(note + " (" + address + ")");
    }
  }
  return 0;
}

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
      if (c == '@' && converted) break;
      if (c == '%') {
        c = '@';
        converted = true;
      }
      shortform += c;
    }
    name = shortform == fullname || shortform == login ? std::string(fullname) : shortform;
  }
  // The text becomes a header line: a line end in it would start another.
  for (char& c : name)
    if (c == '\r' || c == '\n') c = ' ';
  std::string id = h.messageid.empty() ? "<no.id>" : h.messageid;
  return format_text("%s; from \"%s\" at %s %s, %s %s", id.c_str(), name.c_str(), h.month.c_str(),
                     h.day.c_str(), h.year.c_str(), h.time.c_str());
}

int write_message_text(std::FILE* folder, const MessageHeader& h, CopyMode mode,
                       std::string_view prefix, bool no_header, std::FILE* out, std::string* err) {
  if (!seek_to(folder, h.offset, err)) return -1;
  if (mode != CopyMode::QUOTE) no_header = false;
  std::string line, text;
  bool in_header = true, skipping = false;
  for (std::int32_t n = 0; n < h.lines && platform::read_text_line(folder, &line); ++n) {
    if (line.starts_with("From ") || line.starts_with("\x01\x01")) continue;
    if (in_header) {
      if (line.size() < 2) {
        in_header = false;
      } else if (blank(line[0])) {
        if (skipping) continue;
      } else if (line.find(':') != std::string::npos) {
        skipping = no_header || starts_with_nocase(line, "Status:");
        if (mode == CopyMode::FORWARD)
          skipping = skipping || starts_with_nocase(line, "Received:") ||
                     line.starts_with(">From") || starts_with_nocase(line, "Return-Path:");
        if (mode == CopyMode::BOUNCE) skipping = skipping || starts_with_nocase(line, "Sender:");
        if (skipping) continue;
      } else {
        in_header = false;
      }
    }
    text.append(prefix);
    text += line;
    text += '\n';
    if (text.size() >= 1 << 16) {
      if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) break;
      text.clear();
    }
  }
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::ferror(out)) {
    *err = error_text(errno ? errno : EIO);
    return -1;
  }
  return 0;
}

}  // namespace vek
