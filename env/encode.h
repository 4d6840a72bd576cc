// The scrambler that protects the "[encode]" ... "[clear]" stretches of a
// message with a key the user types: a four-rotor machine with a reflector
// over the 94 characters from space to '}'.  Because the reflector swaps
// pairs, one operation both scrambles and unscrambles: run it again from the
// same key and starting state to get the text back.  Asking for the key is
// the caller's (it needs the terminal); this module only keeps the machine.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vek {

inline constexpr std::string_view ENCODE_START = "[encode]";
inline constexpr std::string_view ENCODE_END = "[clear]";
inline constexpr int SCRAMBLE_SYMBOLS = 94;  // characters 32 (space) to 125 ('}')

struct Scrambler {
  std::string key;  // the last key entered; kept for the run
  std::array<std::array<std::uint8_t, SCRAMBLE_SYMBOLS>, 4> rotor{};    // forward
  std::array<std::array<std::uint8_t, SCRAMBLE_SYMBOLS>, 4> inverse{};  // backward
  std::array<std::uint8_t, SCRAMBLE_SYMBOLS> reflector{};               // swaps pairs
  std::array<int, 4> position{};  // rotor positions, 0..93, odometer order
  int counter = 0;                // 0..93, steps with every character
};

// Keeps the key and sets the machine up from it.
void set_key(Scrambler& s, std::string_view key);
// Sets the machine up again from the last key.
void restart_key(Scrambler& s);
// Scrambles (or unscrambles) a line in place; the state runs on.
void scramble_line(Scrambler& s, std::string& line);

}  // namespace vek
