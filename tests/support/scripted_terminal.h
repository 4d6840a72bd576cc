// A terminal whose output is kept (as bytes and on a ScreenGrid) and whose
// keys come from a script; at the end of the script the reader reports the
// end of input, as a closed standard input would.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "term/terminal.h"
#include "tests/support/screen_grid.h"

namespace vek::test {

struct ScriptedTerminal {
  std::string out;        // every byte written
  ScreenGrid grid;        // the same bytes, shown
  std::vector<int> keys;  // what the reader hands out, in order
  std::size_t next = 0;   // next key to hand out

  // Hooks `t` up to this script and initialises it as the "ansi" driver.
  void attach(Terminal& t) {
    t.out = [this](std::string_view b) {
      out.append(b);
      grid.feed(b);
    };
    t.key_source = [this] { return next < keys.size() ? keys[next++] : KEY_END_OF_INPUT; };
    t.take_interrupt = [] { return false; };
    init_terminal(t);
  }
  // Appends the bytes of `text` as keys.
  void type(std::string_view text) {
    for (char c : text) keys.push_back(static_cast<unsigned char>(c));
  }
};

}  // namespace vek::test
