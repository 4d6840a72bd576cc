/*
 * Builds the list of message parts the viewer offers and the strings and bytes each one needs.
 * read_shown_message loads and parses a file, then calls list_parts, which keeps each leaf that
 * has a mailcap entry, or falls back to "text/plain" with headers. part_bytes and part_type give a
 * viewer its input, and part_line and part_label give the list its text. Every ShownPart holds a
 * node index into msg.show.parts, so it stays valid only while that message's parsed parts do.
 */
#include "viewer/parts.h"

#include <map>

#include "env/strings.h"
#include "mime/textview.h"
#include "platform/fs.h"

namespace vek::viewer {

int read_shown_message(const std::string& name, const MailcapList& mailcap, ShownMessage* msg,
                       std::string* err) {
  msg->name = name;
  // msg->name is set even when reading fails; on failure the parts list is left as it was.
  if (read_message_file(platform::host_path(name), &msg->show, err) != 0) return -1;
  list_parts(mailcap, msg);
  return 0;
}

void list_parts(const MailcapList& mailcap, ShownMessage* msg) {
  // Both are cleared so that calling this again rebuilds the list from scratch.
  msg->parts.clear();
  msg->pending_headers.clear();
  // Only offered leaves take a number, and the count restarts in each document: offered leaves in
  // documents 1, 1, 2 become 1.1, 1.2, 2.1.
  std::map<int, int> numbers;  // document -> parts offered so far
  const auto& nodes = msg->show.parts;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const PartNode& n = nodes[i];
    if (!n.leaf) continue;
    ShownPart p;
    const MailcapEntry* e = find_mailcap_entry(mailcap, n.content_type);
    // There is no entry for the type, so the part is offered as text/plain with its headers, and a
    // note records the fallback.
    if (!e) {
      msg->show.notes.emplace_back(NO_TYPE_NOTE);
      e = find_mailcap_entry(mailcap, "text/plain");
      p.with_headers = true;
    }
    // Neither lookup found an entry: the leaf is left out and its header block is folded into one
    // line, where a CR or LF adds one space unless the line is empty or already ends in one, so
    // "A: 1\r\nB: 2\r\n" becomes "A: 1 B: 2 " before trimming.
    if (!e) {
      std::string_view h(msg->show.text);
      h = h.substr(n.header_start, n.body_start - n.header_start);
      std::string line;
      for (char c : h) {
        if (c == '\r' || c == '\n') {
          if (!line.empty() && line.back() != ' ') line += ' ';
        } else {
          line += c;
        }
      }
      msg->pending_headers = trim_blanks(line);
      continue;
    }
    p.node = static_cast<int>(i);
    p.entry = *e;
    p.document = n.document;
    p.part = ++numbers[n.document];
    p.mode = n.mode;
    msg->parts.push_back(std::move(p));
    // Any offered part clears it, so it is non-empty only when the last leaf left out comes after
    // every offered leaf.
    msg->pending_headers.clear();
  }
}

std::string part_bytes(const ShownMessage& msg, const ShownPart& part) {
  const PartNode& n = msg.show.parts[static_cast<std::size_t>(part.node)];
  // The raw, undecoded slice from the headers to the end of the body.
  if (part.with_headers) return msg.show.text.substr(n.header_start, n.body_end - n.header_start);
  std::string out;
  decode_part(msg.show, n, &out);
  return out;
}

std::string part_type(const ShownMessage& msg, const ShownPart& part) {
  return part.with_headers ? std::string("text/plain")
                           : msg.show.parts[static_cast<std::size_t>(part.node)].content_type;
}

std::string part_line(const ShownPart& part) {
  return format_text("%d.%d %c ", part.document, part.part, part.mode) + part.entry.type;
}

}  // namespace vek::viewer

namespace vek::viewer {

std::string part_label(const ShownMessage& msg, const ShownPart& part) {
  const PartNode& n = msg.show.parts[static_cast<std::size_t>(part.node)];
  std::string label = part_line(part);
  std::string name = part_file_name(n, "UTF-8");
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  if (!name.empty()) label += " " + name;
  std::string data;
  decode_part(msg.show, n, &data);
  // The part is decoded a second time only to measure its size.
  return label + " " + size_text(data.size());
}

}  // namespace vek::viewer
