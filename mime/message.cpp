#include "mime/message.h"

#include <cstring>

#include "env/strings.h"
#include "mime/header_words.h"
#include "platform/charset.h"
#include "platform/fs.h"

namespace vek {
namespace {

constexpr std::string_view DEFAULT_TYPE = "text/plain";
constexpr std::string_view DIGEST_DEFAULT_TYPE = "message/rfc822";
constexpr std::string_view NO_BOUNDARY_NOTE = "Cannot find boundary string...";
constexpr std::string_view NO_START_NOTE =
    "A multipart without its first boundary line: shown whole";
constexpr std::string_view TOO_DEEP_NOTE =
    "Parts nested deeper than 64 levels: the rest is shown as it is";
constexpr std::string_view HEADERS_CUT_NOTE = "Part headers without an empty line after them";
constexpr std::string_view NO_CLOSE_NOTE = "A multipart without its closing boundary line";
constexpr std::string_view HEADERS_EOF_NOTE = "The file ends inside the headers";

// One line of the text: [start, end) without its line end, `next` after it.
struct Line {
  std::size_t start, end, next;
};

// Where a body stopped: at a boundary line of the stack (level counts from
// the outermost, 0), or at the end of the text (level -1).
struct Stop {
  std::size_t line_start;  // first byte of the boundary line, or the text's size
  std::size_t next;        // first byte after it
  int level;
  bool closing;  // the marker was followed by "--"
};

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// A header line: a name of printable characters other than ':' and then ':'.
bool is_header_line(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == ':') return true;
    if (c < 0x21 || c > 0x7e) return false;
  }
  return false;
}

std::string unquote(std::string_view v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    std::string out;
    for (std::size_t i = 1; i + 1 < v.size(); ++i) {
      if (v[i] == '\\' && i + 2 < v.size()) ++i;
      out += v[i];
    }
    return out;
  }
  return std::string(v);
}

// "type/sub; a=1; b="x;y"": the parameters after the first ';', split at each
// ';' outside double quotes.  Returns the part before the first ';'.
std::string_view split_params(std::string_view value, std::vector<MimeParam>* params,
                              std::vector<std::string>* notes) {
  std::size_t semi = value.find(';');
  std::string_view head = value.substr(0, semi);
  if (semi == std::string_view::npos) return head;
  std::size_t i = semi + 1;
  while (i <= value.size()) {
    bool quoted = false;
    std::size_t j = i;
    for (; j < value.size(); ++j) {
      char c = value[j];
      if (quoted && c == '\\' && j + 1 < value.size()) {
        ++j;
      } else if (c == '"') {
        quoted = !quoted;
      } else if (c == ';' && !quoted) {
        break;
      }
    }
    std::string_view p = trim(value.substr(i, j - i));
    if (!p.empty()) {
      std::size_t eq = p.find('=');
      if (eq == std::string_view::npos) {
        notes->push_back(format_text("Ignoring unparsable content-type parameter: '%.*s'",
                                     static_cast<int>(p.size()), p.data()));
      } else {
        params->push_back({lower_copy(trim(p.substr(0, eq))), unquote(trim(p.substr(eq + 1)))});
      }
    }
    i = j + 1;
  }
  return head;
}

class Parser {
 public:
  explicit Parser(PartShow* show) : show_(show), d_(show->text) {}

  void run() {
    (void)entity(0, DEFAULT_TYPE, -1, 0);
    if (!show_->parts.empty()) show_->parts[0].entity_end = d_.size();
  }

 private:
  PartShow* show_;
  std::string_view d_;
  std::vector<std::string> markers_;  // "--" and the boundary, outermost first
  int document_ = 1;
  int part_ = 1;

