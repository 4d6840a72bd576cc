// Expansion of names and of typed lists, the check mode's layout, the
// ownership test and bang paths.
#include "alias/expand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alias/aliasdb.h"
#include "alias/bouncebk.h"
#include "alias_fixture.h"
#include "env/strings.h"

namespace vek {
namespace {

// format_text puts the name in place of %s.
constexpr const char* LOOP = "Error expanding \"%s\" - probable alias definition loop.";
constexpr const char* TOO_LONG = "Alias expansion is too long.";

std::string loop(const char* name) {
  return format_text(LOOP, name);
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Records are written raw with write_db, so a leading "!" marks a group and text without "@" is a
// name looked up again. "fits" is 2 + 2556 = 2,558 characters and "toolong" 2,559. "pair" is 1278
// + 2 + 1278 = 2,558 and "pair1" 2,559. So 2,558 is the largest expansion that passes. The 15 + 12
// + 13 = 40 names fit the 63 slots.
class Expansion : public AliasDir {
 protected:
  void SetUp() override {
    AliasDir::SetUp();
    std::vector<std::pair<std::string, std::string>> a = {
        {"joe", "joe (Joe Average)"},  // final: its own name first
        {"ann", "ann@x.org (Ann Other)"},
        {"boss", "joe"},  // a name: looked up again
        {"fred", "fred"},
        {"mixed", "!ann, fred@y.org  ,  plainname,boss"},
        {"outer", "!mixed, joe"},
        {"emptyg", "!  , "},
        {"l1", "l2"},
        {"l2", "l1"},
        {"grouploop", "!gl, ann"},
        {"gl", "!grouploop"},
        {"fits", "f@" + std::string(2556, 'x')},     // 2,558 characters
        {"toolong", "t@" + std::string(2557, 'x')},  // 2,559 characters
        {"pair", "!" + std::string(1276, 'p') + "@a, " + std::string(1276, 'q') + "@b"},
        {"pair1", "!" + std::string(1276, 'p') + "@a, " + std::string(1277, 'q') + "@b"},
    };
    // c1 -> c2 -> ... -> c12 -> end@x: twelve levels; d1 .. d13: thirteen.
    for (int i = 1; i <= 12; ++i)
      a.emplace_back("c" + std::to_string(i), i == 12 ? "end@x" : "c" + std::to_string(i + 1));
    for (int i = 1; i <= 13; ++i)
      a.emplace_back("d" + std::to_string(i), i == 13 ? "end@x" : "d" + std::to_string(i + 1));
    write_db(a, 63);
  }
};

// Cases for a single name: fully=false returns the first record verbatim, "!" and spacing
// included. Blanks and a parenthesised comment around the name are dropped. Names that are no
// alias ("plainname") stay as they are, and repeats ("joe" twice in outer) are all kept. When the
// depth limit cuts a chain, the name reached is kept as text and one loop message is added. A
// result over 2,558 characters is not found and adds TOO_LONG.
TEST_F(Expansion, Names) {
  struct Case {
    std::string name;
    bool fully;
    bool found;
    std::string want;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"joe", true, true, "joe (Joe Average)", {}},
      {"JOE", true, true, "joe (Joe Average)", {}},  // found again through its record
      {" joe (a comment) ", true, true, "joe (Joe Average)", {}},
      {"boss", true, true, "joe (Joe Average)", {}},
      {"boss", false, true, "joe", {}},
      {"fred", true, true, "fred", {}},
      {"nobody", true, false, "", {}},
      {"(only a comment)", true, false, "", {}},
      {"mixed", true, true, "ann@x.org (Ann Other), fred@y.org, plainname, joe (Joe Average)", {}},
      {"mixed", false, true, "!ann, fred@y.org  ,  plainname,boss", {}},
      {"outer",
       true,
       true,
       "ann@x.org (Ann Other), fred@y.org, plainname, joe (Joe Average), joe (Joe Average)",
       {}},
      {"emptyg", true, true, "", {}},
      {"c1", true, true, "end@x", {}},
      {"d1", true, true, "d13", {loop("d13")}},  // the 13th level is refused
      {"l1", true, true, "l1", {loop("l1")}},
      // The loop is cut at the 13th level; each of the six grouploop levels
      // above it still adds its other member.
      {"grouploop",
       true,
       true,
       "grouploop" + repeat(", ann@x.org (Ann Other)", 6),
       {loop("grouploop")}},
      {"fits", true, true, "f@" + std::string(2556, 'x'), {}},
      {"toolong", true, false, "", {TOO_LONG}},
      {"pair", true, true, std::string(1276, 'p') + "@a, " + std::string(1276, 'q') + "@b", {}},
      {"pair1", true, false, "", {TOO_LONG}},
  };
  AliasDb db(dir());
  // The same AliasDb serves every case, so each expansion must start from a clean state.
  for (const Case& c : cases) {
    AliasNotes notes;
    std::string got;
    ASSERT_EQ(get_alias_address(db, c.name, c.fully, &got, &notes), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(got, c.want) << c.name;
    }
    // Messages are compared whether or not the name was found.
    EXPECT_EQ(notes.messages, c.messages) << c.name;
  }
  // A failed expansion leaves nothing behind for the next one.
  AliasNotes notes;
  std::string got;
  ASSERT_TRUE(get_alias_address(db, "ann", true, &got, &notes));
  EXPECT_EQ(got, "ann@x.org (Ann Other)");
}

// Typed words become a ", "-separated list. A parenthesised comment, nested or not, stays with its
// address. A quoted local part keeps its space. had_alias is set when any alias expanded, even one
// giving nothing, like emptyg. A failed or absent alias leaves the word as typed. Every case
// returns 0, the empty one included.
TEST_F(Expansion, TypedLists) {
  struct Case {
    std::string typed, want;
    bool had_alias;
  };
  const Case cases[] = {
      {"joe fred@x.org", "joe (Joe Average), fred@x.org", true},
      {"ann  someone", "ann@x.org (Ann Other), someone", true},
      {"a@b.org (Joe Bloggs) c@d", "a@b.org (Joe Bloggs), c@d", false},
      {"a@b (x (y) z) q", "a@b (x (y) z), q", false},
      {"\"Joe Bloggs\"@x.org ann", "\"Joe Bloggs\"@x.org, ann@x.org (Ann Other)", true},
      {"host!joe joe@host", "host!joe, joe@host", false},
      {"nobody someone", "nobody, someone", false},
      {"toolong", "toolong", false},  // failed expansion: the word as a local name
      {"emptyg x", "x", true},
      {"", "", false},
  };
  AliasDb db(dir());
  for (const Case& c : cases) {
    AliasNotes notes;
    std::string got;
    bool had = false;
    ASSERT_EQ(expand_address_list(db, c.typed, &got, &had, &notes), 0) << c.typed;
    EXPECT_EQ(got, c.want) << c.typed;
    EXPECT_EQ(had, c.had_alias) << c.typed;
  }
}

TEST_F(Expansion, BareNamesThatAreNoAlias) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"joe fred@x.org", ""},             // an alias, an address
      {"ann, host!joe", ""},              // a route names its host
      {"\"Jo Smith\"@y.test (Jo)", ""},   // quoted, with a comment
      {"fred@x.org toolong", "toolong"},  // refused by the builder: no alias
      {"nobody someone", "nobody"},
      {"", ""},
  };
  // first_bare_name returns the first word that is neither an address nor an alias with a usable
  // expansion, or an empty string when there is none.
  AliasDb db(dir());
  for (const auto& [typed, want] : cases) EXPECT_EQ(first_bare_name(db, typed), want) << typed;
}

