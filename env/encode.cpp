// The generator is a 32-bit linear congruential one giving 15-bit values;
// its seed and constants are fixed, so stretches written by this program
// read back with the same key on any machine.
#include "env/encode.h"

#include <utility>

namespace vek {
namespace {

constexpr std::uint32_t SEED = 0x5EED1234u;
constexpr std::uint32_t MULTIPLIER = 1103515245u;
constexpr std::uint32_t INCREMENT = 12345u;
constexpr int KEY_MATERIAL = 13;  // key's first 8 characters, then its first 2

struct Generator {
  std::uint32_t state;
  int next() {  // 0..32767
    state = state * MULTIPLIER + INCREMENT;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
};

void shuffle(Generator& g, std::array<std::uint8_t, SCRAMBLE_SYMBOLS>& table) {
  for (int i = 0; i < SCRAMBLE_SYMBOLS; ++i) table[i] = static_cast<std::uint8_t>(i);
  for (int i = 0; i < SCRAMBLE_SYMBOLS; ++i)
    std::swap(table[i], table[g.next() % SCRAMBLE_SYMBOLS]);
}

int wrap(int v) {
  return ((v % SCRAMBLE_SYMBOLS) + SCRAMBLE_SYMBOLS) % SCRAMBLE_SYMBOLS;
}

}  // namespace

void set_key(Scrambler& s, std::string_view key) {
  s.key = std::string(key);
  restart_key(s);
}

void restart_key(Scrambler& s) {
  unsigned char material[KEY_MATERIAL] = {};
  for (int i = 0; i < 8 && i < static_cast<int>(s.key.size()); ++i)
    material[i] = static_cast<unsigned char>(s.key[i]);
  material[8] = material[0];
  material[9] = material[1];
  // Bytes 10..12 stay zero; they only pad the material to its fixed size.
  Generator g{SEED};
  for (unsigned char b : material) g.state = (g.state ^ b) * 33u + b;
  for (int r = 0; r < 4; ++r) {
    shuffle(g, s.rotor[r]);
    for (int i = 0; i < SCRAMBLE_SYMBOLS; ++i)
      s.inverse[r][s.rotor[r][i]] = static_cast<std::uint8_t>(i);
  }
  std::array<std::uint8_t, SCRAMBLE_SYMBOLS> order;
  shuffle(g, order);
  // Pair neighbours of the shuffled order, so applying it twice is identity.
  for (int i = 0; i + 1 < SCRAMBLE_SYMBOLS; i += 2) {
    s.reflector[order[i]] = order[i + 1];
    s.reflector[order[i + 1]] = order[i];
  }
  s.position = {0, 0, 0, 0};
  s.counter = 0;
}

void scramble_line(Scrambler& s, std::string& line) {
  for (char& ch : line) {
    const int code = static_cast<unsigned char>(ch);
    if (code < 32 || code > 125) continue;
    int c = code - 32;
    for (int r = 0; r < 4; ++r) c = s.rotor[r][wrap(c + s.position[r])];
    c = wrap(s.reflector[wrap(c + s.counter)] - s.counter);
    for (int r = 3; r >= 0; --r) c = wrap(s.inverse[r][c] - s.position[r]);
    ch = static_cast<char>(c + 32);
    for (int r = 0; r < 4; ++r) {
      if (++s.position[r] < SCRAMBLE_SYMBOLS) break;
      s.position[r] = 0;
    }
    if (++s.counter == SCRAMBLE_SYMBOLS) s.counter = 0;
  }
}

}  // namespace vek
