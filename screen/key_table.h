// Looking a key up in a level's key table (the index's, the pager's).
#pragma once
#include <span>

namespace vek {

// The row for `key`, or nullptr when the level has none.
template <class Row>
const Row* find_key(std::span<const Row> rows, int key) {
  for (const Row& r : rows)
    if (r.key == key) return &r;
  return nullptr;
}

}  // namespace vek
