// The stores' own view of MessageLocator: folder/ alone includes this.
#pragma once
#include <cstdint>

#include "folder/folder_state.h"

namespace vek {

struct LocatorAccess {
  static std::int64_t get(const MessageLocator& l) { return l.value_; }
  static void set(MessageLocator& l, std::int64_t v) { l.value_ = v; }
};

}  // namespace vek
