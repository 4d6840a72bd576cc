/*
 * Tests the colour set-up: the escape texts setup_colours builds, the form colour_text gives to a
 * foreground and background pair, and the fact that a second set-up keeps texts already built.
 * Monochrome makes the accessors return empty text. draw_menu_line shows a key marked in angle
 * brackets in colour, or with parentheses in monochrome.
 */
#include "term/colours.h"

#include <gtest/gtest.h>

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

TEST(Colours, Texts) {
  Screen s(false);
  EXPECT_EQ(s.t.title_colour, "\033[1;37m\033[44m");
  EXPECT_EQ(s.t.normal_colour, "\033[1;37m\033[40m");
  EXPECT_EQ(s.t.menu_colour, "\033[1;32m\033[40m");
  // Colour 2 gives bold foreground 32 with background "1;42". A foreground of 8 gives empty text.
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
  // A one-character key at the start of a line shows as "a)", and after a letter as "(x)". Longer
  // keys lose their brackets. The return value is the number of characters shown.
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
  // 12 counts only the visible characters of "delete, exit"; the escape texts are not counted.
  EXPECT_EQ(draw_menu_line(s.t, "<d>elete, e<x>it"), 12);
  const std::string& n = s.t.normal_colour;
  const std::string& m = s.t.menu_colour;
  EXPECT_EQ(s.out, n + "d" + m + "elete, e" + n + "x" + m + "it");
}

}  // namespace
}  // namespace vek
