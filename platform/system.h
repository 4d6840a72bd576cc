// Process-level services: environment, clock, process number, the interrupt
// signal counter, fatal-signal cleanup, and quoting for command lines.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// getenv that answers an empty optional as nullptr-free: returns false when
// the variable is not set.
bool get_env(std::string_view name, std::string* value);
void set_env(std::string_view name, std::string_view value);

// Seconds since the epoch.
std::int64_t now_seconds();
// Local broken-down time (honours TZ).
std::tm local_time(std::int64_t t);
// Offset of local time from UTC in minutes east, at time t.
int local_utc_offset_minutes(std::int64_t t);

// The process number used in temporary names: the process id.
int process_number();
// The user id the program runs as.
unsigned user_id();

// Interrupt (control-C) handling: the handler only counts.
void install_interrupt_handler();
int pending_interrupts();
void clear_interrupts();

// A cleanup that must run when a fatal signal (SIGTERM, SIGHUP, SIGQUIT,
// SIGSEGV...) ends the program: it puts the terminal back.  Must be
// async-signal-safe.  The program then dies of the signal.
void set_fatal_signal_cleanup(void (*cleanup)());

// Working files the program's end by a hang-up, SIGTERM or SIGQUIT removes
// (host paths; a directory goes with the files in it), so that a closed
// terminal leaves nothing behind and no copy that locks the user out.  A
// crash (SIGSEGV...) keeps them unless `on_crash_too`: they may then be all
// that is left of some mail.  Such a signal also reaches the program we are
// waiting for, so that it ends with us.  At most 16 names are kept.
void remove_on_signal(std::string_view host_path, bool on_crash_too = false);
void forget_on_signal(std::string_view host_path);
// Before those files go, an ending signal appends `from` (when it holds
// anything) to `to`, created 0600: the message being written is saved, not
// lost with its working directory.  Empty names forget it.
void save_on_signal(std::string_view from_host, std::string_view to_host);
// Forgets every name: from here on an ending keeps all files.
void keep_files_on_signal();
// The child the program waits for (0: none), which an ending signal reaches.
void note_waiting_for(int pid);

// Quotes a value for a POSIX shell command line, unless it consists only of
// characters that need no quoting.
std::string shell_quote(std::string_view value);

// Name of the user who runs the program (password database), the host name
// and the host's DNS domain (without a leading '.', empty when unknown).
bool user_login_name(std::string* name);
std::string host_name();
std::string host_domain();

}  // namespace platform