  Line line_at(std::size_t pos) const {
    const char* base = d_.data();
    const void* nl = std::memchr(base + pos, '\n', d_.size() - pos);
    std::size_t next =
        nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - base) + 1 : d_.size();
    std::size_t end = nl ? next - 1 : d_.size();
    if (end > pos && d_[end - 1] == '\r') --end;
    return {pos, end, next};
  }

  // Whether the line is a boundary of the stack, innermost first.  A marker
  // counts when the line holds only it (and "--" for the closing one), or
  // when a blank follows it: "--b-1" is not the boundary "b".
  bool boundary(const Line& l, Stop* stop) const {
    std::string_view line = d_.substr(l.start, l.end - l.start);
    if (line.size() < 2 || line[0] != '-' || line[1] != '-') return false;
    for (int level = static_cast<int>(markers_.size()) - 1; level >= 0; --level) {
      const std::string& m = markers_[static_cast<std::size_t>(level)];
      if (!line.starts_with(m)) continue;
      std::string_view rest = line.substr(m.size());
      bool closing = rest.starts_with("--");
      if (closing) rest.remove_prefix(2);
      if (!rest.empty() && rest[0] != ' ' && rest[0] != '\t') continue;
      *stop = {l.start, l.next, level, closing};
      return true;
    }
    return false;
  }

  Stop scan(std::size_t pos) const {
    Stop stop{d_.size(), d_.size(), -1, false};
    if (markers_.empty()) return stop;
    while (pos < d_.size()) {
      // Only a line that begins with "--" can be a boundary.
      if (d_[pos] == '-') {
        Line l = line_at(pos);
        if (boundary(l, &stop)) return stop;
        pos = l.next;
        continue;
      }
      const void* nl = std::memchr(d_.data() + pos, '\n', d_.size() - pos);
      if (!nl) break;
      pos = static_cast<std::size_t>(static_cast<const char*>(nl) - d_.data()) + 1;
    }
    return {d_.size(), d_.size(), -1, false};
  }

  // The end of a body that stops at `stop`: the line end before a boundary
  // belongs to the boundary.
  std::size_t body_end(std::size_t body_start, const Stop& stop) const {
    std::size_t end = stop.line_start;
    // At the end of the text inside a multipart, the closing line is
    // missing, and the last line end went with it.
    bool boundary_follows = stop.level >= 0 || !markers_.empty();
    if (boundary_follows && end > body_start && d_[end - 1] == '\n') {
      --end;
      if (end > body_start && d_[end - 1] == '\r') --end;
    }
    return end < body_start ? body_start : end;
  }

  PartNode& node(int index) { return show_->parts[static_cast<std::size_t>(index)]; }

  void note(std::string_view text) {
    if (show_->notes.size() < 100) show_->notes.emplace_back(text);
  }

  // Reads the header block at `pos` into the node.  Returns true with the
  // body's start set, or false with *stop set when a boundary line or the
  // end of the text came first.
  bool read_headers(int index, std::size_t pos, Stop* stop) {
    auto& fields = node(index).headers;
    bool first = true;
    while (pos < d_.size()) {
      Line l = line_at(pos);
      if (!markers_.empty() && boundary(l, stop)) {
        note(HEADERS_CUT_NOTE);
        node(index).body_start = l.start;
        return false;
      }
      std::string_view line = d_.substr(l.start, l.end - l.start);
      if (line.empty()) {
        node(index).body_start = l.next;
        return true;
      }
      if ((line[0] == ' ' || line[0] == '\t') && !fields.empty()) {
        fields.back().value += line;
      } else if (first && line.starts_with("From ")) {
        // the separator line of a folder: not a header
      } else if (is_header_line(line)) {
        std::size_t colon = line.find(':');
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value[0] == ' ' || value[0] == '\t')) value.remove_prefix(1);
        fields.push_back({std::string(line.substr(0, colon)), std::string(value)});
      } else {
        // Not a header: the headers have ended without their empty line and
        // this line is the first of the body.
        node(index).body_start = l.start;
        return true;
      }
      first = false;
      pos = l.next;
    }
    if (!fields.empty()) note(HEADERS_EOF_NOTE);
    node(index).body_start = d_.size();
    *stop = {d_.size(), d_.size(), -1, false};
    return false;
  }

  void classify(int index, std::string_view default_type) {
    PartNode& n = node(index);
    std::string type(default_type);
    if (const std::string* ct = header_value(n, "content-type")) {
      std::string lower = lower_copy(trim(split_params(*ct, &n.params, &show_->notes)));
      std::size_t slash = lower.find('/');
      if (slash != std::string::npos && lower.find('/', slash + 1) == std::string::npos)
        type = lower;
    }
    n.content_type = type;
    if (const std::string* cte = header_value(n, "content-transfer-encoding")) {
      n.encoding_text = std::string(trim(*cte));
      bool known = true;
      n.encoding = encoding_named(n.encoding_text, &known);
      if (!known)
        note(format_text("Ignoring unrecognized Content-Transfer-Encoding value: %s",
                         n.encoding_text.c_str()));
    }
    if (const std::string* cd = header_value(n, "content-disposition"))
      n.disposition = lower_copy(trim(split_params(*cd, &n.disposition_params, &show_->notes)));
  }

  // The mode of a leaf: that of the nearest multipart above it.
  char mode_of(int parent) {
    for (int p = parent; p >= 0; p = node(p).parent) {
      const std::string& t = node(p).content_type;
      if (!t.starts_with("multipart/")) continue;
      if (t == "multipart/parallel") return 'P';
      if (t == "multipart/alternative") return 'A';
      return 'M';
    }
    return 'M';
  }

  Stop leaf(int index) {
    PartNode& n = node(index);
    n.leaf = true;
    n.document = document_;
    n.part = part_++;
    n.mode = mode_of(n.parent);
    Stop s = scan(n.body_start);
    node(index).body_end = body_end(node(index).body_start, s);
    return s;
  }

  Stop entity(std::size_t pos, std::string_view default_type, int parent, int depth) {
    int index = static_cast<int>(show_->parts.size());
    Stop s = entity_at(index, pos, default_type, parent, depth);
    node(index).entity_end = body_end(node(index).header_start, s);
    return s;
  }

  Stop entity_at(int index, std::size_t pos, std::string_view default_type, int parent, int depth) {
    show_->parts.emplace_back();
    node(index).parent = parent;
    node(index).depth = depth;
    node(index).header_start = pos;
    Stop stop{};
    bool has_body = read_headers(index, pos, &stop);
    classify(index, default_type);
    if (!has_body) {
      PartNode& n = node(index);
      n.document = document_;
      n.part = part_++;
      n.mode = mode_of(parent);
      n.body_end = n.body_start;
      return stop;
    }
    const std::string type = node(index).content_type;
    if (depth >= MAX_MIME_DEPTH &&
        (type.starts_with("multipart/") || type.starts_with("message/"))) {
      note(TOO_DEEP_NOTE);
      return leaf(index);
    }
    if (type.starts_with("multipart/")) return multipart(index, depth);
    if ((type == "message/rfc822" || type == "message/global") &&
        node(index).encoding == TransferEncoding::none) {
      node(index).leaf = false;
      Stop s = entity(node(index).body_start, DEFAULT_TYPE, index, depth + 1);
      node(index).body_end = body_end(node(index).body_start, s);
      return s;
    }
    return leaf(index);
  }

  Stop multipart(int index, int depth) {
    // Kept exactly, trailing blanks too: a line with one blank fewer is text.
    std::string marker = param_value(node(index).params, "boundary", "UTF-8");
    if (marker.empty()) {
      note(NO_BOUNDARY_NOTE);
      return leaf(index);
    }
    const int level = static_cast<int>(markers_.size());
    markers_.push_back("--" + marker);
    const std::size_t body = node(index).body_start;
    Stop s = scan(body);  // the preamble
    if (s.level != level) {
      // No first boundary line: the body is shown as one part.
      markers_.pop_back();
      note(NO_START_NOTE);
      return leaf(index);
    }
    node(index).leaf = false;
    const std::string sub = node(index).content_type.substr(10);
    const std::string_view child_type = sub == "digest" ? DIGEST_DEFAULT_TYPE : DEFAULT_TYPE;
    const std::size_t first_child = show_->parts.size();
    while (s.level == level && !s.closing) {
      // A boundary line repeated at once encloses no part.
      Stop again;
      while (s.next < d_.size() && boundary(line_at(s.next), &again) && again.level == level &&
             !again.closing)
        s = again;
      s = entity(s.next, child_type, index, depth + 1);
    }
    markers_.resize(static_cast<std::size_t>(level));
    if (show_->parts.size() == first_child) {
      // No part at all (only a closing line): the body is shown whole.
      ++document_;
      part_ = 1;
      PartNode& n = node(index);
      n.leaf = true;
      n.document = document_ - 1;
      n.mode = mode_of(n.parent);
      n.body_end = body_end(body, s);
      return s.level == level ? scan(s.next) : s;
    }
    ++document_;
    part_ = 1;
    if (s.level == level) {  // the closing line; after it the epilogue
      node(index).body_end = s.line_start;
      return scan(s.next);
    }
    note(NO_CLOSE_NOTE);
    node(index).body_end = body_end(body, s);
    return s;
  }
};

