// Settings-file lines: each input is split into lines and read in order, so
// continuation and list limits are exercised as well as single lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vek::Names names;
  names.home = "/home/fuzz";
  vek::RcOptions o;
  vek::set_default_settings(o, names);
  vek::SettingsReader r;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string messages;
  while (!input.empty()) {
    std::size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    if (vek::read_settings_line(o, names, r, line, &messages) == vek::LineStatus::FATAL) break;
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  (void)vek::is_weeded(o, "Received: x");
  return 0;
}
