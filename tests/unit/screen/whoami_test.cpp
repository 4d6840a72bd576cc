/*
 * Runs whoami_lookup against a helper script in a temporary bin directory, which writes a user,
 * host and domain line to the file named by its first argument.
 */
#include "screen/whoami.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "tests/support/session.h"

namespace vek {
namespace {

TEST(Whoami, RunsTheHelperAndFallsBackToUser) {
  test::TestSession c;
  const test::TempDir& dir = c.dir;
  std::filesystem::create_directories(dir / "bin");
  auto old = std::filesystem::current_path();
  // The working directory is moved into the temporary directory so the final check looks where a
  // relative scratch file would be made.
  std::filesystem::current_path(dir.path());
  test::write_file(dir / "bin/whoami", "#!/bin/sh\nprintf 'uid77 pc9 example.net\\n' >\"$1\"\n");
  std::filesystem::permissions(dir / "bin/whoami", std::filesystem::perms::owner_all);
  c.s.names.bin_dir = dir.str() + "/bin";
  ::setenv("USER", "fred", 1);
  std::string user;
  EXPECT_EQ(whoami_lookup(c.s, &user), 1);
  // The user name comes from USER rather than the helper's first word, while the host and the
  // dot-prefixed domain come from the helper's line.
  EXPECT_EQ(user, "fred");
  EXPECT_EQ(c.s.names.host, "pc9");
  EXPECT_EQ(c.s.names.domain, ".example.net");
  EXPECT_FALSE(std::filesystem::exists(dir / "whoami.$$$"));
  std::filesystem::current_path(old);
}

}  // namespace
}  // namespace vek