int from_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void parse_message(PartShow* show) {
  show->parts.clear();
  show->notes.clear();
  Parser(show).run();
}

int read_message_file(const std::string& host_path, PartShow* show, std::string* err) {
  if (platform::read_whole_file(host_path, &show->text, err, platform::FileKinds::any) != 0)
    return -1;
  parse_message(show);
  return 0;
}

std::string_view part_body(const PartShow& show, const PartNode& part) {
  std::string_view t = show.text;
  if (part.body_start >= t.size()) return {};
  return t.substr(part.body_start, part.body_end - part.body_start);
}

void decode_part(const PartShow& show, const PartNode& part, std::string* out) {
  decode_body(part.encoding, part_body(show, part), out);
}

const std::string* header_value(const PartNode& part, std::string_view name) {
  for (const auto& f : part.headers) {
    if (f.name.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i)
      same = ascii_lower(f.name[i]) == ascii_lower(name[i]);
    if (same) return &f.value;
  }
  return nullptr;
}

std::string param_value(const std::vector<MimeParam>& params, std::string_view name,
                        std::string_view charset) {
  for (const auto& p : params)
    if (p.name == name) return p.value;
  // RFC 2231: name* (one encoded value) or name*0, name*1... (pieces, each
  // encoded when it ends in '*'; only the first names the charset).
  std::string bytes, from;
  bool any = false;
  auto percent_decode = [](std::string_view v, std::string* out) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      int hi = v[i] == '%' && i + 2 < v.size() ? from_hex(v[i + 1]) : -1;
      int lo = hi >= 0 ? from_hex(v[i + 2]) : -1;
      if (lo >= 0) {
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
      } else {
        out->push_back(v[i]);
      }
    }
  };
  auto first_piece = [&](std::string_view v) {
    // charset'language'text
    std::size_t q1 = v.find('\'');
    std::size_t q2 = q1 == std::string_view::npos ? q1 : v.find('\'', q1 + 1);
    if (q2 == std::string_view::npos) {
      percent_decode(v, &bytes);
      return;
    }
    from = std::string(v.substr(0, q1));
    percent_decode(v.substr(q2 + 1), &bytes);
  };
  std::string whole = std::string(name) + "*";
  for (const auto& p : params) {
    if (p.name == whole) {
      first_piece(p.value);
      any = true;
      break;
    }
  }
  if (!any) {
    for (int i = 0; i < 1000; ++i) {
      std::string plain = std::string(name) + "*" + std::to_string(i);
      const MimeParam* found = nullptr;
      bool encoded = false;
      for (const auto& p : params) {
        if (p.name == plain) found = &p;
        if (p.name == plain + "*") {
          found = &p;
          encoded = true;
        }
        if (found) break;
      }
      if (!found) break;
      any = true;
      if (!encoded)
        bytes += found->value;
      else if (i == 0)
        first_piece(found->value);
      else
        percent_decode(found->value, &bytes);
    }
  }
  if (!any) return "";
  std::string out;
  if (!from.empty() && !charset.empty() &&
      platform::convert_charset(from, charset, bytes, &out) == 0)
    return out;
  return bytes;
}

std::string part_file_name(const PartNode& part, std::string_view charset) {
  std::string name = param_value(part.disposition_params, "filename", charset);
  if (name.empty()) name = param_value(part.params, "name", charset);
  if (name.empty()) return name;
  return decode_header_words(name, charset);
}

std::string_view main_type(std::string_view content_type) {
  return content_type.substr(0, content_type.find('/'));
}

}  // namespace vek
