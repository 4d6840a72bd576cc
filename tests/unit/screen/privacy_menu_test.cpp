#include "screen/privacy_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "config/settings.h"
#include "tests/support/session.h"

namespace vek {
namespace {

struct Menu {
  test::TestSession t;
  Menu() { set_default_settings(t.s.opts, t.s.names); }
  int run(std::string_view keys) {
    t.screen.type(keys);
    return select_privacy(t.s);
  }
  std::string row(int r) const { return t.screen.grid.row(r); }
};

TEST(PrivacyMenu, ScreenAndChoices) {
  Menu m;
  EXPECT_EQ(m.run("\r"), 2);  // a new user's type is the GnuPG one
  EXPECT_EQ(m.row(1), "                               -- Privacy Menu --");
  EXPECT_EQ(m.row(3), "A) PEM MIC-CLEAR");
  EXPECT_EQ(m.row(4), "B) pem -mc -f %f %i %o");
  EXPECT_EQ(m.row(9), "E) PGP SIGNED ONLY");
  EXPECT_EQ(m.row(10), "F) gpg --clearsign -u %u -o %o %i");
  EXPECT_EQ(m.row(12), "G) Current mode is PGP SIGNED ONLY");
  EXPECT_EQ(m.row(13), "             using gpg --clearsign -u %u -o %o %i");

  struct Case {
    int mode;
    const char* keys;
    int want;
  } cases[] = {
      {2, "ggg\r", 2},  // three steps come round again
      {2, "g\r", 0},    // the third wraps to the first
      {7, "y", 0},      // an impossible type is the first
      {-1, " ", 0},    {1, "q", -1},
      {1, "n", -1},    {1, "zq", -1},  // unknown keys are refused, the menu stays
  };
  for (const Case& c : cases) {
    Menu n;
    n.t.s.opts.privacymode = c.mode;
    EXPECT_EQ(n.run(c.keys), c.want) << c.keys;
  }
}

TEST(PrivacyMenu, EditingANameOrCommand) {
  Menu m;
  // 'a' appends to the name; an interrupted edit keeps the old command.
  EXPECT_EQ(m.run("a X\rb more\x03q"), -1);
  EXPECT_EQ(m.t.s.opts.privacycom1, "PEM MIC-CLEAR X");
  EXPECT_EQ(m.t.s.opts.privacycmd1, "pem -mc -f %f %i %o");
  EXPECT_EQ(m.row(3), "A) PEM MIC-CLEAR X");
}

}  // namespace
}  // namespace vek
