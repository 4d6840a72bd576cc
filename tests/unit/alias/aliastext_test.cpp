// The alias text: which lines are aliases, which are refused and why, and
// the two edits the menu makes, which must never lose the user's text.
#include "alias/aliastext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alias/aliasdb.h"
#include "alias_fixture.h"

namespace vek {
namespace {

TEST(AliasText, LinesReportedWithTheirNumbers) {
  // Lengths at the edges: a 20-character name passes and a 21-character one is refused. The value
  // of "big" is "Big = " plus 506 bytes, 512 in all, one over the limit. The value of "fits" is
  // exactly 511 bytes and is kept.
  const std::string text =
      "# my aliases\n"
      "ok = Ok Person = ok@x\n"
      "Bad Name = B = b@x\n"
      "abcdefghijklmnopqrstu = Long = l@x\n"  // 21 characters
      "abcdefghijklmnopqrst = Twenty = t@x\n"
      " = Nobody = n@x\n"
      "plus+sign = P = p@x\n"
      "noaddr = Full =   \n"
      "OK = Again = again@x\n"
      "big = Big = " +
      std::string(506, 'b') +
      "\n"
      "fits = " +
      std::string(511, 'f') +
      "\n"
      "nul\xe9 = x@y\n"
      "just some words, no separator\n"
      "emptygroup = G = , ,\n";
  std::vector<AliasEntry> entries;
  std::vector<std::string> problems;
  parse_alias_text(text, &entries, &problems);
  std::vector<std::string> names;
  for (const AliasEntry& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"ok", "abcdefghijklmnopqrst", "fits"}));
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "line 3: bad character(s) in alias name \"Bad Name\"; not stored",
                          "line 4: alias name \"abcdefghijklmnopqrstu\" is longer than 20 "
                          "characters; not stored",
                          "line 6: no alias name before \" = \"; not stored",
                          "line 7: bad character(s) in alias name \"plus+sign\"; not stored",
                          "line 8: no address for alias \"noaddr\"; not stored",
                          "line 9: alias \"OK\" is already defined on line 2; not stored",
                          "line 10: the value of alias \"big\" is longer than 511 characters; "
                          "not stored",
                          "line 12: bad character(s) in alias name \"nul\xe9\"; not stored",
                          "line 14: no address for alias \"emptygroup\"; not stored",
                      }));
}

// The parser takes all 64 lines. The slot limit is checked only by build_alias_image, which
// refuses the whole set rather than storing the first 63.
TEST(AliasText, MoreAliasesThanSlotsAreRefusedWhole) {
  std::string text;
  for (int i = 0; i < 64; ++i) text += "a" + std::to_string(i) + " = A = a@x\n";
  std::vector<AliasEntry> entries;
  std::vector<std::string> problems;
  parse_alias_text(text, &entries, &problems);
  AliasImage image;
  std::string err;
  EXPECT_EQ(build_alias_image(entries, USER_ALIAS_SLOTS, &image, &err), -1);
  EXPECT_EQ(err, "64 aliases, but the table has room for 63; the database was not changed");
  // With one line dropped, the 63 entries fit the user table exactly. The same 63 are refused
  // against SYSTEM_ALIAS_SLOTS.
  entries.pop_back();
  EXPECT_EQ(build_alias_image(entries, USER_ALIAS_SLOTS, &image, &err), 0);
  EXPECT_EQ(build_alias_image(entries, SYSTEM_ALIAS_SLOTS, &image, &err), -1);
}

// check_alias_fields returns 0 with err left empty, or -1 with a message. An "=" is refused only
// in the full name: the address is the rest of the line, so "a = b@x" and "= joe@x" pass there. A
// CR or LF in any field is refused. An empty name is reported with nothing between "name" and the
// full stop.
TEST(AliasText, FieldsThatWouldChangeTheLine) {
  struct Case {
    std::string_view name, full, address, err;
  };
  constexpr Case CASES[] = {
      {"joe", "Joe Average", "joe@x", ""},
      {"joe", "Joe", "a = b@x", ""},  // the rest of the line is the address
      {"joe", "Joe = Boss", "joe@x",
       "An \"=\" there would change the alias line; please leave it out."},
      {"joe", "Joe =", "joe@x", "An \"=\" there would change the alias line; please leave it out."},
      {"joe", "Joe", "= joe@x", ""},
      {"joe", "Joe\n", "joe@x", "An alias can't hold a line end."},
      {"joe", "Joe", "joe@x\rbcc: x", "An alias can't hold a line end."},
      {"jo e", "Joe", "joe@x", "Bad character(s) in alias name jo e."},
      {"jo+e", "Joe", "joe@x", "Bad character(s) in alias name jo+e."},
      {"", "Joe", "joe@x", "Bad character(s) in alias name ."},
      {"abcdefghijklmnopqrstu", "L", "l@x",
       "Alias name abcdefghijklmnopqrstu is longer than 20 characters."},
  };
  for (const auto& c : CASES) {
    // err is declared fresh for each case, so the match at the end of the loop shows that a
    // passing check leaves it empty.
    std::string err;
    EXPECT_EQ(check_alias_fields(c.name, c.full, c.address, &err), c.err.empty() ? 0 : -1)
        << c.full;
    EXPECT_EQ(err, c.err) << c.full;
  }
}

