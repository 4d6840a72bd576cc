#include "screen/command_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system.h"
#include "screen/help.h"
#include "tests/support/session.h"

namespace vek {
namespace {

TEST(PollClock, FirstPassThenEveryInterval) {
  PollClock c;
  EXPECT_TRUE(poll_due(c, 60, 1000));   // no poll yet
  EXPECT_FALSE(poll_due(c, 60, 1060));  // not more than 60 s
  EXPECT_TRUE(poll_due(c, 60, 1061));
  EXPECT_EQ(c.last_poll, 1061);
}

TEST(PollClock, KeyPostponesByTenSeconds) {
  PollClock c;
  c.last_poll = 1000;
  postpone_poll(c, 600, 1595);  // a key at t+595
  EXPECT_FALSE(poll_due(c, 600, 1604));
  EXPECT_TRUE(poll_due(c, 600, 1606));
  PollClock early;
  early.last_poll = 1000;
  postpone_poll(early, 600, 1100);  // long before the poll: no change
  EXPECT_EQ(early.last_poll, 1000);
  PollClock none;
  postpone_poll(none, 60, 5000);  // no poll yet: the first waits 10 s
  EXPECT_FALSE(poll_due(none, 60, 5010));
  EXPECT_TRUE(poll_due(none, 60, 5011));
}

TEST(Help, KeyDescriptions) {
  struct Case {
    int context, key;
    std::string_view want;
  };
  constexpr std::string_view REFUSED = "Unknown command.  Use '?' for a list of commands.";
  const Case cases[] = {
      {HELP_INDEX, 'd', "d = Mark the current message for future deletion."},
      {HELP_PAGER, 'd', "d = Mark the current message for future deletion."},
      {HELP_INDEX, 'i', REFUSED},
      {HELP_PAGER, 'i', "i = Return to the index."},
      {HELP_INDEX, '7', "<number> = Make specified number the current message."},
      {HELP_PAGER, '7', REFUSED},
      {HELP_INDEX, '\r', "<return> = Display the current message."},
      {HELP_PAGER, '\n',
       "<return> = Display current message, or (builtin pager only) scroll forward."},
      {HELP_INDEX, 17, "Exit the mail system quickly."},
      {HELP_PAGER, 17, REFUSED},
      {HELP_INDEX, 'q', "q = Quit the mailer, asking about deletion, saving, etc."},
      {HELP_PAGER, 'q', "q = Quit the pager and return to the index."},
      {HELP_PAGER, '|',
       "| = Pipe the current message or tagged messages to the command specified."},
      {HELP_INDEX, 'Z', REFUSED},
  };
  for (const auto& c : cases)
    EXPECT_EQ(key_description(c.context, c.key), c.want) << c.context << " " << c.key;
}

TEST(Help, MissingFileStillCountsAsShown) {
  test::TestSession c;
  Session& s = c.s;
  c.screen.type("?");
  platform::set_env("VEK", "/nonexistent-vek");  // $E of the help file's name
  EXPECT_EQ(help(s, HELP_INDEX), 1);
  EXPECT_EQ(s.term.last_message, "Couldn't open file \\nonexistent-vek\\vek-help.0.");
}

}  // namespace
}  // namespace vek

namespace vek {
namespace {

TEST(Help, PagerLevelLayout) {
  test::TestSession c;
  Session& s = c.s;
  c.screen.type("i.");
  EXPECT_EQ(help(s, HELP_PAGER), 0);
  const test::ScreenGrid& grid = c.screen.grid;
  EXPECT_GE(grid.find_row(std::string(77, '-')), 0) << grid.text();
  EXPECT_GE(grid.find_row("Help for key:"), 0) << grid.text();
  // The description goes on the line below the key line (LINES-2), centred.
  std::string desc = "i = Return to the index.";
  EXPECT_EQ(grid.row(22), std::string((80 - desc.size()) / 2, ' ') + desc) << grid.text();
}

TEST(Help, EndOfInputLeavesHelp) {
  test::TestSession c;                  // no keys
  EXPECT_EQ(help(c.s, HELP_INDEX), 0);  // no endless wait for a key that cannot come
}

}  // namespace
}  // namespace vek
