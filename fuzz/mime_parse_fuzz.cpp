// The MIME parser on arbitrary messages: every part's ranges lie inside the
// text and in order, parents come before their children, and the text view
// (charset conversion, alternatives, the part list) never fails.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mime/message.h"
#include "mime/textview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vek::PartShow show;
  show.text.assign(reinterpret_cast<const char*>(data), size);
  vek::parse_message(&show);
  for (std::size_t i = 0; i < show.parts.size(); ++i) {
    const auto& p = show.parts[i];
    if (p.header_start > p.body_start || p.body_start > p.body_end || p.body_end > size ||
        p.entity_end > size || p.parent >= static_cast<int>(i) || p.depth > vek::MAX_MIME_DEPTH)
      std::abort();
    std::string out;
    vek::decode_part(show, p, &out);
  }
  vek::TextViewOptions opt;
  (void)vek::message_text(show, opt);
  return 0;
}
