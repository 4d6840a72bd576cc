#include "screen/command_loop.h"

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/system.h"
#include "screen/alias_menu.h"
#include "screen/help.h"
#include "screen/pager.h"
#include "term/keys.h"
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

// A level's table: each key once, each row a help line or a command or
// both; the help shows a row's line and refuses every key without one.  A
// line without a command, or a command without a line, must be one of the
// level's known differences.
template <class Row>
void check_table(std::span<const Row> rows, std::string_view (*describe)(int key),
                 std::string_view refused, const std::set<int>& help_only,
                 const std::set<int>& command_only, bool folds_case = false) {
  std::set<int> seen;
  for (const Row& r : rows) {
    EXPECT_TRUE(seen.insert(r.key).second) << refused << ": twice " << r.key;
    EXPECT_EQ(describe(r.key), r.help.empty() ? refused : r.help) << r.key;
    const bool has_help = !r.help.empty(), has_command = r.run != nullptr;
    EXPECT_TRUE(has_help || has_command) << r.key;
    if (r.key == '?') continue;  // the help mode answers '?' itself
    EXPECT_EQ(has_help && !has_command, help_only.count(r.key) == 1) << r.key;
    EXPECT_EQ(has_command && !has_help, command_only.count(r.key) == 1) << r.key;
  }
  for (int key = KEY_RESIZED; key < 256; ++key) {
    const bool upper = folds_case && key >= 'A' && key <= 'Z';
    if (seen.count(upper ? key - 'A' + 'a' : key) != 0) continue;
    EXPECT_EQ(describe(key), refused) << key;
  }
}

TEST(KeyTables, HelpAndCommandsComeFromOneTable) {
  constexpr std::string_view REFUSED = "Unknown command.  Use '?' for a list of commands.";
  // The differences the levels have always had: the index's help describes
  // '0', and the pager level's '<', 'b' and '|', which are no commands
  // there; z, Z, X and ^U at the index, 'e' at the pager level and '@' in
  // the alias menu, and the end of input at the pager level and the alias
  // menu, are commands the help does not describe.
  check_table(index_keys(), [](int key) { return key_description(HELP_INDEX, key); }, REFUSED,
              {'0'}, {'z', 'Z', 'X', CTRL_U});
  check_table(pager_keys(), [](int key) { return key_description(HELP_PAGER, key); }, REFUSED,
              {'<', 'b', '|'}, {'e', KEY_END_OF_INPUT});
  // The alias menu folds letters to lower case first.
  check_table(alias_keys(), alias_key_description, "That key isn't used in this section.", {},
              {'@', KEY_END_OF_INPUT}, true);
}

// The dispatchers refuse what their table gives no command: the index says
// so, the pager level rings the bell.
TEST(KeyTables, KeysWithoutACommandAreRefused) {
  std::vector<int> index_refused = {'i', 'v', 'w', 1};
  for (const IndexKey& k : index_keys())
    if (k.run == nullptr) index_refused.push_back(k.key);
  for (int key : index_refused) {
    Session s;
    init_terminal(s.term);
    std::string out;
    s.term.out = [&](std::string_view b) { out.append(b); };
    s.term.take_interrupt = [] { return false; };
    s.term.key_source = [] { return KEY_END_OF_INPUT; };
    process_command(s, key);
    EXPECT_EQ(s.term.last_message, "Unknown command. Use '?' for help.") << key;
  }
  std::vector<int> pager_refused = {'a', 'c', 'l', '7', CTRL_D};
  for (const PagerKey& k : pager_keys())
    if (k.run == nullptr) pager_refused.push_back(k.key);
  for (int key : pager_refused) {
    Session s;
    init_terminal(s.term);
    std::string out;
    s.term.out = [&](std::string_view b) { out.append(b); };
    s.term.take_interrupt = [] { return false; };
    s.term.key_source = [] { return 'q'; };
    PagerLevel p;
    EXPECT_EQ(pager_command(s, p, key), 'q') << key;
    EXPECT_NE(out.find('\a'), std::string::npos) << key;
    EXPECT_NE(out.find(" i)ndex, q)uit or Command: "), std::string::npos) << key;
  }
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
