// The command loop of the full-screen interface: the timed-fetch clock, new
// mail noticed in the open folder, the redraw, one command key, its
// dispatch, and the rules that keep `current` valid afterwards.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "screen/session.h"

namespace vek {

// The timed-fetch clock (seconds).  A fetch falls due at the first pass and
// then `poptime` seconds after the last one; a key typed puts the next one
// at least 10 seconds off, so a fetch never lands in the middle of typing.
struct PollClock {
  std::int64_t last_poll = 0;  // time of the last poll; 0 = none yet
};
// Puts the next poll at least 10 seconds after `now`.
void postpone_poll(PollClock& c, int poptime, std::int64_t now);
// True (and the clock restarted) when a poll is due at `now`.
bool poll_due(PollClock& c, int poptime, std::int64_t now);

// What a command changed on screen.
struct Redraw {
  bool full = false;    // the whole screen
  bool bottom = false;  // the menu and the message line
};

// A key of the index: its line in the help mode ("" where the help refuses
// the key), its command (none: "Unknown command"), and whether the command
// asks its questions over the index, so that a resize redraws the index
// under them (every other command puts up a screen of its own).
struct IndexKey {
  int key;
  std::string_view help;
  void (*run)(Session& s, int key, Redraw& r);
  bool over_index = false;
};
// The index's keys, each once: the dispatcher and the help mode read them.
std::span<const IndexKey> index_keys();

// Reads and carries out commands until the user leaves; never returns.
[[noreturn]] void command_loop(Session& s);

// One index-screen command, with the redraw it needs.
void process_command(Session& s, int key);

// The next command key; 0 when the `timeout` setting passed without one.
int read_command_key(Session& s);

}  // namespace vek
