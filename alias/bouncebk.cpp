// The bounce-back address for long bang paths.
#include "alias/bouncebk.h"

#include <vector>

namespace vek {
namespace {

// With no blank or tab, find_first_of gives npos and substr keeps the whole address.
std::string_view first_word(std::string_view address) {
  std::size_t end = address.find_first_of(" \t");
  return address.substr(0, end);
}

}  // namespace

int bang_hops(std::string_view address) {
  int hops = 0;
  for (char c : first_word(address)) {
    // One '@', '%' or ':' makes the count 0, even after bangs already counted.
    if (c == '@' || c == '%' || c == ':') return 0;
    if (c == '!') ++hops;
  }
  return hops;
}

std::string bounce_address(std::string_view address, std::string_view host,
                           std::string_view login) {
  std::vector<std::string_view> parts;
  std::string_view path = first_word(address);
  for (std::size_t i = 0;;) {
    std::size_t bang = path.find('!', i);
    if (bang == std::string_view::npos) {
      parts.push_back(path.substr(i));
      break;
    }
    parts.push_back(path.substr(i, bang - i));
    i = bang + 1;
  }
  // Example: "a!b!c" gives parts a, b, c and n = 2; the loops build "a!b" then "!a", for
  // "a!b!a!host!login". With no '!', n is 0, both loops are empty and only "!host!login" follows
  // the word.
  const int n = static_cast<int>(parts.size()) - 1;  // the number of '!'
  std::string out(parts[0]);
  for (int i = 1; i <= n - 1; ++i) {
    out += '!';
    out += parts[static_cast<std::size_t>(i)];
  }
  for (int i = n - 2; i >= 0; --i) {
    out += '!';
    out += parts[static_cast<std::size_t>(i)];
  }
  out += '!';
  out += host;
  out += '!';
  out += login;
  return out;
}

}  // namespace vek
