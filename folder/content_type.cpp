/*
 * Decides from a Content-Type value whether the pager can show a message as text. Only the part
 * before any ';' is trimmed, lowered and compared.
 */
#include "folder/content_type.h"

#include <string>

#include "env/strings.h"

namespace vek {

bool needs_partshow(std::string_view value) {
  std::size_t semi = value.find(';');
  if (semi != std::string_view::npos) value = value.substr(0, semi);
  std::string v = lower_copy(trim_blanks(value));
  if (v.empty()) return true;
  if (v == "text") return false;
  return !starts_with(v, "text/plain");
}

}  // namespace vek
