/*
 * Covers two helpers. error_name, error_line and error_text turn an errno value into a name, a
 * framed line or a message, with a fixed unknown form for values outside the table, negatives
 * included. A Scrambler keyed by set_key scrambles a line in place, and its state carries on from
 * line to line. A second Scrambler with the same key, fed the same lines in the same order,
 * therefore restores them, and restart_key returns the state to its keyed start.
 */
#include <gtest/gtest.h>

#include <string>

#include "env/encode.h"
#include "env/errno.h"

namespace vek {
namespace {

TEST(Errno, NamesAndTexts) {
  EXPECT_EQ(error_name(0), "NOERROR");
  EXPECT_EQ(error_line(2), "** ENOENT - No such file or directory. **");
  EXPECT_EQ(error_text(13), "Permission denied");
  // 37 is ENOLCK on Linux, which the table does not hold.
  EXPECT_EQ(error_name(37), "ERR-UNKNOWN (37)");
  EXPECT_EQ(error_text(37), "Unknown error - 37 - No description");
  EXPECT_EQ(error_name(-5), "ERR-UNKNOWN (-5)");
}

// Uses a fresh Scrambler for each call, so every result starts from the key's initial state and
// results for different keys can be compared.
std::string scrambled(std::string_view key, std::string line) {
  Scrambler s;
  set_key(s, key);
  scramble_line(s, line);
  return line;
}

TEST(Encode, RoundTripRestoresEveryLine) {
  const std::string lines[] = {
      "Meet me at noon.",
      std::string("all 94: ") +
          [] {
            std::string a;
            for (int c = 32; c <= 125; ++c) a += static_cast<char>(c);
            return a;
          }(),
      "",
  };
  for (const char* key : {"secret", "k", "a much longer key than eight"}) {
    Scrambler enc, dec;
    set_key(enc, key);
    set_key(dec, key);
    for (const auto& original : lines) {
      std::string line = original;
      scramble_line(enc, line);  // state runs on from line to line
      // Lines of four characters or fewer, the empty one included, are not required to change.
      if (original.size() > 4) {
        EXPECT_NE(line, original) << key;
      }
      scramble_line(dec, line);
      EXPECT_EQ(line, original) << key;
    }
  }
}

TEST(Encode, UntouchedCharactersAndKeyMatters) {
  const std::string odd = "~\x7f\t\x80\n";
  EXPECT_EQ(scrambled("key", odd), odd);
  EXPECT_NE(scrambled("key1", "same text here"), scrambled("key2", "same text here"));
  // Only the first eight characters of the key count.
  EXPECT_EQ(scrambled("abcdefgh1", "text"), scrambled("abcdefgh2", "text"));
  // The state runs on: the same character twice scrambles differently.
  std::string twice = scrambled("k", "aaaa");
  EXPECT_FALSE(twice[0] == twice[1] && twice[1] == twice[2] && twice[2] == twice[3]);
}

TEST(Encode, RestartKeyStartsAfresh) {
  Scrambler s;
  set_key(s, "again");
  std::string a = "first", b = "first";
  scramble_line(s, a);
  restart_key(s);
  scramble_line(s, b);
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace vek
