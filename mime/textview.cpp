/*
 * Turns a parsed MIME message into text for a terminal. A Renderer walks the part tree from index
 * 0 through entity, which picks one branch of an alternative and frames enclosed messages, and
 * hands each leaf to leaf. Text leaves are converted by part_text, and HTML goes through a mailcap
 * viewer; other leaves get a line in the text, or in body_view a list after it. Part numbers are
 * positions in leaf_parts order, so the inline lines, the list and the user's numbers agree.
 */
#include "mime/textview.h"

#include "env/strings.h"
#include "mime/header_words.h"
#include "platform/charset.h"
#include "platform/fs.h"

namespace vek {
namespace {

constexpr std::string_view SHOWN_HEADERS[] = {"From", "To", "Cc", "Date", "Subject"};
constexpr std::string_view PARTS_TITLE = "Parts:";
constexpr std::string_view UNKNOWN_CHARSET_NOTE =
    "[The character set %s is unknown here: the text is shown as it is.]";
constexpr std::string_view NO_HTML_VIEWER_NOTE =
    "[No mailcap entry with copiousoutput turns text/html into text here: "
    "the HTML is shown as it is.]";
constexpr std::string_view HTML_FAILED_NOTE = "[The HTML viewer failed: %s]";
constexpr std::string_view LISTED_PART = "[Part %d: %s%s, %s. Save it with \"s %d\".]";
constexpr std::string_view BELOW_PART = "[%d] %s%s %s";
constexpr std::string_view BELOW_HINT = "(v views a part, w writes it to a file)";

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // more is the count of continuation bytes the lead byte needs; 9 marks a byte that cannot
    // start a sequence (0x80 to 0xc1, or 0xf5 and up).
    std::size_t more = c < 0x80                ? 0
                       : c >= 0xc2 && c < 0xe0 ? 1
                       : c >= 0xe0 && c < 0xf0 ? 2
                       : c >= 0xf0 && c < 0xf5 ? 3
                                               : 9;
    // For more 0 the added 1 keeps this false; otherwise the sequence must fit, so a lone "\xc3"
    // at the end (i 0, more 1, size 1) fails.
    if (more == 9 || i + more >= s.size() + (more == 0 ? 1 : 0)) return false;
    for (std::size_t k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += more + 1;
  }
  return true;
}

bool has_8bit(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// Line ends made LF; control characters other than tab and LF (and, in
// UTF-8, the C1 controls) made '?', so a message cannot drive the terminal.
std::string clean_text(std::string_view s, bool utf8) {
  std::string out;
  out.reserve(s.size());
  // A CR followed by LF is dropped and a lone CR becomes LF, so "a\r\nb\rc" gives "a\nb\nc".
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\r') {
      if (i + 1 < s.size() && s[i + 1] == '\n') continue;
      out += '\n';
    } else if (c == '\n' || c == '\t') {
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      out += '?';
    } else if (utf8 && c == 0xc2 && i + 1 < s.size() &&
               static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(s[i + 1]) <= 0x9f) {
      out += '?';
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool is_text(const PartNode& p) {
  return main_type(p.content_type) == "text";
}
bool is_html(const PartNode& p) {
  return p.content_type == "text/html";
}

// leaves holds the indices of the leaf parts in file order. shown is filled only when list_below
// is set, and body_view reads it to leave shown parts out of its list.
struct Renderer {
  const PartShow& show;
  const TextViewOptions& opt;
  std::vector<int> leaves;
  std::string out;
  bool list_below = false;  // other parts go to a list after the text
  std::vector<bool> shown;  // by part index: its text is in `out`

  // A part's number is its position in leaves plus one; 0 when the index is no leaf.
  int number_of(int index) const {
    for (std::size_t i = 0; i < leaves.size(); ++i)
      if (leaves[i] == index) return static_cast<int>(i) + 1;
    return 0;
  }

  std::vector<int> children(int index) const {
    // Children always come after their container in file order, so the scan starts just past it;
    // each call walks the rest of the list.
    std::vector<int> c;
    for (std::size_t i = static_cast<std::size_t>(index) + 1; i < show.parts.size(); ++i)
      if (show.parts[i].parent == index) c.push_back(static_cast<int>(i));
    return c;
  }

  // Whether the entity holds (or is) a part of the given kind.
  bool holds(int index, bool (*kind)(const PartNode&)) const {
    const PartNode& p = show.parts[static_cast<std::size_t>(index)];
    // A leaf marked attachment never counts, so an alternative branch whose only text is an
    // attachment is not chosen for its text.
    if (p.leaf) return kind(p) && p.disposition != "attachment";
    for (int c : children(index))
      if (holds(c, kind)) return true;
    return false;
  }

  static bool plain(const PartNode& p) { return is_text(p) && !is_html(p); }
  static bool html(const PartNode& p) { return is_html(p); }

  void headers(const PartNode& p) {
    for (auto name : SHOWN_HEADERS)
      if (const std::string* v = header_value(p, name))
        out += std::string(name) + ": " + decode_header_words(*v, opt.charset) + "\n";
  }

  void html_text(const PartNode& p) {
    std::vector<std::string> notes;
    std::string err;
    const MailcapEntry* e = nullptr;
    // The mailcap is searched only when the part files can be opened, since the viewer's output
    // goes to one of them.
    if (opt.mailcap && opt.files && open_part_files(opt.files, &err) == 0) {
      CommandValues v;
      v.content_type = p.content_type;
      v.params = &p.params;
      e = find_usable_entry(*opt.mailcap, p.content_type, v, true);
    }
    // Without a usable entry the HTML source is shown after the note, converted like any text
    // part.
    if (!e) {
      out += std::string(NO_HTML_VIEWER_NOTE) + "\n";
      out += part_text(show, p, opt.charset, nullptr);
      return;
    }
    ViewerRun how;
    how.output_file = next_part_file(opt.files, "out");
    int rc = run_mailcap_entry(*e, show, p, opt.files, how, &notes, &err);
    std::string rendered, rerr;
    // A viewer that fails or an output file that cannot be read falls back to the HTML source,
    // with the error, or else the entry's command, in the note.
    if (rc != 0 || platform::read_whole_file(how.output_file, &rendered, &rerr) != 0) {
      out += format_text(HTML_FAILED_NOTE.data(), err.empty() ? e->command.c_str() : err.c_str());
      out += "\n" + part_text(show, p, opt.charset, nullptr);
    } else {
      std::string cs = lower_copy(opt.charset);
      out += clean_text(rendered, cs == "utf-8" || cs == "utf8");
    }
    (void)platform::remove_file(how.output_file);
  }

  void leaf(int index) {
    const PartNode& p = show.parts[static_cast<std::size_t>(index)];
    bool attachment = p.disposition == "attachment";
    if (is_text(p) && !attachment) {
      // Marked only in list_below mode, so body_view leaves this part out of its list.
      if (list_below) shown[static_cast<std::size_t>(index)] = true;
      if (!out.empty() && out.back() != '\n') out += '\n';
      if (is_html(p)) {
        html_text(p);
      } else {
        std::vector<std::string> notes;
        std::string t = part_text(show, p, opt.charset, &notes);
        for (const auto& n : notes) out += n + "\n";
        out += t;
      }
      if (!out.empty() && out.back() != '\n') out += '\n';
      return;
    }
    // In list_below mode non-text parts and attachments are left for the list body_view builds
    // after the text.
    if (list_below) return;
    int n = number_of(index);
    std::string name = part_file_name(p, opt.charset);
    std::string label = name.empty() ? "" : " \"" + name + "\"";
    // The number appears twice, once as the label and once in the save hint.
    out += "\n" +
           format_text(LISTED_PART.data(), n, p.content_type.c_str(), label.c_str(),
                       size_text(decoded_size(p)).c_str(), n) +
           "\n\n";
  }

  std::size_t decoded_size(const PartNode& p) const {
    std::string d;
    // The whole body is decoded only to count its bytes.
    decode_part(show, p, &d);
    return d.size();
  }

  void entity(int index) {
    const PartNode& p = show.parts[static_cast<std::size_t>(index)];
    if (p.leaf) {
      leaf(index);
      return;
    }
    std::vector<int> kids = children(index);
    // The first child holding plain text wins, else the first holding HTML, else the last child;
    // for an alternative of text/html then text/plain, the text/plain child is shown.
    if (p.content_type == "multipart/alternative" && !kids.empty()) {
      for (int c : kids)
        if (holds(c, plain)) return entity(c);
      for (int c : kids)
        if (holds(c, html)) return entity(c);
      return entity(kids.back());
    }
    // Each child of an encapsulated message gets its own shown headers before its body.
    if (main_type(p.content_type) == "message") {
      out += "\n---------- Enclosed message ----------\n";
      for (int c : kids) {
        headers(show.parts[static_cast<std::size_t>(c)]);
        out += "\n";
        entity(c);
      }
      out += "---------- End of enclosed message ----------\n";
      return;
    }
    for (int c : kids) entity(c);
  }
};

bool text_body(const PartShow& show, std::size_t index, int depth) {
  const PartNode& p = show.parts[index];
  if (p.leaf) return is_text(p) && p.disposition != "attachment";
  // Past MAX_MIME_DEPTH, and for anything that is neither a leaf nor a multipart, the answer is
  // no.
  if (depth > MAX_MIME_DEPTH || main_type(p.content_type) != "multipart") return false;
  // multipart/signed and multipart/encrypted hold more than text to show.
  if (p.content_type == "multipart/signed" || p.content_type == "multipart/encrypted") return false;
  bool alternative = p.content_type == "multipart/alternative";
  for (std::size_t i = index + 1; i < show.parts.size(); ++i) {
    if (show.parts[i].parent != static_cast<int>(index)) continue;
    if (text_body(show, i, depth + 1)) return true;
    // Outside an alternative only the first child counts, so multipart/mixed of image/png then
    // text/plain is not text.
    if (!alternative) return false;  // the first part decides
  }
  return false;
}

}  // namespace

bool main_body_is_text(const PartShow& show) {
  // An empty part list is never text.
  return !show.parts.empty() && text_body(show, 0, 0);
}

BodyView body_view(const PartShow& show, const TextViewOptions& options) {
  BodyView view;
  if (show.parts.empty()) return view;
  // Parts never reached as text (the unchosen branches of an alternative, attachments, non-text
  // leaves) stay unmarked in shown and go to the list below.
  Renderer r{show, options, leaf_parts(show), {}, false, {}};
  r.list_below = true;
  r.shown.assign(show.parts.size(), false);
  const std::string cs = lower_copy(options.charset);
  const bool utf8 = cs == "utf-8" || cs == "utf8";
  for (const auto& n : show.notes) r.out += "[" + n + "]\n";
  r.entity(0);
  std::string list;
  for (std::size_t i = 0; i < r.leaves.size(); ++i) {
    std::size_t index = static_cast<std::size_t>(r.leaves[i]);
    if (r.shown[index]) continue;
    const PartNode& p = show.parts[index];
    std::string name = part_file_name(p, options.charset);
    std::string d;
    decode_part(show, p, &d);
    int number = static_cast<int>(i) + 1;
    // A name is one line of text, whatever the message put in it.
    name = clean_text(name, utf8);
    // clean_text keeps LF and tab, so they are turned into spaces here to keep the name on its
    // list line.
    for (char& c : name)
      if (c == '\n' || c == '\t') c = ' ';
    if (!name.empty()) name.insert(0, " ");
    list += format_text(BELOW_PART.data(), number, p.content_type.c_str(), name.c_str(),
                        size_text(d.size()).c_str()) +
            "\n";
    view.listed.push_back(number);
  }
  if (!list.empty()) {
    if (!r.out.empty()) r.out += "\n";
    r.out += list + std::string(BELOW_HINT) + "\n";
  }
  view.text = std::move(r.out);
  return view;
}

std::vector<int> leaf_parts(const PartShow& show) {
  std::vector<int> out;
  for (std::size_t i = 0; i < show.parts.size(); ++i)
    if (show.parts[i].leaf) out.push_back(static_cast<int>(i));
  return out;
}

std::string size_text(std::size_t bytes) {
  if (bytes < 1024) return format_text("%zu bytes", bytes);
  // KB is rounded to the nearest: 1536 bytes give (1536 + 512) / 1024 = 2 KB. MB has one decimal:
  // 2400000 bytes give 2.3 MB.
  if (bytes < 1024 * 1024) return format_text("%zu KB", (bytes + 512) / 1024);
  return format_text("%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

std::string part_text(const PartShow& show, const PartNode& part, std::string_view charset,
                      std::vector<std::string>* notes) {
  std::string raw;
  decode_part(show, part, &raw);
  // An empty charset is passed, so the parameter comes back as written and is not converted.
  std::string from = lower_copy(param_value(part.params, "charset", ""));
  // A missing or ASCII label is checked against the bytes: "caf\xe9" is not valid UTF-8 (0xe9
  // needs two more bytes) and is read as windows-1252.
  if (from.empty() || from == "us-ascii" || from == "ascii") {
    if (!has_8bit(raw))
      from = "us-ascii";
    else
      from = valid_utf8(raw) ? "utf-8" : "windows-1252";
  }
  std::string target = lower_copy(charset);
  bool utf8 = target == "utf-8" || target == "utf8";
  std::string converted;
  // The comparison uses the lower-cased target, but convert_charset gets the caller's spelling.
  if (from == target || (from == "us-ascii" && !has_8bit(raw))) {
    converted = std::move(raw);
  } else if (platform::convert_charset(from, charset, raw, &converted) != 0) {
    if (notes) notes->push_back(format_text(UNKNOWN_CHARSET_NOTE.data(), from.c_str()));
    converted = std::move(raw);
  }
  return clean_text(converted, utf8);
}

std::string part_list_line(const PartShow& show, int number, const PartNode& part,
                           std::string_view charset) {
  std::string d;
  decode_part(show, part, &d);
  // Columns: number right-aligned in 3, type left-aligned in 24, charset in 10 ("-" when absent),
  // size right-aligned in 10.
  std::string line = format_text("%3d  %-24s", number, part.content_type.c_str());
  std::string cs = param_value(part.params, "charset", "");
  line += format_text("  %-10s", cs.empty() ? "-" : safe_command_value(cs).c_str());
  line += format_text("  %10s", size_text(d.size()).c_str());
  std::string name = part_file_name(part, charset);
  if (!name.empty()) line += "  " + name;
  if (part.disposition == "attachment") line += " (attachment)";
  return line;
}

std::string message_text(const PartShow& show, const TextViewOptions& options) {
  // list_below stays false, so every non-text leaf also gets an inline line with its save hint.
  // The Renderer is built before the empty check; leaf_parts on no parts gives an empty list.
  Renderer r{show, options, leaf_parts(show), {}, false, {}};
  if (show.parts.empty()) return {};
  // Order of the text: the message's shown headers, the part list, the parser's notes, then the
  // body.
  r.headers(show.parts[0]);
  r.out += "\n" + std::string(PARTS_TITLE) + "\n";
  for (std::size_t i = 0; i < r.leaves.size(); ++i)
    r.out += part_list_line(show, static_cast<int>(i) + 1,
                            show.parts[static_cast<std::size_t>(r.leaves[i])], options.charset) +
             "\n";
  for (const auto& n : show.notes) r.out += "[" + n + "]\n";
  r.out += "\n";
  r.entity(0);
  return r.out;
}

}  // namespace vek
