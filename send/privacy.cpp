/*
 * Builds a privacy command line from a template in one left-to-right pass, putting shell-quoted
 * values for %f, %t and %u and command-line paths for %i and %o.
 */
#include "send/privacy.h"

#include "env/paths.h"
#include "platform/system.h"

namespace vek {

std::string expand_privacy_command(std::string_view tmpl, const PrivacyValues& v,
                                   bool* wants_output) {
  std::string out;
  *wants_output = false;
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    char c = tmpl[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // The increment steps past the '%' to its code letter, so "%%" yields a single '%' through the
    // default case.
    if (++i >= tmpl.size()) break;  // a '%' at the end is dropped
    switch (char code = tmpl[i]) {
      case 'f': out += platform::shell_quote(v.from); break;
      case 'i': out += command_line_path(v.input); break;
      case 'o':
        out += command_line_path(v.output);
        *wants_output = true;
        break;
      case 't':
        for (std::size_t n = 0; n < v.to.size(); ++n) {
          if (n) out += ' ';
          out += platform::shell_quote(v.to[n]);
        }
        break;
      case 'u': out += platform::shell_quote(v.user); break;
      default: out += code;
    }
  }
  return out;
}

}  // namespace vek
