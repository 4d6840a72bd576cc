// A MIME message made into text for a terminal pager: the main headers, the
// list of parts, and the text parts themselves converted into the
// terminal's character set.  A multipart/alternative shows its text/plain
// part, else its HTML turned into text by a mailcap entry with
// copiousoutput (w3m, lynx) whose test passes; other parts are listed, to
// be saved or viewed by number.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "mime/mailcap.h"
#include "mime/message.h"
#include "mime/viewer.h"

namespace vek {

struct TextViewOptions {
  std::string charset = "UTF-8";         // the terminal's
  const MailcapList* mailcap = nullptr;  // for HTML; none: HTML is shown as it is
  PartFiles* files = nullptr;            // where HTML goes for its viewer
};

// The leaves of the message, in file order: the part numbers the user types
// (1 for the first).
std::vector<int> leaf_parts(const PartShow& show);

// The decoded text of a part in `charset`.  A charset iconv does not know
// leaves the text as it is and adds a note; text without a charset (or
// us-ascii) that holds 8-bit bytes is read as UTF-8 when it is valid UTF-8,
// else as windows-1252.  Control characters other than line ends and tabs
// become '?'; CR LF becomes LF.
std::string part_text(const PartShow& show, const PartNode& part, std::string_view charset,
                      std::vector<std::string>* notes);

// One line of the part list: "  2  application/pdf  61 KB  report.pdf (attachment)".
std::string part_list_line(const PartShow& show, int number, const PartNode& part,
                           std::string_view charset);

// The whole display text.
std::string message_text(const PartShow& show, const TextViewOptions& options);

// Whether the message's main body is text a terminal shows: a text leaf
// that is no attachment, an alternative holding one, or a multipart whose
// first part is such.  Otherwise (an image, a document, a signed or
// encrypted body) the user is asked before the message is shown.
bool main_body_is_text(const PartShow& show);

// What a pager shows of a MIME message below its headers: the text parts
// decoded into `options.charset` (an alternative by its text/plain part,
// HTML rendered), then one line for every other part, "[2] image/png
// photo.png 48 KB", numbered as leaf_parts counts.
struct BodyView {
  std::string text;         // lines end in LF
  std::vector<int> listed;  // the numbers of the listed parts
};
BodyView body_view(const PartShow& show, const TextViewOptions& options);

// A size for people: "512 bytes", "61 KB", "2.3 MB".
std::string size_text(std::size_t bytes);

}  // namespace vek