// "fits" alone is exactly 2,558 characters. Adding ", x" would make 2,561, so the whole list is
// refused with -1 and TOO_LONG.
TEST_F(Expansion, TypedListThatWouldNotFitIsRefused) {
  AliasDb db(dir());
  AliasNotes notes;
  std::string got;
  bool had = false;
  EXPECT_EQ(expand_address_list(db, "fits", &got, &had, &notes), 0);
  EXPECT_EQ(got.size(), 2558u);
  EXPECT_EQ(expand_address_list(db, "fits x", &got, &had, &notes), -1);
  EXPECT_EQ(notes.messages, std::vector<std::string>{TOO_LONG});
}

// The report starts with "Expands to: " and breaks after each comma into a new tab-indented line.
// A blank after the comma is dropped, so "a,b" and "a, b" lay out alike.
TEST(ExpansionReport, OneAddressALine) {
  struct Case {
    std::string_view expanded, want;
  };
  constexpr Case CASES[] = {
      {"a@x, b@y (B), c", "Expands to: a@x,\n\tb@y (B),\n\tc"},
      {"joe", "Expands to: joe"},
      {"", "Expands to: "},
      {"a,b", "Expands to: a,\n\tb"},
  };
  for (const auto& c : CASES) EXPECT_EQ(expansion_report(c.expanded), c.want) << c.expanded;
}

