#include "platform/fs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/system.h"

namespace {

TEST(HostPath, DrivesAndSeparators) {
  ::unsetenv("VEK_DRIVE_C");
  ::setenv("VEK_DRIVE_D", "/srv/d", 1);
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"c:\\vek\\bin", "/vek/bin"},
      {"C:/vek", "/vek"},
      {"d:\\mail\\in", "/srv/d/mail/in"},
      {"d:x", "/srv/d/x"},
      {"\\usr\\mail", "/usr/mail"},
      {"rel/x\\y", "rel/x/y"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::host_path(c.in), c.want) << c.in;
  ::unsetenv("VEK_DRIVE_D");
}

TEST(ShellQuote, SafeValuesStayAsTheyAre) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"/vek/bin/whoami.123", "/vek/bin/whoami.123"},
      {"a b", "'a b'"},
      {"x;rm -rf /", "'x;rm -rf /'"},
      {"it's", "'it'\\''s'"},
      {"$(id)", "'$(id)'"},
      {"", "''"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::shell_quote(c.in), c.want) << c.in;
}

}  // namespace
