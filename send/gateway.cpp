/*
 * Helpers for outside programs: the identity helper's command line, the parsing of its one-line
 * reply, and the self-inverse scrambling of the stored fetch password.
 */
#include "send/gateway.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "env/paths.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace vek {
namespace {
constexpr std::size_t LINE_LIMIT = 79;

}  // namespace

void parse_whoami_line(std::string_view line, std::string* user, std::string* host,
                       std::string* domain) {
  if (line.size() > LINE_LIMIT) line = line.substr(0, LINE_LIMIT);
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  std::size_t i = 0;
  auto skip_blanks = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  };
  skip_blanks();
  std::size_t start = i;
  while (i < line.size() && line[i] != ' ') ++i;  // a tab does not end the user name
  *user = std::string(line.substr(start, i - start));
  skip_blanks();
  start = i;
  while (i < line.size() && static_cast<unsigned char>(line[i]) > 32) ++i;
  *host = std::string(line.substr(start, i - start));
  // Example: "user1  pc7 example.org" gives user "user1", host "pc7" and domain ".example.org"; a
  // host followed by a tab or by the line's end leaves *domain unchanged.
  if (i < line.size() && line[i] == ' ') {
    while (i < line.size() && line[i] == ' ') ++i;
    start = i;
    while (i < line.size() && static_cast<unsigned char>(line[i]) > 32) ++i;
    *domain = "." + std::string(line.substr(start, i - start));
  }
}

std::string whoami_command(std::string_view bin_dir) {
  std::string bin = to_backslashes(bin_dir);
  return command_line_path(bin + "\\whoami") + " " + command_line_path(WHOAMI_FILE);
}

void scramble_pop_password(std::string& text) {
  // Mirrors the printable range: ' ' <-> '~', '!' <-> '}', ... ('O' stays).
  for (char& c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    // 158 - u maps 32..126 onto itself, and applying it twice gives u back, so the same call
    // scrambles and unscrambles.
    if (u >= 32 && u <= 126) c = static_cast<char>(158 - u);
  }
}

}  // namespace vek
