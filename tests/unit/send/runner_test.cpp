/*
 * Tests run_command and the whoami helpers. run_command runs a command line through the shell
 * after clearing the screen and passes at most seventeen words; it returns the exit status, shows
 * a non-zero status on screen and in last_message, and returns -1 for a missing program.
 * parse_whoami_line splits a "user host domain" line. whoami_lookup runs the whoami script in
 * bin_dir and takes the user from the environment. Captured collects everything the terminal
 * writes into `screen`.
 */
#include "send/runner.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "send/gateway.h"

namespace vek {
namespace {

std::string read_all(const std::filesystem::path& p) {
  std::ifstream f(p);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct Captured {
  Session s;
  std::string screen;
  Captured() {
    s.term.out = [this](std::string_view b) { screen.append(b); };
    init_terminal(s.term);
  }
};

TEST(RunCommand, SeventeenWordsAtMostAndTheStatus) {
  ::unsetenv("COMSPEC");
  auto dir = std::filesystem::temp_directory_path() / ("vekrun" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  Captured c;
  std::string out = (dir / "args").string();
  // Word 17 is the redirection, so the words after it never reach the shell.
  std::string cmd =
      "printf %s,   w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 >" + out + " w16 w17 w18";
  EXPECT_EQ(run_command(c.s, cmd), 0);
  EXPECT_EQ(read_all(out), "w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,");
  EXPECT_EQ(c.screen.substr(0, 10), "\033[;H\033[2J");

  c.screen.clear();
  EXPECT_EQ(run_command(c.s, "exit 3"), 3);
  EXPECT_NE(c.screen.find("The command returned exit status 3.\n"), std::string::npos);
  EXPECT_EQ(c.s.term.last_message, "The command returned exit status 3.\n");
  // A program that cannot be run gives -1 here, not a shell status.
  EXPECT_EQ(run_command(c.s, "/no/such/program"), -1);
  std::filesystem::remove_all(dir);
}

TEST(Whoami, LineForms) {
  struct Case {
    const char* line;
    const char* user;
    const char* host;
    const char* domain;
  };
  // Blanks around the line and between fields are skipped, but a tab inside the user field is
  // kept. A leading dot is added to the domain, and missing fields come back empty.
  const Case cases[] = {
      {"joe pc1 example.org\n", "joe", "pc1", ".example.org"},
      {"uid123 pc1", "uid123", "pc1", ""},
      {"joe\n", "joe", "", ""},
      {"  joe\tx pc2   dom.test  ", "joe\tx", "pc2", ".dom.test"},
  };
  for (const auto& c : cases) {
    std::string user, host, domain;
    parse_whoami_line(c.line, &user, &host, &domain);
    EXPECT_EQ(user, c.user) << c.line;
    EXPECT_EQ(host, c.host) << c.line;
    EXPECT_EQ(domain, c.domain) << c.line;
  }
}

TEST(Whoami, RunsTheHelperAndFallsBackToUser) {
  auto dir = std::filesystem::temp_directory_path() / ("vekwho" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "bin");
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  // The script writes its answer line to the file named by its first argument.
  std::ofstream(dir / "bin" / "whoami") << "#!/bin/sh\nprintf 'uid77 pc9 example.net\\n' >\"$1\"\n";
  std::filesystem::permissions(dir / "bin" / "whoami", std::filesystem::perms::owner_all);
  Captured c;
  c.s.names.bin_dir = dir.string() + "/bin";
  ::setenv("USER", "fred", 1);
  std::string user;
  // The user comes from USER ("fred"), not from the script's "uid77"; only host and domain come
  // from the script.
  EXPECT_EQ(whoami_lookup(c.s, &user), 1);
  EXPECT_EQ(user, "fred");
  EXPECT_EQ(c.s.names.host, "pc9");
  EXPECT_EQ(c.s.names.domain, ".example.net");
  // The test made dir the working directory, so this checks that the temporary answer file is
  // removed there.
  EXPECT_FALSE(std::filesystem::exists(dir / "whoami.$$$"));
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vek
