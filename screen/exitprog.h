// The program's exits.  Every end of vekprog goes through one of these so
// that the terminal is put back and the right temporary files go (or stay,
// in an emergency, because they may hold the only copy of mail).
#pragma once

#include "screen/session.h"

namespace vek {

// Quit without saving: asks "Abandon change%s to mailbox? (y/n) " when
// messages were deleted or read; returns -1 when the user says no,
// otherwise leaves (does not return).
int exitprog(Session& s);

// The normal exit, status 0: terminal back, per-process temporary files and
// the incoming mailbox's temporary copy removed.
[[noreturn]] void leave(Session& s);

// Status 0 after a key press, touching nothing but our own "snd" file
// (used when another reader holds the incoming mailbox).
[[noreturn]] void leave_untouched(Session& s);

// A fatal configuration error: the clean-up of leave(), with `status`.
[[noreturn]] void fatal_exit(Session& s, int status);

// Status 1, every temporary file kept.
[[noreturn]] void emergency_exit(Session& s);

// Status 1 after a failed write to a temporary or folder file.
[[noreturn]] void write_failure_exit(Session& s);

// Ends the process with `status` once every output stream is flushed; the
// exits above end through it, and so do start-up's early ones.
[[noreturn]] void end_process(int status);

// A fatal signal puts the terminal back before the program dies.
void install_exit_paths();

// Once the private directory is known: the rewrite's working file there
// goes too if a hang-up or SIGTERM ends the run (the mailbox is whole
// whenever such a signal is let in).
void watch_run_files(Session& s);

// Puts the terminal back to its normal mode (also used before outside programs).
void restore_terminal(Session& s);

}  // namespace vek
