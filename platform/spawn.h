// Outside programs: the one way the package starts another program, either
// waiting for it (run) or beside ours (start).  A command line goes through
// the command interpreter, COMSPEC when set, else /bin/sh with "-c".
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A program to start and where its standard streams go.  An empty name keeps
// the caller's stream.  Names are host paths; an output or error file is
// made fresh and private (create_private_file).
struct Command {
  std::vector<std::string> argv;  // the program and its words, passed as they are
  std::string input_file;         // read as standard input
  // Standard input from this text instead (at most 4,096 bytes: a secret
  // such as a password, never in the command line or a file).  The caller
  // keeps the text alive until run returns.
  std::optional<std::string_view> input_text;
  std::string output_file;             // standard output written here
  std::string* output = nullptr;       // or kept here, at most output_limit bytes (run only)
  std::size_t output_limit = 1 << 20;  // of *output
  bool quiet_errors = false;           // standard error to /dev/null, or else
  std::string errors_file;             // standard error written here
};

// The command interpreter: COMSPEC when set and not empty, else /bin/sh.
std::string interpreter();
// A command line run by the interpreter ("-c").
Command shell_command(std::string_view command_line);
// The interpreter run for the user with no command: `shell`, or interpreter()
// when it is empty.
Command interactive_shell(std::string_view shell);

// Starts the program and waits for it.  While it runs control-C and SIGQUIT
// are the program's alone (ignored here; the child has them at their
// defaults), and an ending signal that reaches us reaches it too (see
// note_waiting_for).  Returns the exit status, 128 + the signal when a signal
// ended it, or -1 when it could not be started (a stream's file could not be
// opened, the program was not found, or the interpreter answered 127 for a
// program it could not find).
[[nodiscard]] int run(const Command& command);

// Starts the program without waiting, for programs that run beside ours
// (the viewer's players).  Returns the process id, or -1 with *err when it
// could not be started (a failed exec is known at once).
[[nodiscard]] int start(const Command& command, std::string* err);

// Whether a process that start started has ended; it is then reaped and
// *status holds its exit status (128 + the signal when a signal ended it).
// A process that is not our child any more counts as ended, status -1.
bool process_ended(int pid, int* status);

}  // namespace platform
