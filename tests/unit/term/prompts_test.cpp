/*
 * Tests edit_line and the prompts built on it, feeding scripted keys through TestTerminal and
 * checking the return code, the buffer and the exact escape text written. edit_line returns 0 on
 * enter, -1 on escape or an extended key, and 1 on Control-D or end of input. The first key
 * decides whether a default is kept or replaced. Password echo, UTF-8 input, the 255-byte limit
 * and a window resize are covered too. ask_yes_no, enter_pattern_field and ask_message_number are
 * checked the same way.
 */
#include "term/prompts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/scripted_terminal.h"

namespace vek {
namespace {

constexpr int ESC = 27;
constexpr int BS = 8;

// The text's characters become key codes, followed by `tail`, a carriage return by default. chars
// are widened directly, so this suits ASCII only.
std::vector<int> text_keys(std::string_view s, std::vector<int> tail = {'\r'}) {
  std::vector<int> k(s.begin(), s.end());
  k.insert(k.end(), tail.begin(), tail.end());
  return k;
}

TEST(EditLine, Keys) {
  struct Case {
    const char* name;
    std::string initial;
    bool append, password;
    std::vector<int> keys;
    int want;
    std::string want_buffer;
  };
  // An extended key (0 then a scan code) empties the buffer. First Control-W erases back to just
  // after the last '/' or blank, and a second removes that '/'. In password mode Control-W is not
  // an edit, and a backslash stores the next Backspace or Control-U as a literal byte. Outside
  // password mode, Backspace after a backslash erases the backslash.
  const Case cases[] = {
      {"enter keeps default", "default", false, false, {'\r'}, 0, "default"},
      {"newline keeps default", "default", false, false, {'\n'}, 0, "default"},
      {"letter replaces default", "default", false, false, {'x', '\r'}, 0, "x"},
      {"append extends", "ab", true, false, {'c', '\r'}, 0, "abc"},
      {"erase", "", false, false, {'a', 'b', BS, 'c', '\r'}, 0, "ac"},
      {"erase on empty", "", false, false, {BS, BS, 'a', '\r'}, 0, "a"},
      {"kill", "", false, false, {'a', 'b', CTRL_U, 'c', '\r'}, 0, "c"},
      {"word erase to blank", "", false, false, text_keys("save /folders/old", {CTRL_W, '\r'}), 0,
       "save /folders/"},
      {"word erase twice", "", false, false, text_keys("save /folders/old", {CTRL_W, CTRL_W, '\r'}),
       0, "save /folders"},
      {"word erase trailing blanks", "", false, false, text_keys("one two  ", {CTRL_W, '\r'}), 0,
       "one "},
      {"redraw keeps text", "", false, false, {'a', CTRL_R, 'b', '\r'}, 0, "ab"},
      {"escape keeps typed text", "", false, false, {'a', 'b', ESC}, -1, "ab"},
      {"escape first clears default", "default", false, false, {ESC}, -1, ""},
      {"extended key empties", "", false, false, {'a', 0, 0x48}, -1, ""},
      {"control-D", "", false, false, {'a', CTRL_D}, 1, "a"},
      {"end of input", "", false, false, {'a', 'b'}, 1, "ab"},
      {"control-D first keeps default", "dflt", false, false, {CTRL_D}, 1, "dflt"},
      {"non-printable ignored", "", false, false, {'a', 1, 'b', '\r'}, 0, "ab"},
      {"8-bit locale takes high bytes",
       "",
       false,
       false,
       {'a', 0xE9, 'b', '\r'},
       0,
       "a\xE9"
       "b"},
      {"password", "", false, true, {'s', 'e', 'c', '\r'}, 0, "sec"},
      {"password erase", "", false, true, {'s', 'x', BS, '\r'}, 0, "s"},
      {"password control-W is no edit", "", false, true, {'a', CTRL_W, 'b', '\r'}, 0, "ab"},
      {"password escaped erase", "", false, true, {'a', '\\', BS, '\r'}, 0, "a\b"},
      {"password escaped kill", "", false, true, {'a', '\\', CTRL_U, '\r'}, 0, "a\x15"},
      {"normal escaped erase erases", "", false, false, {'a', '\\', BS, '\r'}, 0, "a"},
      {"normal escaped kill rings", "", false, false, {'a', '\\', CTRL_U, '\r'}, 0, "a\\"},
  };
  for (const auto& c : cases) {
    test::TestTerminal s(c.keys);
    std::string buffer = c.initial;
    // Row 22, column 10 is written as the one-based cursor move "\033[23;11H".
    EXPECT_EQ(edit_line(s.t, buffer, 22, 10, c.append, c.password), c.want) << c.name;
    EXPECT_EQ(buffer, c.want_buffer) << c.name;
  }
}

TEST(EditLine, ExtendedKeyLeavesNoStrayKey) {
  // The scan code of an arrow ('H' for up) must not reach the next reader.
  test::TestTerminal s({0, 0x48, 'q'});
  std::string buffer;
  EXPECT_EQ(edit_line(s.t, buffer, 22, 0, false, false), -1);
  EXPECT_EQ(read_char(s.t), 'q');
}

TEST(EditLine, EndsAtTheLengthLimit) {
  test::TestTerminal s(std::vector<int>(300, 'x'));
  std::string buffer;
  EXPECT_EQ(edit_line(s.t, buffer, 22, 0, false, false), 0);
  EXPECT_EQ(buffer.size(), 255u);
  // The field ends at 255 bytes without any enter key, and `next` shows only 255 of the 300 keys
  // were taken.
  EXPECT_EQ(s.next, 255u);  // nothing read past the 255th character
}

TEST(EditLine, Screen) {
  {
    // The default is shown, then the first key replaces it on screen too.
    test::TestTerminal s({'x', '\r'});
    std::string buffer = "old";
    ASSERT_EQ(edit_line(s.t, buffer, 22, 10, false, false), 0);
    // The default is printed and the line cleared. The first key backs over the three default
    // characters and clears before echoing.
    EXPECT_EQ(s.out, "\033[23;11Hold\033[K\b\b\b\033[Kx");
  }
  {
    test::TestTerminal s({'a', 'b', BS, 1, '\r'});
    std::string buffer;
    ASSERT_EQ(edit_line(s.t, buffer, 22, 10, false, false), 0);
    // Backspace is drawn as "\b \b", and the non-printable key 1 rings the bell.
    EXPECT_EQ(s.out, "\033[23;11H\033[K\033[Kab\b \b\a");
  }
  {
    // Password: nothing of the text and no bell.
    test::TestTerminal s({'p', 'w', 1, '\r'});
    std::string buffer;
    ASSERT_EQ(edit_line(s.t, buffer, 22, 10, false, true), 0);
    // Each password character is echoed as '#', and the ignored key makes no bell.
    EXPECT_EQ(s.out, "\033[23;11H\033[K##");
  }
}

// Each char goes through unsigned char, so bytes above 0x7F stay 0x80 to 0xFF instead of turning
// negative where char is signed.
std::vector<int> bytes(std::string_view s, std::vector<int> tail = {'\r'}) {
  std::vector<int> k;
  for (char c : s) k.push_back(static_cast<unsigned char>(c));
  k.insert(k.end(), tail.begin(), tail.end());
  return k;
}

TEST(EditLine, Utf8Typing) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    std::string want_buffer;
    int bells;
  };
  // The bell rings once for each byte rejected. 0xC0 starts no character and the following 0xAF is
  // a lone continuation byte, which gives two bells. Overlong forms, surrogates and C1 controls
  // are refused whole and nothing is stored.
  const Case cases[] = {
      {"accents kept", bytes("Caf\u00e9 d\u00e9j\u00e0 vu"), "Caf\u00e9 d\u00e9j\u00e0 vu", 0},
      {"four-byte character", bytes("Build Bot \U0001F916"), "Build Bot \U0001F916", 0},
      {"backspace takes the whole character", bytes("Ren\u00e9", {BS, 'e', '\r'}), "Rene", 0},
      {"backspace over a wide character", bytes("\u65e5\u672c", {BS, '\r'}), "\u65e5", 0},
      {"word erase", bytes("Zo\u00eb M\u00fcller", {CTRL_W, '\r'}), "Zo\u00eb ", 0},
      {"lone continuation byte", {'a', 0x80, 'b', '\r'}, "ab", 1},
      {"byte that starts nothing", {'a', 0xC0, 0xAF, 'b', '\r'}, "ab", 2},
      {"character cut short", {'a', 0xC3, 'b', '\r'}, "ab", 1},
      {"overlong form", {0xE0, 0x80, 0xAF, '\r'}, "", 1},
      {"surrogate", {0xED, 0xA0, 0x80, '\r'}, "", 1},
      {"C1 control", {0xC2, 0x9B, '\r'}, "", 1},
  };
  for (const auto& c : cases) {
    test::TestTerminal s(c.keys);
    s.t.utf8 = true;
    std::string buffer;
    EXPECT_EQ(edit_line(s.t, buffer, 22, 10, false, false), 0) << c.name;
    EXPECT_EQ(buffer, c.want_buffer) << c.name;
    EXPECT_EQ(std::count(s.out.begin(), s.out.end(), '\a'), c.bells) << c.name;
  }
}