// The own list is the user, then host!user and full_host!user, then user@host and user@full_host,
// then the extra addresses in the given order, with their case kept. not_my_address is false when
// the address matches one of these ignoring case, ends with one after a '!', is a list holding
// one, or equals the return address. An empty address counts as not mine.
TEST(Ownership, NotMyAddress) {
  Names n;
  n.user = "joe";
  n.host = "pc";
  n.full_host = "pc.example.org";
  auto own = own_addresses(n, {"Joseph@Work.Example"});
  EXPECT_EQ(own, (std::vector<std::string>{"joe", "pc!joe", "pc.example.org!joe", "joe@pc",
                                           "joe@pc.example.org", "Joseph@Work.Example"}));
  struct Case {
    std::string_view address, return_address;
    bool want;
  };
  constexpr Case CASES[] = {
      {"JOE", "", false},
      {"relay!joe@pc.example.org", "", false},  // ends with the sixth after a '!'
      {"ann@x.org, joe@pc", "", false},
      {"joseph@work.example", "", false},
      {"ann@x.org", "ann@x.org", false},  // the return address
      {"ann@x.org", "bob@y.org", true},
      {"xjoe@pc.example.org", "", true},  // no separator before the ending
      {"joey", "", true},
      {"", "", true},
  };
  for (const auto& c : CASES)
    EXPECT_EQ(not_my_address(c.address, c.return_address, own), c.want) << c.address;
  // Without a host, the four host-based forms are left out and only the bare user remains.
  Names nohost;
  nohost.user = "joe";
  EXPECT_EQ(own_addresses(nohost, {}), std::vector<std::string>{"joe"});
}

// Only a first word made purely of '!' hops counts. Any '@', '%' or '::' gives 0 hops. The bounce
// goes out along the hops, comes back through all but the last in reverse, then adds the local
// host and user. For "a!b!c!joe", that is a!b!c, then b!a, then pc!me.
TEST(BangPaths, HopsAndBounce) {
  struct Case {
    std::string_view address;
    int hops;
    std::string_view bounce;
  };
  constexpr Case CASES[] = {
      {"a!b!c!joe", 3, "a!b!c!b!a!pc!me"},
      {"a!joe", 1, "a!pc!me"},
      {"a!b!joe (Joe)", 2, "a!b!a!pc!me"},  // the first word only
      {"a!joe@b", 0, ""},
      {"joe%b", 0, ""},
      {"x::joe", 0, ""},
      {"joe", 0, ""},
  };
  for (const auto& c : CASES) {
    EXPECT_EQ(bang_hops(c.address), c.hops) << c.address;
    if (c.hops > 0) {
      EXPECT_EQ(bounce_address(c.address, "pc", "me"), c.bounce) << c.address;
    }
  }
  std::string long_path;
  for (int i = 0; i < 40; ++i) long_path += std::string(50, static_cast<char>('a' + i % 26)) + "!";
  long_path += "joe";
  // Each hop is 50 letters plus '!', 51 bytes. The bounce is 40*51 = 2,040 bytes out, 39*51 =
  // 1,989 back, plus 5 for "pc!me", which gives 4,034.
  EXPECT_EQ(bang_hops(long_path), 40);
  EXPECT_EQ(bounce_address(long_path, "pc", "me").size(), 4034u);
}

}  // namespace
}  // namespace vek
