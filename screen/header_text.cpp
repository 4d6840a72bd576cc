#include "screen/header_text.h"

#include "env/casefold.h"
#include "mime/header_words.h"
#include "platform/charset.h"

namespace vek {
namespace {

constexpr std::string_view UTF8 = "UTF-8";

bool has_high_bytes(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// Text in the terminal's 8-bit set as UTF-8; unchanged on a UTF-8 terminal.
std::string terminal_to_utf8(bool utf8, std::string_view charset, std::string_view text) {
  std::string out;
  if (utf8 || !has_high_bytes(text) || platform::convert_charset(charset, UTF8, text, &out) != 0)
    return std::string(text);
  return out;
}

constexpr std::string_view SPECIALS = "()<>[]:;@\\,.\"";

// A display name as a quoted string when it needs one.
std::string quoted_name(std::string name) {
  std::size_t a = name.find_first_not_of(" \t");
  std::size_t b = name.find_last_not_of(" \t");
  name = a == std::string::npos ? std::string() : name.substr(a, b - a + 1);
  if (name.find_first_of(SPECIALS) == std::string::npos) return name;
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    name = name.substr(1, name.size() - 2);
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

}  // namespace

std::string shown_address(const Terminal& t, std::string_view raw) {
  if (raw.find("=?") == std::string_view::npos) return std::string(raw);
  std::string out;
  // Each address of the list on its own: the words sit in the name before
  // its "<...>"; a name without an address is decoded as it stands.
  std::size_t pos = 0;
  while (pos < raw.size()) {
    std::size_t lt = raw.find('<', pos);
    if (lt == std::string_view::npos) {
      out += shown_header(t, raw.substr(pos));
      break;
    }
    std::size_t gt = raw.find('>', lt);
    if (gt == std::string_view::npos) gt = raw.size() - 1;
    std::string_view before = raw.substr(pos, lt - pos);
    // Whatever precedes the name in this stretch (an earlier address's comma).
    std::size_t name_at = 0;
    bool quoted = false;
    for (std::size_t k = 0; k < before.size(); ++k) {
      if (before[k] == '"') quoted = !quoted;
      if (before[k] == ',' && !quoted) name_at = k + 1;
    }
    out += before.substr(0, name_at);
    std::string_view name = before.substr(name_at);
    if (name.find("=?") != std::string_view::npos) {
      std::string lead(name.substr(0, name.find_first_not_of(" \t") == std::string_view::npos
                                          ? name.size()
                                          : name.find_first_not_of(" \t")));
      out += lead + quoted_name(shown_header(t, name)) + " ";
    } else {
      out += name;
    }
    out += raw.substr(lt, gt - lt + 1);
    pos = gt + 1;
  }
  return out;
}

std::string shown_header(const Terminal& t, std::string_view raw) {
  if (raw.find("=?") == std::string_view::npos) return std::string(raw);
  return decode_header_words(raw, display_charset(t));
}

HeaderReader header_reader(const Terminal& t) {
  const bool utf8 = t.utf8;
  const std::string charset = t.charset;
  return [utf8, charset](std::string_view raw, std::string* out) {
    if (raw.find("=?") != std::string_view::npos) {
      *out = decode_header_words(raw, UTF8);
      return true;
    }
    // Bytes outside encoded words are in whatever set the sender used;
    // an 8-bit terminal shows them as its own.
    if (utf8 || !has_high_bytes(raw)) return false;
    *out = terminal_to_utf8(false, charset, raw);
    return true;
  };
}

std::string typed_pattern(const Terminal& t, std::string_view typed) {
  return fold_case(terminal_to_utf8(t.utf8, t.charset, typed));
}

}  // namespace vek