TEST(EditLine, Utf8Screen) {
  // Echoed as typed; backspace over a two-column character goes back two.
  test::TestTerminal s(bytes("\u00e9\u65e5", {BS, BS, '\r'}));
  s.t.utf8 = true;
  std::string buffer;
  ASSERT_EQ(edit_line(s.t, buffer, 22, 10, false, false), 0);
  // After "é日" is echoed, Backspace over the two-column 日 writes "\b\b  \b\b" and over é writes
  // "\b \b", so the cursor returns to column 10.
  EXPECT_EQ(s.out, "\033[23;11H\033[K\033[K\u00e9\u65e5\b\b  \b\b\b \b");
  EXPECT_EQ(s.t.col, 10);
}

TEST(EditLine, LimitNeverSplitsACharacter) {
  // 254 bytes, then a two-byte character has no room: refused with the bell.
  test::TestTerminal s(bytes(std::string(254, 'x') + "\u00e9", {'\r'}));
  s.t.utf8 = true;
  std::string buffer;
  EXPECT_EQ(edit_line(s.t, buffer, 22, 0, false, false), 0);
  EXPECT_EQ(buffer, std::string(254, 'x'));
  EXPECT_NE(s.out.find('\a'), std::string::npos);
  // One byte more fits whole and ends the field.
  test::TestTerminal full(bytes(std::string(253, 'x') + "\u00e9", {}));
  full.t.utf8 = true;
  buffer.clear();
  EXPECT_EQ(edit_line(full.t, buffer, 22, 0, false, false), 0);
  EXPECT_EQ(buffer, std::string(253, 'x') + "\u00e9");
}

