#include "postout/recipients.h"

#include <cstdio>

#include "platform/fs.h"

namespace vek {

int read_recipient_file(std::string_view path, std::vector<std::string>* out) {
  std::FILE* f = platform::open_file(path, "r");
  if (!f) return -1;
  std::size_t pool = 0;
  char piece[RECIPIENT_PIECE + 1];
  while (out->size() < MAX_RECIPIENTS && std::fgets(piece, sizeof piece, f)) {
    std::string name;
    for (const char* p = piece; *p; ++p)
      if (*p != '\r' && *p != '\n') name += *p;
    // A blank line (or the line end of a line of exactly 254 characters)
    // would otherwise become a recipient "@gateway".
    if (name.empty()) continue;
    if (pool + name.size() + 1 > RECIPIENT_POOL_BYTES) break;
    pool += name.size() + 1;
    out->push_back(std::move(name));
  }
  std::fclose(f);
  return 0;
}

std::string unquote_recipient(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  bool quoted = false;
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\') {
      if (i + 1 < in.size()) out += in[++i];
    } else {
      out += c;
    }
  }
  return out;
}

int gather_recipients(const std::vector<std::string>& args, std::vector<std::string>* out) {
  out->clear();
  if (!args.empty() && !args[0].empty() && args[0][0] == '-') {
    std::vector<std::string> lines;
    if (read_recipient_file(std::string_view(args[0]).substr(1), &lines) != 0) return -1;
    for (const auto& l : lines) out->push_back(unquote_recipient(l));
    return 0;
  }
  for (const auto& a : args) out->push_back(unquote_recipient(a));
  return 0;
}

}  // namespace vek
