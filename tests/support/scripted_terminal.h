// A terminal whose output is kept (as bytes and on a ScreenGrid) and whose
// keys come from a script; at the end of the script the reader reports the
// end of input, as a closed standard input would.
#pragma once
#include <string>
#include <string_view>
#include <utility>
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
  // The output so far, and forgets it (the grid keeps showing it).
  std::string take() { return std::exchange(out, {}); }
  // A window of rows x columns: `t` reads that size and the grid shows as
  // much.  What the grid showed before is gone.
  void resize(Terminal& t, int rows, int columns) {
    grid = ScreenGrid(rows, columns);
    t.size_source = [rows, columns](int* r, int* c) {
      *r = rows;
      *c = columns;
    };
    update_size(t);
  }
};

// For tests below the screen layer: a Terminal of its own, scripted.
struct TestTerminal : ScriptedTerminal {
  Terminal t;
  explicit TestTerminal(std::vector<int> script = {}) {
    keys = std::move(script);
    attach(t);
  }
  TestTerminal(const TestTerminal&) = delete;  // the hooks point at this object
  TestTerminal& operator=(const TestTerminal&) = delete;
};

}  // namespace vek::test