TEST(EditLine, ResizeKeepsLabelAndText) {
  // A prompt two rows above the bottom stays there when the window grows;
  // the screen's redraw runs first, then the label and the typed text.
  test::TestTerminal s({'a', 'b', KEY_RESIZED, 'c', '\r'});
  // The terminal reports 25 rows at first; changing `rows` to 40 makes the scripted KEY_RESIZED
  // see a taller window.
  int rows = 25;
  s.t.size_source = [&rows](int* r, int* c) {
    *r = rows;
    *c = 80;
  };
  rows = 40;
  int redraws = 0;
  // The hook counts the screen redraws that edit_line triggers on a resize.
  ResizeHook hook(s.t, [&] { ++redraws; });
  put_line(s.t, 22, 0, "Subject: ");
  std::string buffer;
  ASSERT_EQ(edit_line(s.t, buffer, 22, 9, true, false), 0);
  EXPECT_EQ(buffer, "abc");
  EXPECT_EQ(redraws, 1);
  // 40 rows give 39 for `lines`. Row 22 was two above the bottom of 25 (bottom index 24), so it
  // moves to 22 + 15 = 37, shown one-based as "\033[38;1H".
  EXPECT_EQ(s.t.lines, 39);
  EXPECT_NE(s.out.find("\033[38;1HSubject: \033[Kab\033[Kc"), std::string::npos) << s.out;
}

