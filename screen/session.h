// What one run of vekprog shares: the terminal, the settings, the open folder
// and its index, the names and directories of start-up, and the run-mode
// flags.  Free functions take the Session; each test builds a fresh one.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "alias/aliasdb.h"
#include "config/rc_options.h"
#include "env/encode.h"
#include "env/paths.h"
#include "folder/folder_state.h"
#include "folder/selection.h"
#include "platform/system.h"
#include "send/outgoing.h"
#include "term/terminal.h"

namespace vek {

// Run-mode flags decided once at start-up.
struct RunFlags {
  int send_only = 0;           // address arguments without -c
  int check_aliases_only = 0;  // -c
  int batch_input = 0;         // stdin is not a terminal and no -c
  int exit_if_no_mail = 0;     // -z, cleared by any address argument
  int debug_level = 0;         // -d n; always reset to 0
  int postout_verbose = 0;     // -V count
};

struct Session {
  Terminal term;
  std::string address_list;               // the address arguments joined by blanks (<= 255)
  std::string subject;                    // -s, or the batch default
  std::vector<std::string> attach_files;  // -a FILE of a batch send, in order
  std::string arrow = "->";               // index pointer, or the highlight-start sequence
  std::string arrow_end;                  // highlight-end sequence when the bar is used
  bool highlight_bar = false;             // draw the current line as a highlighted bar
  RcOptions opts;
  FolderState folder;
  Names names;
  RunFlags flags;
  AliasDb aliases;              // the user's database; its directory is names.home
  std::int64_t start_time = 0;  // seconds, when start-up ended
  SearchPatterns patterns;      // the last marking and search patterns
  Scrambler scrambler;          // the key of "[encode]" stretches, kept for the run
  SendState send;               // the outgoing headers and the kept message
  std::string pop_password;     // plain, for this run only; never written anywhere
  std::string pickout_written;  // the "pickout" hand-off file this run made, removed at exit
  std::string submit_password;  // the same for a smtpserver of its own
  // Seconds since the epoch; tests pin the clock.
  std::function<std::int64_t()> now = platform::now_seconds;
};

}  // namespace vek
