// Positions of the index under a limit: which messages count for display,
// paging and cursor moves, and the mapping between a message's position and
// its rank among the shown ones.  Without a limit every message counts and
// the rank is the position.  Positions here are 0-based; numbers the user
// sees are 1-based.
#pragma once
#include <algorithm>
#include <cstdint>

#include "folder/folder_state.h"

namespace vek::positions {

inline bool limited(const FolderState& f) {
  return f.selected != 0;
}

inline bool shown(const FolderState& f, std::int32_t position) {
  return !limited(f) || (f.headers[position]->status & VISIBLE) != 0;
}

inline bool qualifies(const FolderState& f, std::int32_t position, bool skip_deleted) {
  return shown(f, position) && !(skip_deleted && (f.headers[position]->status & DELETED));
}

// The next qualifying position after `position`, or -1.
inline std::int32_t next_message(const FolderState& f, std::int32_t position, bool skip_deleted) {
  for (std::int32_t i = std::max(position + 1, 0); i < f.message_count; ++i)
    if (qualifies(f, i, skip_deleted)) return i;
  return -1;
}

// The previous qualifying position before `position`, or -1.
inline std::int32_t prev_message(const FolderState& f, std::int32_t position, bool skip_deleted) {
  if (position >= f.message_count) return -1;
  for (std::int32_t i = position - 1; i >= 0; --i)
    if (qualifies(f, i, skip_deleted)) return i;
  return -1;
}

// For a message counted from 1: the shown messages among the first max(n, 1).
inline std::int32_t visible_number(const FolderState& f, std::int32_t n) {
  if (!limited(f)) return n;
  std::int32_t count = 0, end = std::min(std::max(n, 1), f.message_count);
  for (std::int32_t i = 0; i < end; ++i)
    if (f.headers[i]->status & VISIBLE) ++count;
  return count;
}

// The 0-based position of the k-th shown message, or message_count + 1.
inline std::int32_t visible_position(const FolderState& f, std::int32_t k) {
  if (!limited(f)) return k >= 1 && k <= f.message_count ? k - 1 : f.message_count + 1;
  std::int32_t seen = 0;
  for (std::int32_t i = 0; i < f.message_count; ++i)
    if ((f.headers[i]->status & VISIBLE) && ++seen == k) return i;
  return f.message_count + 1;
}

}  // namespace vek::positions
