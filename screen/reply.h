// The commands that answer or pass on the current message: reply (r),
// group reply (g), forward (f) and bounce (b), from the index and the
// pager; and the pieces of them the composer calls: the included message
// and the In-Reply-To text.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "screen/session.h"

namespace vek {

// The command name shown for r, g, f or b at the index or the pager.
std::string_view answer_name(int key, bool pager);
// Runs r, g, f or b on the current message ("No mail to ..." when there is
// none); non-zero when the screen must be redrawn.
int answer(Session& s, int key);

// The `%` command: the return address of the current message, centred on
// the last line (index) or kept as the pager's message (`pager`).
std::string return_address_text(Session& s);

// Each returns non-zero when the screen must be redrawn.
int reply(Session& s);
int reply_to_all(Session& s);
int forward(Session& s);
int bounce_message(Session& s);

// The attribution setting with the sender's name in place of its "%s" (the
// first only; "%%" is '%'; any other '%' stays as it is), so that a setting
// can never read values that are not there.
std::string attribution_text(std::string_view format, std::string_view name);

}  // namespace vek
