/*
 * Tests the shell-command runner with a scripted terminal. run_command clears the screen and
 * passes at most 17 words to the shell. It reports a non-zero exit status both on screen and as
 * the last message, and gives -1 for a program that cannot be started. command_words splits a line
 * at unquoted blanks and keeps quoted stretches whole. needs_host_form picks out the unquoted
 * words that take the host path form.
 */
#include "term/runner.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "tests/support/scripted_terminal.h"
#include "tests/support/temp_dir.h"

namespace vek {
namespace {

using test::read_file;

TEST(RunCommand, SeventeenWordsAtMostAndTheStatus) {
  ::unsetenv("COMSPEC");
  test::TempDir dir("vekrun");
  test::TestTerminal c;
  std::string out = (dir / "args").string();
  // Word 17 is the redirection, so the words after it never reach the shell.
  std::string cmd =
      "printf %s,   w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 >" + out + " w16 w17 w18";
  EXPECT_EQ(run_command(c.t, cmd), 0);
  // printf reuses its %s, format for each of the 14 arguments, so every word ends with a comma.
  EXPECT_EQ(read_file(out), "w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,");
  EXPECT_EQ(c.out.substr(0, 10), "\033[;H\033[2J");

  c.out.clear();
  EXPECT_EQ(run_command(c.t, "exit 3"), 3);
  EXPECT_NE(c.out.find("The command returned exit status 3.\n"), std::string::npos);
  EXPECT_EQ(c.t.last_message, "The command returned exit status 3.\n");
  EXPECT_EQ(run_command(c.t, "/no/such/program"), -1);
}

TEST(CommandWords, QuotedStretchesStayWhole) {
  struct Case {
    const char* line;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"  a   b ", {"a", "b"}},
      {"'/v/sp  ace/bin/whoami' 'who ami.$$$'", {"'/v/sp  ace/bin/whoami'", "'who ami.$$$'"}},
      {"x\"a  b\"y z", {"x\"a  b\"y", "z"}},
      {"\"say \\\" hi\" next", {"\"say \\\" hi\"", "next"}},
      {"'unclosed  rest", {"'unclosed  rest"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(command_words(c.line, 17), c.want) << c.line;
  // The cap counts whole words: the 17th is kept whole even when quoted.
  std::string line;
  for (int k = 1; k <= 16; ++k) line += "w" + std::to_string(k) + " ";
  line += "'last  word' dropped";
  auto words = command_words(line, 17);
  // The 16 plain words plus the quoted one make 17, so only the word after it is dropped.
  ASSERT_EQ(words.size(), 17u);
  EXPECT_EQ(words.back(), "'last  word'");
}

TEST(RunCommand, AQuotedPathWithBlanksReachesTheShellUnchanged) {
  ::unsetenv("COMSPEC");
  test::TempDir dir;
  std::filesystem::create_directories(dir / "sp  ace");
  const std::string out = (dir / "sp  ace" / "out").string();
  test::TestTerminal c;
  EXPECT_EQ(run_command(c.t, "printf %s 'a  b' >'" + out + "'"), 0);
  EXPECT_EQ(read_file(out), "a  b");
}

TEST(Runner, OnlyUnquotedPackagePathsTakeTheHostForm) {
  const std::pair<const char*, bool> cases[] = {
      {"\\bin\\ed", true},
      {"c:\\vek\\bin\\x", true},
      {"/usr/bin/vi", false},
      {"'/t/a'\\''b/bin/postout'", false},  // quoted already: its \\ is the quote escape
      {"\"c:\\my editor\\ed\"", false},
  };
  // A leading backslash or a drive letter asks for the host form; quoted words and slash paths do
  // not.
  for (const auto& [word, want] : cases) EXPECT_EQ(needs_host_form(word), want) << word;
}

}  // namespace
}  // namespace vek
