// Looking a key up in a level's key table (the index's, the pager's).
#pragma once
#include <span>
#include <string_view>

namespace vek {

// The row for `key`, or nullptr when the level has none.
template <class Row>
const Row* find_key(std::span<const Row> rows, int key) {
  for (const Row& r : rows)
    if (r.key == key) return &r;
  return nullptr;
}

// A key's line in the help mode, "" where the level has none: the index's
// (command_loop.cpp) and the pager level's (pager_level.cpp), from the same
// tables their dispatchers read.
std::string_view index_key_help(int key);
std::string_view pager_key_help(int key);

}  // namespace vek
