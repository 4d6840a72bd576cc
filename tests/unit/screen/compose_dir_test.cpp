// The composer's directory at the end of a run: texts the user may still
// want reach dead.mai (and the exit text says so); nothing else stays.
#include "screen/compose_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/session.h"
#include "tests/support/temp_dir.h"

namespace vek {
namespace {

namespace fs = std::filesystem;

TEST(ComposeDir, KeptTextsGoToDeadLetterAndTheDirectoryGoes) {
  struct Case {
    bool kept;
    std::vector<std::pair<std::string, std::string>> files;
    std::string want_dead, want_text;
  } cases[] = {
      {false, {{"recipts.$$$", "ann\n"}, {"tmpmail", "sent already\n"}}, "", ""},
      {true,
       {{"tmpmail", "kept text\n"}, {"tmpmail.1", "older text\n"}, {"outgoing", "x"}},
       "kept text\nolder text\n",
       "Message saved in file \"$HOME/dead.mai\"."},
  };
  for (const auto& c : cases) {
    test::TestSession t;
    Session& s = t.s;
    std::string err;
    ASSERT_FALSE(compose_file(s, "tmpmail", &err).empty()) << err;
    const std::string dir = s.send.dir;
    for (const auto& [name, text] : c.files) test::write_file(fs::path(dir) / name, text);
    s.send.kept = c.kept;
    EXPECT_EQ(finish_compose_dir(s), c.want_text);
    EXPECT_FALSE(fs::exists(dir));
    const fs::path dead = t.dir / "dead.mai";
    std::string got = fs::exists(dead) ? test::read_file(dead) : "";
    // The kept text and the one moved aside, in either order.
    EXPECT_EQ(got.size(), c.want_dead.size());
    for (const auto& [name, text] : c.files) {
      if (name.starts_with("tmpmail") && c.kept) {
        EXPECT_NE(got.find(text), std::string::npos) << name;
      }
    }
  }
}

}  // namespace
}  // namespace vek
