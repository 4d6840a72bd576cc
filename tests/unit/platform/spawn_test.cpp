#include "platform/spawn.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A secret handed on standard input reaches the program whole; a program
// that never reads it, or ends at once, neither blocks nor ends the caller.
TEST(RunShellInput, TheTextArrivesOnStandardInput) {
  vek::test::TempDir dir("vek-spawn");
  std::string out = (dir / "got").string();
  struct Case {
    std::string command, input, want;
    int status;
  };
  const Case cases[] = {
      {"cat >'" + out + "'", "Pw-s3cret\n", "Pw-s3cret\n", 0},
      {"read line; echo \"[$line]\" >'" + out + "'; exit 3", "a b\nmore\n", "[a b]\n", 3},
      {"echo unread >'" + out + "'", std::string(4096, 'x'), "unread\n", 0},
  };
  for (const Case& c : cases) {
    fs::remove(out);
    EXPECT_EQ(platform::run_shell_input(c.command, c.input), c.status) << c.command;
    EXPECT_EQ(vek::test::read_file(out), c.want) << c.command;
  }
  // More than a pipe is sure to hold is refused, not half written.
  EXPECT_EQ(platform::run_shell_input("cat >/dev/null", std::string(4097, 'x')), -1);
}

}  // namespace