class AliasEdit : public AliasDir {};

// The new line is "name = full = address" plus LF. It goes after the existing text, with an LF
// added first only when the last line lacks one. The CRLF of the existing text is kept.
TEST_F(AliasEdit, AddAppendsAndMendsAMissingLastLineEnd) {
  write("aliastxt", "# mine\r\nann = Ann = ann@x");
  std::string err;
  ASSERT_EQ(add_alias_line(dir(), "joe", "Joe Average", "joe@x", &err), 0) << err;
  EXPECT_EQ(read("aliastxt"), "# mine\r\nann = Ann = ann@x\njoe = Joe Average = joe@x\n");
  // A refused name makes add_alias_line return 1 (not -1 as check_alias_fields does), with the
  // same message. The file is left unchanged.
  EXPECT_EQ(add_alias_line(dir(), "bad name", "B", "b@x", &err), 1);
  EXPECT_EQ(err, "Bad character(s) in alias name bad name.");
  std::filesystem::remove(path("aliastxt"));
  // With aliastxt removed, adding creates it holding just the new line.
  ASSERT_EQ(add_alias_line(dir(), "joe", "Joe", "joe@x", &err), 0);
  EXPECT_EQ(read("aliastxt"), "joe = Joe = joe@x\n");
}

// Only whole lines whose name is exactly "joe" go, each with its own line end, CRLF included.
// "JOE" and "joey" stay, so this match is case-sensitive, unlike the parser's duplicate check. A
// "joe =" inside a comment, or 1500 bytes into a line, is not at a line start and stays. So does a
// final line without an end.
TEST_F(AliasEdit, RemoveKeepsEveryOtherByteAndTheMode) {
  const std::string long_line = std::string(1500, 'z') + "joe = not at the start\n";
  write("aliastxt",
        "# joe = my note\r\njoe = Joe = joe@x\nJOE = Upper = j@x\njoey = Joey = jy@x\n" +
            long_line + "joe = Joe again = joe@y\r\nlast line without end");
  // An unusual mode is set so that the check after the rewrite shows the mode is kept.
  std::filesystem::permissions(path("aliastxt"), std::filesystem::perms(0640));
  int removed = 0;
  std::string err;
  ASSERT_EQ(remove_alias_lines(dir(), "joe", &removed, &err), 0) << err;
  EXPECT_EQ(removed, 2);
  EXPECT_EQ(read("aliastxt"), "# joe = my note\r\nJOE = Upper = j@x\njoey = Joey = jy@x\n" +
                                  long_line + "last line without end");
  EXPECT_EQ(std::filesystem::status(path("aliastxt")).permissions(), std::filesystem::perms(0640));
  // The rewrite goes through aliastxt.t, which must be gone afterwards.
  EXPECT_FALSE(std::filesystem::exists(path("aliastxt.t")));
  // No matching line is still success, with the count set to 0.
  ASSERT_EQ(remove_alias_lines(dir(), "nobody", &removed, &err), 0);
  EXPECT_EQ(removed, 0);
}

// Both failures return 1 and leave aliastxt unchanged. The second failure is an existing
// aliastxt.t, which is refused rather than reused, so its bytes also survive.
TEST_F(AliasEdit, RemoveFailuresLeaveTheTextAsItWas) {
  int removed = 0;
  std::string err;
  EXPECT_EQ(remove_alias_lines(dir(), "joe", &removed, &err), 1);
  EXPECT_EQ(err, "Couldn't open " + path("aliastxt") + " to delete alias!");

  const std::string text = "joe = Joe = joe@x\nann = A = a@x\n";
  write("aliastxt", text);
  write("aliastxt.t", "someone else's");  // never overwritten
  EXPECT_EQ(remove_alias_lines(dir(), "joe", &removed, &err), 1);
  EXPECT_EQ(err, "Couldn't open tempfile " + path("aliastxt.t") + " to delete alias!");
  EXPECT_EQ(read("aliastxt"), text);
  EXPECT_EQ(read("aliastxt.t"), "someone else's");
}

}  // namespace
}  // namespace vek
