// The dialog layer without a display, and the trace window's lines.
#include "platform/gui/dialog.h"

#include <gtest/gtest.h>

#include "platform/gui/headless.h"
#include "viewer/templates.h"
#include "viewer/trace.h"

namespace vek::viewer {
namespace {

TEST(DialogUnits, ScaleByTheFontsAverageCharacter) {
  gui::Units u{6, 13};
  // With an average character of 6 by 13 pixels: x is 40*6/4 = 60, y is 34*13/8 = 55.25 giving 55,
  // w is 261*6/4 = 391.5 giving 392, and h is 155*13/8 = 251.875 giving 252. Each result rounds to
  // the nearest pixel.
  gui::Rect r = gui::to_pixels(u, 40, 34, 261, 155);
  EXPECT_EQ(r.x, 60);
  EXPECT_EQ(r.y, 55);
  EXPECT_EQ(r.w, 392);
  EXPECT_EQ(r.h, 252);
}

TEST(Dialog, ListsRadioGroupsAndDisabling) {
  gui::Headless ui;
  gui::Dialog d(ui, edit_box());
  ui.show(d);
  // A sorted list ignores letter case; equal lines are both kept.
  for (const char* t : {"text/plain", "Image/gif", "audio/basic", "text/plain"})
    d.add_line(TYPES, t);
  EXPECT_EQ(d.lines(TYPES),
            (std::vector<std::string>{"audio/basic", "Image/gif", "text/plain", "text/plain"}));
  int clicks = 0;
  d.on(UPDATE, gui::Event::clicked, [&] { ++clicks; });
  EXPECT_TRUE(d.press(UPDATE));
  // While disabled, press and choose both fail and no handler runs, so the count stays at the one
  // click made before.
  d.enable(false);
  EXPECT_FALSE(d.press(UPDATE));
  EXPECT_FALSE(d.choose(TYPES, 1));
  d.enable(true);
  EXPECT_EQ(clicks, 1);

  gui::Dialog shown(ui, display_box());
  ui.show(shown);
  shown.click(MIXED);
  // MIXED and ALTERNATE form one radio group, so clicking the second clears the first.
  shown.click(ALTERNATE);
  EXPECT_FALSE(shown.checked(MIXED));
  EXPECT_TRUE(shown.checked(ALTERNATE));
  EXPECT_TRUE(shown.type(COMMAND, "x")) << "the command can be edited";
  EXPECT_TRUE(shown.type(FILE_EXT, "gif"));
  // An id with no control behind it throws rather than giving empty text.
  EXPECT_THROW(shown.text(9999), std::logic_error);
}

TEST(Dialog, FilterPairs) {
  // Labels and patterns alternate between bars, and the closing double bar adds no empty pair.
  auto f = gui::split_filter("Save file (*.gif)|*.gif|All files (*.*)|*.*||");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0], (std::pair<std::string, std::string>{"Save file (*.gif)", "*.gif"}));
  EXPECT_EQ(f[1].second, "*.*");
}

TEST(Trace, LinesOf79Characters) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const std::string s79(79, 'a'), s100(100, 'b');
  const Case cases[] = {
      {"", {}},
      {"one\ntwo", {"one", "two"}},
      {"one\r\ntwo\n", {"one", "two"}},
      {s79 + "\n", {s79, ""}},
      {s100, {s100.substr(0, 79), std::string(21, 'b')}},
      {"-1 \nview /tmp/x", {"-1 ", "view /tmp/x"}},
  };
  // Lines split at \n, and a \r before it is dropped; a line breaks after 79 characters, so 100
  // characters give 79 plus 21. A final newline adds an empty line only after a full 79-character
  // line.
  for (const auto& c : cases) EXPECT_EQ(trace_lines(c.text), c.lines) << c.text;
}

TEST(Trace, ShowsTheLinesAndTheCaption) {
  gui::Headless ui;
  std::vector<std::string> seen;
  ui.on_modal = [&](gui::Dialog& d) {
    seen = d.lines(TRACE_LIST);
    d.press(CANCEL_BUTTON);
  };
  // The text goes into the trace list, and the last argument becomes the modal caption.
  show_trace(ui, nullptr, "Opps...", "ExecuteMailcapEntry");
  EXPECT_EQ(ui.modal_captions, std::vector<std::string>{"ExecuteMailcapEntry"});
  EXPECT_EQ(seen, std::vector<std::string>{"Opps..."});
}

}  // namespace
}  // namespace vek::viewer
