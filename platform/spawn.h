// Starting outside programs with their standard streams pointed at files, and
// the private scratch directories that hold the files handed to them.  The
// command interpreter is the one run_shell uses (COMSPEC, else /bin/sh).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Where a started program's standard streams go; an empty path keeps the
// caller's stream.  Paths are host paths; the output file is made fresh and
// private (create_private_file).
struct Redirect {
  std::string input;          // read as standard input
  std::string output;         // standard output written here
  bool quiet_errors = false;  // standard error to /dev/null
  std::string errors;         // standard error written here (a fresh private file)
};

// Runs a command line through the command interpreter with `redirect` and
// waits.  Returns the exit status, or -1 when it could not be started.
[[nodiscard]] int run_shell_redirected(std::string_view command_line, const Redirect& redirect);

// Runs a command line through the command interpreter with `input` (at most
// 4,096 bytes: a secret such as a password) as its standard input, never
// in its command line or a file.  Returns the exit status, or -1.
[[nodiscard]] int run_shell_input(std::string_view command_line, std::string_view input);

// Runs a program (no interpreter: the words are passed as they are) and
// waits; what it writes on its standard output is put into *output, at most
// `limit` bytes.  Standard error is kept unless `quiet_errors`.  Returns the
// exit status, or -1 when it could not be started.
[[nodiscard]] int run_program_output(const std::vector<std::string>& argv, std::string* output,
                                     bool quiet_errors, std::size_t limit = 1 << 20);

// Runs a program (no interpreter) with `redirect` and waits.  Returns the exit
// status, or -1 when it could not be started.
[[nodiscard]] int run_program(const std::vector<std::string>& argv, const Redirect& redirect);

// A new directory of the user's own (mode 0700, a fresh name) inside $TMPDIR
// or /tmp, its base name beginning with `prefix`.  Returns 0 with the host
// path in *dir, or -1 with *err.
[[nodiscard]] int make_scratch_dir(std::string_view prefix, std::string* dir, std::string* err);

// Removes a directory and everything in it, never following a link out of
// it.  Errors are ignored: this is cleanup at the end of a run.
void remove_tree(const std::string& host_dir);

// Creates a file that must not exist yet (O_EXCL, never through a link),
// mode 0600.  Returns the descriptor, or -1 with errno set (EEXIST when the
// name is taken).
[[nodiscard]] int create_new_private(const std::string& host_path);

// The whole of a file; 0, or -1 with *err.
[[nodiscard]] int read_whole_file(const std::string& host_path, std::string* out, std::string* err);

}  // namespace platform

namespace platform {

// Removes the flat scratch directory `host_dir` (its files, then itself) if
// a fatal signal ends the program (SIGTERM, SIGHUP...: see
// set_fatal_signal_cleanup).  Only async-signal-safe calls run then.  An
// empty name forgets it.
void remove_dir_on_fatal_signal(const std::string& host_dir);

}  // namespace platform

namespace platform {
// Whether the standard output is a terminal (else text goes there plainly,
// not through a pager).
bool stdout_is_terminal();
}  // namespace platform

namespace platform {

// Starts a command line through the command interpreter without waiting for
// it, for programs that run beside ours (the viewer's players).  Its standard
// input is /dev/null; its output and errors are ours.  Returns the process
// id, or -1 with *err when it could not be started (the interpreter not
// found is known at once: the child reports a failed exec).
[[nodiscard]] int start_shell(std::string_view command_line, std::string* err);

// Whether a process that start_shell started has ended; it is then reaped and
// *status holds its exit status (128 + the signal when a signal ended it).
// A process that is not our child any more counts as ended, status -1.
bool process_ended(int pid, int* status);

}  // namespace platform
