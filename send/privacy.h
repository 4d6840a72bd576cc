// The privacy commands: outside programs that sign or encrypt a message
// before it is sent.  The command line is made from a template of the
// settings; every value put into it is quoted for the shell, so an address
// from a message (a Reply-To that became the To list) can never become
// command syntax.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// The output file a privacy command is told to write with %o.
inline constexpr std::string_view PRIVACY_OUTPUT = "privout.tmp";

struct PrivacyValues {
  std::string from;             // %f: user@full-host
  std::string input;            // %i: the message file (a path)
  std::string output;           // %o: the output file (a path)
  std::string user;             // %u: the login name
  std::vector<std::string> to;  // %t: the recipients, one word each
};

// Expands a template: %f %i %o %t %u their values (%t every address as a
// word of its own), any other "%c" is c, a '%' at the end is dropped.
// *wants_output tells whether %o was used.
std::string expand_privacy_command(std::string_view tmpl, const PrivacyValues& v,
                                   bool* wants_output);

}  // namespace vek
