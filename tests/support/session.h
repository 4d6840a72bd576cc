// A fresh Session for a screen test: a scripted terminal, a pinned clock,
// and names (home, temporary and mail directories) inside a private
// directory.
#pragma once
#include <cstdint>
#include <string>

#include "screen/session.h"
#include "tests/support/scripted_terminal.h"
#include "tests/support/temp_dir.h"

namespace vek::test {

// 1990-01-01 12:00:00 UTC, the clock every test session starts with.
inline constexpr std::int64_t TEST_NOW = 631195200;

struct TestSession {
  TempDir dir{"veksession"};
  ScriptedTerminal screen;
  Session s;

  TestSession() {
    screen.attach(s.term);
    s.now = [] { return TEST_NOW; };
    s.names.user = "joe";
    s.names.home = dir.str();
    s.names.tmpdir = dir.str() + "/";
    s.names.mail_dir = dir.str() + "/spool/";
    s.names.incoming = s.names.mail_dir + "joe";
    std::filesystem::create_directories(dir / "spool");
  }
};

}  // namespace vek::test
