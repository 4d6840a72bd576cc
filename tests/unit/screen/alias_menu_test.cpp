/*
 * Tests the alias menu by driving it with typed keys on a test screen. MenuRun builds a session
 * whose home holds an alias text, builds its database with the real mkaddrdb, and puts a wrapper
 * script in the session's bin directory that logs each call before building or failing. The key
 * source snapshots the screen when the keys run out. From that snapshot the tests read screen
 * rows, then check the alias text file, the number of rebuilds, and lookups in the rebuilt
 * database.
 */
#include "screen/alias_menu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "alias/aliasdb.h"
#include "folder/store.h"
#include "platform/system.h"
#include "screen/command_loop.h"
#include "tests/support/session.h"

namespace vek {
namespace {

// One visit of the menu: a session whose home holds `text` as aliastxt,
// built into the database by the real mkaddrdb; mkaddrdb runs through a
// wrapper in the session's bin directory that counts them.
struct MenuRun {
  test::TestSession t;
  Session& s = t.s;
  std::string at_end;  // the screen when the keys ran out

  // A status of 0 makes the wrapper run the real mkaddrdb; any other status makes it exit with
  // that status without building.
  explicit MenuRun(const std::string& text, int mkaddrdb_status = 0) {
    auto bin = t.dir / "bin";
    std::filesystem::create_directories(bin);
    // Each wrapper call first appends one line to runs, and runs() counts those lines.
    std::string script = "#!/bin/sh\necho run >>'" + (t.dir / "runs").string() + "'\n";
    script += mkaddrdb_status == 0 ? std::string("exec '") + VEK_MKADDRDB + "' \"$@\"\n"
                                   : "exit " + std::to_string(mkaddrdb_status) + "\n";
    test::write_file(bin / "mkaddrdb", script);
    // owner_all gives the owner execute permission; without it the menu could not run the wrapper.
    std::filesystem::permissions(bin / "mkaddrdb", std::filesystem::perms::owner_all);
    s.names.bin_dir = bin.string();
    // The first build calls the real mkaddrdb directly, not through the wrapper, so runs() starts
    // at 0; with empty text nothing is written or built.
    if (!text.empty()) {
      test::write_file(t.dir / "aliastxt", text);
      std::string cmd = std::string("'") + VEK_MKADDRDB + "' -h '" + t.dir.str() + "' 2>/dev/null";
      (void)std::system(cmd.c_str());
    }
    // Hands out the typed keys in order. On the first read past them it snapshots the grid, then
    // returns KEY_END_OF_INPUT from then on, so at_end shows what the last key left on screen.
    s.term.key_source = [this] {
      auto& sc = t.screen;
      if (sc.next < sc.keys.size()) return sc.keys[sc.next++];
      if (at_end.empty()) at_end = sc.grid.text();
      return KEY_END_OF_INPUT;
    };
  }
  int run(std::string_view keys) {
    t.screen.type(keys);
    return alias_menu(s);
  }
  std::string text() const { return test::read_file(t.dir / "aliastxt"); }
  int runs() const {
    std::string r = test::read_file(t.dir / "runs");
    return static_cast<int>(std::count(r.begin(), r.end(), '\n'));
  }
  // A row of the screen when the keys ran out.
  std::string row(int r) const {
    // A row past the end gives "", and trailing spaces are trimmed so rows compare as visible
    // text.
    std::istringstream in(at_end);
    std::string line;
    for (int i = 0; i <= r; ++i)
      if (!std::getline(in, line)) return "";
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
  }
  bool shown(std::string_view text) const { return t.screen.out.find(text) != std::string::npos; }
  std::string lookup(std::string_view name, bool fully = false) {
    std::string out;
    AliasNotes notes;
    // Reads the database as it stands after the run; "(none)" marks a failed lookup.
    return get_alias_address(user_aliases(s), name, fully, &out, &notes) ? out : "(none)";
  }
};

// Pads for an 80-column screen: "Alias commands" has 14 characters, so (80 - 14) / 2 = 33 spaces
// come before it.
std::string centred(std::string_view text) {
  return std::string((80 - text.size()) / 2, ' ') + std::string(text);
}

// A comment line, a plain alias, and a group that refers to it; refusals must leave this text byte
// for byte.
const std::string MY_TEXT =
    "# my notes stay\n"
    "old = Old = old@x\n"
    "team = Team = old, x@y\n";

TEST(AliasMenu, ScreenWithAndWithoutTheMenu) {
  MenuRun on("");
  // With no keys the menu is drawn and returns 1, asking for a redraw; nothing is rebuilt.
  EXPECT_EQ(on.run(""), 1);
  EXPECT_EQ(on.row(1), centred("Alias commands"));
  EXPECT_EQ(on.row(18), "alias current message, delete an alias, check a person or system,");
  EXPECT_EQ(on.row(19), "list existing aliases, make new alias, or return");
  EXPECT_EQ(on.row(21), "Alias:");
  EXPECT_EQ(on.runs(), 0);

  MenuRun off("");
  off.s.opts.menu = 0;
  EXPECT_EQ(off.run("q"), 0);  // nothing drawn, nothing to redraw
  EXPECT_FALSE(off.shown("Alias commands"));
}

TEST(AliasMenu, MakeTwoThenLeaveRebuildsOnce) {
  MenuRun m(MY_TEXT);
  // Makes joe and answers y, prints joe, makes ann with the full name and the last answer left at
  // their defaults, then leaves with r. Both lines are appended, and the one rebuild happens on
  // leaving; the lookup of "JOE" shows names match in any case.
  int redraw = m.run(
      "mjoe\rJoe Average\rjoe@x.org\ry"
      "pjoe\r"
      "mann\r\rann@y.org\r\r"
      "r");
  EXPECT_GE(redraw, 1);
  EXPECT_EQ(m.text(), MY_TEXT + "joe = Joe Average = joe@x.org\nann = ann = ann@y.org\n");
  EXPECT_TRUE(m.shown("Joe Average (joe) = joe@x.org"));
  EXPECT_TRUE(m.shown("Warning: new aliases not installed yet!"));
  EXPECT_EQ(m.runs(), 1);
  EXPECT_EQ(m.s.term.last_message, "Aliases updated successfully.");
  EXPECT_EQ(m.lookup("JOE"), "joe@x.org (Joe Average)");
  EXPECT_EQ(m.lookup("ann"), "ann@y.org (ann)");
}

TEST(AliasMenu, RefusalsLeaveTheTextAlone) {
  struct Case {
    const char* keys;
    const char* message;
  };
  // Names with a space or '+', names over 20 characters, names already present in any case, an
  // empty address and a '=' in the full name are refused; an unknown key, and 'a' with no current
  // message, only print a line on row 24.
  const Case cases[] = {
      {"mjo e\r", "Bad character(s) in alias name jo e."},
      {"ma+b\r", "Bad character(s) in alias name a+b."},
      {"mabcdefghijklmnopqrstu\r",
       "Alias name abcdefghijklmnopqrstu is longer than 20 characters."},
      {"mOLD\r", "Already an alias for old@x (Old)."},
      {"mteam\r", "Already a group with name  old, x@y."},
      {"mnew\r\r\r", "No address specified!"},
      {"mnew\rA = B\ra@x\r", "An \"=\" there would change the alias line; please leave it out."},
      {"dnobody\r", "No alias for nobody."},
      {"pnobody\r", "Not found."},
      {"shost1\r", "Couldn't expand system host1."},
      {"z", "Invalid input!"},
      {"a", "No message to alias to!"},
  };
  for (const Case& c : cases) {
    MenuRun m(MY_TEXT);
    m.run(c.keys);
    EXPECT_EQ(m.row(24), centred(c.message)) << c.keys;
    // No refusal changes the alias text or runs mkaddrdb.
    EXPECT_EQ(m.text(), MY_TEXT) << c.keys;
    EXPECT_EQ(m.runs(), 0) << c.keys;
  }
  // A "no" at the question adds nothing, and leaving builds nothing.
  MenuRun no(MY_TEXT);
  no.run("mnew\rNew\rn@x\rnr");
  EXPECT_EQ(no.text(), MY_TEXT);
  EXPECT_EQ(no.runs(), 0);
}

TEST(AliasMenu, MadeTwiceInOneVisitIsRefused) {
  MenuRun m(MY_TEXT);
  // The second make uses another case of the same name, and the refusal already sees the new alias
  // even though it is not built yet.
  m.run("mnew\rNew\rn@x\rymNEW\r");
  EXPECT_EQ(m.row(24), centred("Already an alias for n@x (New)."));
  EXPECT_EQ(m.text(), MY_TEXT + "new = New = n@x\n");
}

TEST(AliasMenu, DeleteRemovesEveryLineAndRebuildsAtOnce) {
  const std::string text =
      "# my notes stay\n"
      "joe = Joe = joe@x\n"
      "joey = Joey = joey@x\n"
      "plain words, kept as they are\n"
      "joe = Again = joe2@x\n";
  MenuRun m(text);
  ASSERT_EQ(m.lookup("joe"), "joe@x (Joe)");
  // Typed in another case: the lines go by the name as written.  The keys
  // run out at the question, whose default is yes.
  m.run("dJOE\r");
  EXPECT_EQ(m.row(23), "Aliased address: joe@x (Joe)");
  EXPECT_TRUE(m.row(21).ends_with("Delete this alias? (y/n) y")) << m.row(21);
  EXPECT_EQ(m.text(), "# my notes stay\njoey = Joey = joey@x\nplain words, kept as they are\n");
  EXPECT_EQ(m.runs(), 1);  // at once, not again when leaving
  EXPECT_TRUE(m.shown("Aliases updated successfully."));
  EXPECT_EQ(m.lookup("joe"), "(none)");
  EXPECT_EQ(m.lookup("joey"), "joey@x (Joey)");
  EXPECT_FALSE(std::filesystem::exists(m.t.dir / "aliastxt.t"));

  // An alias made in this visit can be deleted before it was ever built.
  MenuRun fresh(MY_TEXT);
  // The alias is made and then deleted in one visit: the text ends as it began, the delete still
  // rebuilds once, and leaving builds nothing more.
  fresh.run("mnew\rNew\rn@x\rydnew\ryr");
  EXPECT_EQ(fresh.text(), MY_TEXT);
  EXPECT_EQ(fresh.runs(), 1);
}

TEST(AliasMenu, GroupIsShownWithABlankForItsMark) {
  MenuRun m(MY_TEXT);
  // The delete prompt shows a group's blank mark as an extra space after the colon; the print
  // command does not.
  m.run("dteam\r");
  EXPECT_EQ(m.row(23), "Group alias:  old, x@y");
  MenuRun p(MY_TEXT);
  p.run("pteam\r");
  EXPECT_EQ(p.row(23), "Group alias: old, x@y");
  MenuRun q(MY_TEXT);
  q.run("pOld\r");
  EXPECT_EQ(q.row(23), "Aliased address: old@x (Old)");
}

TEST(AliasMenu, FullExpansion) {
  MenuRun m(MY_TEXT + "l1 = L = l2\nl2 = L = l1\n");
  // '@' expands through the group down to addresses, each with its full name in parentheses.
  m.run("@team\r");
  EXPECT_EQ(m.row(3), "Aliased address:");
  EXPECT_EQ(m.row(4), "old@x (Old), x@y");
  EXPECT_EQ(m.row(23), "Press <return> to continue.");
  MenuRun loop(MY_TEXT + "l1 = L = l2\nl2 = L = l1\n");
  loop.run("@l1\r");
  // The loop is reported under what could be expanded.
  EXPECT_EQ(loop.row(24), centred("Error expanding \"l1\" - probable alias definition loop."));
  MenuRun none(MY_TEXT);
  none.run("@nobody\r");
  EXPECT_EQ(none.row(24), centred("Not found."));
}

TEST(AliasMenu, ListAndHelp) {
  MenuRun list(MY_TEXT);
  list.run("l");
  EXPECT_EQ(list.row(0), "# my notes stay");
  EXPECT_EQ(list.row(2), "team = Team = old, x@y");
  EXPECT_EQ(list.row(24), "Press any key to return.");

  MenuRun help(MY_TEXT);
  // After '?', the key 'a' shows its help line while the menu stays in help.
  help.run("?a");
  EXPECT_EQ(help.row(21),
            centred("Press the key you want help for, '?' for a key list, or '.' to exit help"));
  EXPECT_EQ(help.row(23), "Key:");
  EXPECT_EQ(help.row(24),
            centred("a = Add (return) address of current message to alias database."));

  struct Case {
    int key;
    std::string_view want;
  };
  const Case cases[] = {
      {'\r', "Return from alias menu."},
      {'X', "Return from alias menu."},
      {'d', "d = Delete a user alias from alias database."},
      {'s', "s = Check for a system in the host routing/domain database."},
      {'@', "That key isn't used in this section."},
  };
  for (const Case& c : cases) EXPECT_EQ(alias_key_description(c.key), c.want) << c.key;
}

TEST(AliasMenu, FailedRebuildWaitsForAKey) {
  // The wrapper exits with 3, so the rebuild on leaving fails; the menu then reads one more key
  // before returning, and the new line stays in the text.
  MenuRun m(MY_TEXT, 3);
  EXPECT_GE(m.run("mnew\rNew\rn@x\ryrk"), 1);
  EXPECT_EQ(m.t.screen.next, m.t.screen.keys.size());  // the key after the failure was read
  EXPECT_EQ(m.s.term.last_message, "'Mkaddrdb' failed.  Please check alias_text.");
  EXPECT_EQ(m.text(), MY_TEXT + "new = New = n@x\n");
}

// A folder of one message, open as the index holds it.
struct OneMessage {
  // Loads a real one-message folder, then overrides the index's from and to, so each test sets
  // what the 'a' command offers, and makes that message current.
  explicit OneMessage(MenuRun& m, const std::string& message, const std::string& from,
                      const std::string& to) {
    test::write_file(m.t.dir / "folder", message);
    FolderState& f = m.s.folder;
    OpenStatus opened;
    EXPECT_EQ(load_folder(f, (m.t.dir / "folder").string(), ReaderSetup{}, &opened),
              ScanStatus::OK);
    EXPECT_EQ(f.message_count, 1);
    f.headers[0]->from = from;
    f.headers[0]->to = to;
    f.current = 1;
  }
};

TEST(AliasMenu, AliasTheCurrentMessage) {
  const std::string msg =
      "From js Mon Nov  1 10:00:00 1993\nFrom: Joe Smith <js@x.org>\nSubject: hi\n\nbody\n\n";
  MenuRun peek(MY_TEXT);
  OneMessage shown(peek, msg, "Joe Smith", "joe");
  // Runs only as far as the full-name prompt, to see the name offered as the default.
  peek.run("ajs\r");
  EXPECT_EQ(peek.row(22), "Enter full name for js: Joe Smith");
  MenuRun m(MY_TEXT);
  OneMessage one(m, msg, "Joe Smith", "joe");
  m.run("ajs\r\ryr");  // Enter keeps the offered full name
  EXPECT_EQ(m.text(), MY_TEXT + "js = Joe Smith = js@x.org\n");
  EXPECT_EQ(m.runs(), 1);
  EXPECT_EQ(m.lookup("js"), "js@x.org (Joe Smith)");

  // The user's own message offers its recipient's name; the comment of the
  // envelope-only address is not part of the alias.
  MenuRun own("");
  OneMessage mine(own, "From joe Mon Nov  1 10:00:00 1993\nSubject: x\n\n", "joe", "Fred Bloggs");
  // The message is the user's own, so its address is the bare envelope sender joe, qualified with
  // full_host.
  own.s.names.full_host = "pc.example.org";
  own.run("afred\r\ry");
  EXPECT_EQ(own.text(), "fred = Fred Bloggs = joe@pc.example.org\n");

  // A sender name that is an address is not offered.
  MenuRun addr("");
  OneMessage bare(addr, "From a Mon Nov  1 10:00:00 1993\nFrom: a@b.org\n\n", "a@b.org", "joe");
  // No full name is offered, so the typed "Ay B" becomes the full name.
  addr.run("aab\rAy B\ry");
  EXPECT_FALSE(addr.shown("Enter full name for ab: a@b.org"));
  EXPECT_EQ(addr.text(), "ab = Ay B = a@b.org\n");
}

TEST(AliasMenu, IndexKeyOpensTheMenu) {
  MenuRun m(MY_TEXT);
  // The queued 'r' is read inside the menu, so the menu returns to the index.
  m.t.screen.type("r");
  process_command(m.s, 'a');
  EXPECT_TRUE(m.shown("Alias Menu"));
  EXPECT_TRUE(m.shown("Alias commands"));
  EXPECT_NE(m.t.screen.grid.row(1), centred("Alias commands"));  // the index came back
}

}  // namespace
}  // namespace vek
