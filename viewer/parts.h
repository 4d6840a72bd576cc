// The parts the viewer offers: every leaf of the message that a mailcap
// entry shows, in file order.  A leaf whose type has no entry is offered as
// plain text with its headers when "text/plain" has one, else left out.
#pragma once
#include <string>
#include <vector>

#include "mime/mailcap.h"
#include "mime/message.h"

namespace vek::viewer {

inline constexpr std::string_view NO_TYPE_NOTE = "Could not find a recognised type";

struct ShownPart {
  int node = 0;        // in PartShow::parts
  MailcapEntry entry;  // a copy of the entry that shows it
  int document = 1;    // shown as document.part
  int part = 1;
  char mode = 'M';            // 'M' mixed or single, 'P' parallel, 'A' alternative
  bool with_headers = false;  // no entry for its type: its headers and body as text
};

struct ShownMessage {
  std::string name;  // the file as the user named it
  PartShow show;
  std::vector<ShownPart> parts;
  // The headers of the last part read when it found no entry, on one line.
  std::string pending_headers;
};

// Reads and parses the file, then lists its parts.  0, or -1 with *err.
[[nodiscard]] int read_shown_message(const std::string& name, const MailcapList& mailcap,
                                     ShownMessage* msg, std::string* err);
void list_parts(const MailcapList& mailcap, ShownMessage* msg);

// The bytes a viewer gets: the body decoded, or headers and body as they
// stand for a part shown as text with its headers.
std::string part_bytes(const ShownMessage& msg, const ShownPart& part);
// The content type the %t of its command gives.
std::string part_type(const ShownMessage& msg, const ShownPart& part);

// Its line in the parts list: "1.2 M image/*".
std::string part_line(const ShownPart& part);
// The same with the part's file name and decoded size:
// "1.2 M image/* photo.png 48 KB".
std::string part_label(const ShownMessage& msg, const ShownPart& part);

}  // namespace vek::viewer
