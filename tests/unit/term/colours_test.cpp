#include "term/colours.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/scripted_terminal.h"

namespace vek {
namespace {

// A scripted terminal with its colours set up.
struct Screen : test::TestTerminal {
  explicit Screen(bool monochrome) {
    t.monochrome = monochrome;
    setup_colours(t);
  }
};

// The output with each cursor motion and clear-to-end-of-line shown as '|',
// so only text and colour changes remain whatever motion the driver picks.
std::string text_and_colours(const std::string& out) {
  static const std::regex motion("\033\\[[0-9;]*[HK]|\r\n");
  return std::regex_replace(out, motion, "|");
}

TEST(Colours, Texts) {
  Screen s(false);
  EXPECT_EQ(s.t.title_colour, "\033[1;37m\033[44m");
  EXPECT_EQ(s.t.normal_colour, "\033[1;37m\033[40m");
  EXPECT_EQ(s.t.menu_colour, "\033[1;32m\033[40m");
  EXPECT_EQ(colour_text(2, 2), "\033[1;32m\033[1;42m");
  EXPECT_EQ(colour_text(8, 0), "");
  // A second set-up (after a shell escape) keeps texts already built.
  s.t.menu_colour = "kept";
  setup_colours(s.t);
  EXPECT_EQ(s.t.menu_colour, "kept");
  EXPECT_EQ(menu_colour_text(s.t), "kept");
  s.t.monochrome = true;
  EXPECT_EQ(menu_colour_text(s.t), "");
  EXPECT_EQ(normal_colour_text(s.t), "");
}

TEST(Colours, MenuLineMonochrome) {
  struct Case {
    std::string_view in, want;
  };
  constexpr Case CASES[] = {
      {"<a>lias", "a)lias"},  {" e<x>it", " e(x)it"},
      {"<return>", "return"}, {"press <return>.", "press return."},
      {"<!>=run", "!)=run"},  {"x<ab>y", "x(aby"},  // a long key after a letter: only the '(' shows
      {"plain", "plain"},
  };
  for (const auto& c : CASES) {
    Screen s(true);
    EXPECT_EQ(draw_menu_line(s.t, c.in), static_cast<int>(c.want.size())) << c.in;
    EXPECT_EQ(s.out, c.want) << c.in;
  }
}

TEST(Colours, MenuLineColour) {
  Screen s(false);
  EXPECT_EQ(draw_menu_line(s.t, "<d>elete, e<x>it"), 12);
  const std::string& n = s.t.normal_colour;
  const std::string& m = s.t.menu_colour;
  EXPECT_EQ(s.out, n + "d" + m + "elete, e" + n + "x" + m + "it");
}

TEST(Colours, IndexMenuExpertMonochromeHasNoColour) {
  Screen s(true);
  s.t.lines = 24;
  index_menu(s.t, 2);
  EXPECT_EQ(text_and_colours(s.out),
            "||!)=run DOS command, ?)=help, n)=set current to message n, /)=search pattern"
            "||a)lias, C)opy, c)hange folder, d)elete, e)dit, f)orward, g)roup reply, m)ail,"
            "||n)ext, o)ptions, p)rint, q)uit, r)eply, s)ave, t)ag, u)ndelete, e(x)it");
  EXPECT_EQ(s.out.find("m\033"), std::string::npos);
  EXPECT_EQ(s.out.find("\033[1;"), std::string::npos);
  EXPECT_EQ(s.grid.find_row("!)=run DOS command"), 17);  // row LINES-7
}

TEST(Colours, IndexMenuBeginnerInColour) {
  Screen s(false);
  s.t.lines = 24;
  index_menu(s.t, 0);
  const std::string& n = s.t.normal_colour;
  const std::string& m = s.t.menu_colour;
  const std::string got = text_and_colours(s.out);
  EXPECT_EQ(got.substr(0, m.size() + 2), m + "||");
  EXPECT_NE(got.find("||You can use any of the following commands by pressing the first "
                     "character;||" +
                     n + "d" + m + "elete or "),
            std::string::npos);
  EXPECT_NE(got.find(m + "ptions, To read a message, press " + n + "return" + m + ".       " + n +
                     "?" + m + " = help" + n),
            std::string::npos);
  EXPECT_EQ(got.substr(got.size() - n.size()), n);
}

}  // namespace
}  // namespace vek
