/*
 * Tests expand_privacy_command, which fills a command template's %-codes from a PrivacyValues
 * record and sets a flag when the template uses the output file. Values with blanks or shell
 * characters come out single-quoted, so each stays one shell word. "%%" gives "%", an unknown code
 * drops its "%", and a trailing "%" vanishes.
 */
#include "send/privacy.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

TEST(PrivacyCommand, Expansion) {
  PrivacyValues v;
  v.from = "joe@pc.example.org";
  v.input = "/tmp/vek-1/tmpmail";
  v.output = "/tmp/vek-1/privout.tmp";
  v.user = "joe";
  v.to = {"ann@x.org", "bob@y.org"};
  struct Case {
    const char* tmpl;
    const char* want;
    // The flag expected back through the third argument; it is true only in the cases whose
    // template contains %o.
    bool output;
  } cases[] = {
      {"pem -mc -f %f %i %o",
       "pem -mc -f joe@pc.example.org /tmp/vek-1/tmpmail /tmp/vek-1/privout.tmp", true},
      {"gpg -e -a -r %t -o %o %i",
       "gpg -e -a -r ann@x.org bob@y.org -o /tmp/vek-1/privout.tmp /tmp/vek-1/tmpmail", true},
      {"x %% y", "x % y", false},
      {"x %q", "x q", false},
      {"x %", "x ", false},
      {"sign -u %u %i", "sign -u joe /tmp/vek-1/tmpmail", false},
  };
  for (const Case& c : cases) {
    // Reset for each case, so a true left over from the case before cannot hide a missing report.
    bool out = false;
    EXPECT_EQ(expand_privacy_command(c.tmpl, v, &out), c.want) << c.tmpl;
    EXPECT_EQ(out, c.output) << c.tmpl;
  }
}

TEST(PrivacyCommand, ValuesFromMessagesCannotBecomeSyntax) {
  PrivacyValues v;
  v.to = {"a@b;rm -rf ~", "$(id)@x"};
  v.user = "j o";
  v.input = "/tmp/my mail";
  bool out = false;
  EXPECT_EQ(expand_privacy_command("c %t %u %i", v, &out),
            "c 'a@b;rm -rf ~' '$(id)@x' 'j o' '/tmp/my mail'");
}

}  // namespace
}  // namespace vek