TEST(AskYesNo, Answers) {
  struct Case {
    std::vector<int> keys;
    int default_key, want;
    const char* echo;
  };
  // Enter, newline and end of input take the default. Keys other than y, n, q and escape are
  // skipped. 'Q' returns 'q', escape returns ESC, and both echo "No.".
  const Case cases[] = {
      {{'\r'}, 'n', 'n', "No."},  {{'Y'}, 'n', 'y', "Yes."}, {{'x', 'z', 'y'}, 'n', 'y', "Yes."},
      {{'\n'}, 'y', 'y', "Yes."}, {{'Q'}, 'y', 'q', "No."},  {{ESC}, 'y', ESC, "No."},
      {{}, 'n', 'n', "No."},  // end of input takes the default
  };
  for (const auto& c : cases) {
    test::TestTerminal s(c.keys);
    EXPECT_EQ(ask_yes_no(s.t, "Really? (y/n) ", c.default_key), c.want);
    std::string want = "\033[22;62H\033[KReally? (y/n) ";
    want += static_cast<char>(c.default_key);
    want += '\b';
    want += c.echo;
    // The default key is shown and backed over before the answer word is echoed.
    EXPECT_EQ(s.out, want);
  }
}

TEST(PatternField, FirstKey) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    int want;
    std::string want_buffer, want_other;
  };
  // '/' as the first key switches input to `other` and returns 1. Control-U or Backspace as the
  // first key clears the old pattern. End of input returns -1 and keeps the old pattern, while an
  // extended key empties it.
  const Case cases[] = {
      {"enter repeats", {'\r'}, 0, "old", ""},
      {"new pattern", {'n', 'e', 'w', '\r'}, 0, "new", ""},
      {"slash switches", {'/', 'a', 'l', 'l', '\r'}, 1, "old", "all"},
      {"kill first", {CTRL_U, 'x', '\r'}, 0, "x", ""},
      {"erase first", {BS, 'y', '\r'}, 0, "y", ""},
      {"escape", {'a', ESC}, -1, "a", ""},
      {"extended key", {'a', 0, 0x50}, -1, "", ""},
      {"end of input", {}, -1, "old", ""},
  };
  for (const auto& c : cases) {
    test::TestTerminal s(c.keys);
    std::string buffer = "old", other;
    EXPECT_EQ(enter_pattern_field(s.t, buffer, other, 23, 16, "Match pattern (in entire folder):"),
              c.want)
        << c.name;
    EXPECT_EQ(buffer, c.want_buffer) << c.name;
    EXPECT_EQ(other, c.want_other) << c.name;
  }
  test::TestTerminal s({'/', '\r'});
  std::string buffer = "old", other;
  ASSERT_EQ(enter_pattern_field(s.t, buffer, other, 23, 16, "Second:"), 1);
  // The label is drawn at row 23, column 0, which is written one-based as "\033[24;1H".
  EXPECT_NE(s.out.find("\033[24;1HSecond:\033[K"), std::string::npos) << s.out;
}

TEST(MessageNumber, Digits) {
  struct Case {
    int first;
    std::vector<int> keys;
    int want;
  };
  // The first digit is passed in and later digits append to it. Escape and an extended key return
  // the third argument (7). Backspace then enter gives 0, and a non-digit key is ignored.
  const Case cases[] = {
      {'4', {'\r'}, 4},     {'4', {'2', '\r'}, 42}, {'4', {ESC}, 7},
      {'4', {BS, '\r'}, 0}, {'1', {'x', '\r'}, 1},  {'3', {0, 0x4B}, 7},
  };
  for (const auto& c : cases) {
    test::TestTerminal s(c.keys);
    EXPECT_EQ(ask_message_number(s.t, c.first, 7), c.want) << static_cast<char>(c.first);
    EXPECT_EQ(s.out.rfind("\033[22;41HSet current message to :", 0), 0u);
  }
}

}  // namespace
}  // namespace vek
