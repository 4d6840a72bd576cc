// What a message being composed takes from the message it answers or
// forwards: its text and its In-Reply-To.  Defined in reply.cpp.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "screen/session.h"

namespace vek {

// Writes the current message into the message being composed: the
// attribution (or "Forwarded message:" in a forward), then the message,
// each line with the `prefix` setting when `quote`.  Returns 0, or -1 with
// *err.
[[nodiscard]] int include_current_message(Session& s, std::FILE* out, bool quote, std::string* err);

// The In-Reply-To text of message `number` (from 1); 0 empties it.
void make_in_reply_to(Session& s, std::int32_t number);

}  // namespace vek
