#include "platform/spawn.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "platform/system.h"
#include "tests/support/temp_dir.h"

namespace {

using vek::test::read_file;
using vek::test::TempDir;

// What the caller learns of the program's end.
TEST(Run, ExitStatuses) {
  ::unsetenv("COMSPEC");
  struct Case {
    std::vector<std::string> argv;
    int want;
  };
  const Case cases[] = {
      {{"/bin/sh", "-c", "exit 0"}, 0},
      {{"/bin/sh", "-c", "exit 3"}, 3},
      {{"/bin/sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
      {{"/bin/sh", "-c", "/no/such/program"}, -1},  // the interpreter's 127
      {{"/no/such/program"}, -1},
      {{}, -1},
  };
  for (const Case& c : cases) {
    platform::Command command;
    command.argv = c.argv;
    EXPECT_EQ(platform::run(command), c.want) << (c.argv.empty() ? "" : c.argv.back());
  }
}

// COMSPEC names the interpreter a command line goes to, with "-c" before it.
TEST(Run, TheInterpreterIsComspecElseTheShell) {
  std::string out;
  ::setenv("COMSPEC", "/bin/echo", 1);
  platform::Command c = platform::shell_command("a  b");
  c.output = &out;
  EXPECT_EQ(platform::run(c), 0);
  EXPECT_EQ(out, "-c a  b\n");
  EXPECT_EQ(platform::interactive_shell("").argv, std::vector<std::string>{"/bin/echo"});
  ::unsetenv("COMSPEC");
  c = platform::shell_command("printf '%s' \"$0\"");
  c.output = &out;
  EXPECT_EQ(platform::run(c), 0);
  EXPECT_EQ(out, "/bin/sh");
  EXPECT_EQ(platform::interactive_shell("/bin/bash").argv, std::vector<std::string>{"/bin/bash"});
}

// A secret handed on standard input reaches the program whole; a program
// that never reads it, or ends at once, neither blocks nor ends the caller.
TEST(Run, TextArrivesOnStandardInput) {
  TempDir dir;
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
    std::remove(out.c_str());
    platform::Command command = platform::shell_command(c.command);
    command.input_text = c.input;
    EXPECT_EQ(platform::run(command), c.status) << c.command;
    EXPECT_EQ(read_file(out), c.want) << c.command;
  }
  // More than a pipe is sure to hold is refused, not half written.
  std::string big(4097, 'x');
  platform::Command command = platform::shell_command("cat >/dev/null");
  command.input_text = big;
  EXPECT_EQ(platform::run(command), -1);
}

// Streams from and to files: the output files are made fresh and private,
// and a file that cannot be opened means the program is not started.
TEST(Run, StreamsFromAndToFiles) {
  TempDir dir;
  vek::test::write_file(dir / "in", "from the file\n");
  vek::test::write_file(dir / "out", "old text that is longer than the new one\n");
  platform::Command c = platform::shell_command("cat; echo oops >&2");
  c.input_file = (dir / "in").string();
  c.output_file = (dir / "out").string();
  c.errors_file = (dir / "err").string();
  EXPECT_EQ(platform::run(c), 0);
  EXPECT_EQ(read_file(dir / "out"), "from the file\n");
  EXPECT_EQ(read_file(dir / "err"), "oops\n");
  struct stat st;
  ASSERT_EQ(::stat((dir / "out").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  c.quiet_errors = true;  // wins over the errors file
  std::remove((dir / "err").c_str());
  EXPECT_EQ(platform::run(c), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "err"));

  c.input_file = (dir / "none").string();
  std::remove((dir / "out").c_str());
  EXPECT_EQ(platform::run(c), -1);
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

// Output kept in memory stops at the limit, and a program that writes far
// more than a pipe holds still runs to its end.
TEST(Run, OutputIsKeptUpToTheLimit) {
  std::string out = "stale";
  platform::Command c;
  c.argv = {"/bin/sh", "-c", "head -c 300000 /dev/zero; exit 2"};
  c.output = &out;
  c.output_limit = 10;
  EXPECT_EQ(platform::run(c), 2);
  EXPECT_EQ(out, std::string(10, '\0'));
}

// Control-C while a program runs is the program's: our counter does not
// see it, and counts again once the program has ended.
TEST(Run, InterruptsGoToTheProgramWhileItRuns) {
  platform::install_interrupt_handler();
  platform::clear_interrupts();
  EXPECT_EQ(platform::run(platform::shell_command("kill -INT $PPID; sleep 0.1; exit 4")), 4);
  EXPECT_EQ(platform::pending_interrupts(), 0);
  ::raise(SIGINT);
  EXPECT_EQ(platform::pending_interrupts(), 1);
  platform::clear_interrupts();
}

// A program started beside ours is reaped when it ends; one that cannot
// be started says why at once.
TEST(Start, RunsBesideAndIsReaped) {
  ::unsetenv("COMSPEC");
  std::string err;
  platform::Command c = platform::shell_command("exit 5");
  c.input_file = "/dev/null";
  int pid = platform::start(c, &err);
  ASSERT_GT(pid, 0) << err;
  int status = 0;
  while (!platform::process_ended(pid, &status)) ::usleep(10000);
  EXPECT_EQ(status, 5);
  EXPECT_TRUE(platform::process_ended(pid, &status));  // not ours any more
  EXPECT_EQ(status, -1);

  platform::Command missing;
  missing.argv = {"/no/such/program"};
  EXPECT_EQ(platform::start(missing, &err), -1);
  EXPECT_EQ(err, "/no/such/program: No such file or directory");
}

}  // namespace
