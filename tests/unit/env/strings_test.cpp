/*
 * Table tests cover the address and text helpers: finding a user name in routed addresses,
 * choosing a display name from sender and recipient, stripping parenthesised comments, folding
 * comma lists, searching address lists, and small trimming, splitting and quoting helpers.
 */
#include "env/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vek {
namespace {

TEST(Strings, IsUser) {
  struct Case {
    std::string_view address;
    bool want;
  };
  // The name must be bounded on both sides. It may stand at the start or after ! or ::, and must
  // end at @, %, : or the end. That is why joeb, ajoe and joe.b fail.
  constexpr Case CASES[] = {
      {"joe", true},       {"host!joe", true},   {"joe%relay", true},  {"joe@host", true},
      {"host::joe", true}, {"a!b!joe:x", true},  {"joeb@host", false}, {"ajoe", false},
      {"joe.b", false},    {"ajoe!joe@x", true},  // a later occurrence counts
      {"", false},
  };
  for (const auto& c : CASES) EXPECT_EQ(is_user(c.address, "joe"), c.want) << c.address;
}

TEST(Strings, NameForDisplay) {
  struct Case {
    std::string_view from, to;
    std::string_view want;
    bool mine;
  };
  // Sender paths are cut to the last two bang parts, and x%y@relay becomes x@y. When the sender is
  // empty or is the user ("me" or "Me Myself"), the recipient is shown and true is returned. If
  // the recipient is also empty or the user, "Me Myself" is shown and false is returned.
  constexpr Case CASES[] = {
      {"x!y!z!joe", "", "z!joe", false},
      {"a!b!user", "me", "b!user", false},
      {"fred@host.org", "", "fred@host.org", false},
      {"fred%inner@relay", "", "fred@inner", false},
      {"r!fred%inner@relay", "", "fred@inner", false},
      {"", "a!b!ann", "b!ann", true},       // no sender: the recipient
      {"", "", "Me Myself", false},         // no sender, no recipient
      {"", "me@here", "Me Myself", false},  // sent to self
      {"me", "ann@x", "ann@x", true},       // own message: the recipient
      {"h!me", "", "Me Myself", false},
      {"Me Myself", "ann", "ann", true},
  };
  for (const auto& c : CASES) {
    std::string out;
    EXPECT_EQ(name_for_display(c.from, c.to, "me", "Me Myself", &out), c.mine) << c.from;
    EXPECT_EQ(out, c.want) << c.from << " / " << c.to;
  }
}

TEST(Strings, StripComments) {
  struct Case {
    std::string_view in, want;
  };
  // Comments nest, so all of "(the (big) boss)" goes. A backslash pair is kept outside a comment,
  // and an unclosed comment runs to the end.
  constexpr Case CASES[] = {
      {"Joe (the (big) boss) <joe>", "Joe  <joe>"},
      {"a\\(b (c\\)d) e", "a\\(b  e"},  // escaped paren opens nothing
      {"(x\\y)z", "z"},                 // pair dropped inside
      {"end\\", "end\\"},               // final lone backslash kept
      {"a (unclosed", "a "},
      {"a) b", "a) b"},
      {"", ""},
  };
  for (const auto& c : CASES) EXPECT_EQ(strip_comments(c.in), c.want) << c.in;
}

TEST(Strings, FoldList) {
  struct Case {
    std::string_view in, want;
  };
  constexpr Case CASES[] = {
      {"a, b,c", "a,\n\tb,\n\tc"},
      {"a", "a"},
      {"a,,b", "a,\n\tb"},
      {"a,  b", "a,\n\t b"},  // only one leading blank dropped
      {"", ""},
  };
  for (const auto& c : CASES) EXPECT_EQ(fold_list(c.in), c.want) << c.in;
}

TEST(Strings, ListContains) {
  struct Case {
    std::string_view list, address;
    bool want;
  };
  constexpr Case CASES[] = {
      {"ann, Joe@Host\tbob", "joe@host", true},
      {"ann,bob", "jo", false},
      {"relay!joe@host", "joe@host", true},
      {"xjoe@host", "joe@host", false},
      {"joe", "ajoe", false},
      {"myjoe", "joe", false},  // a bare name never matches a word's tail
  };
  for (const auto& c : CASES)
    EXPECT_EQ(list_contains(c.list, c.address), c.want) << c.list << " / " << c.address;
}

TEST(Strings, SmallHelpers) {
  EXPECT_EQ(visible_copy("a\x1b[m\r\tb", 100), "a^[[m\tb");
  EXPECT_EQ(visible_copy("abcdef", 3), "abc");
  EXPECT_EQ(lower_copy("MiXeD \xC4"), "mixed \xC4");
  std::string t = "text \t ";
  EXPECT_EQ(trim_right(t), 4);
  std::string word, rest;
  split_first_word("  Save  =Inbox Now", &word, &rest);
  EXPECT_EQ(word, "save");
  EXPECT_EQ(rest, "=inbox now");
  EXPECT_EQ(ellipsis("ann@x bob@y carol@z", 10), "ann@x bo...");
  EXPECT_EQ(ellipsis("averyveryverylongname@host", 10), "...me@host");
  EXPECT_EQ(index_of("abc", 'c'), 2);
  EXPECT_EQ(index_of("abc", 'x'), -1);
}

TEST(Strings, QuotedWord) {
  std::string text = R"(one "two words" three)";
  std::vector<std::string> got;
  std::string w;
  for (int p = 0; (p = quoted_word(text, p, &w)) != -2;) got.push_back(w);
  EXPECT_EQ(got, (std::vector<std::string>{"one", "\"two words\"", "three"}));
}

}  // namespace
}  // namespace vek
