// The reply command: the answer to the current message goes to the address
// its own header lines give; a form is filled in and sent back.
#pragma once
#include <string>
#include <string_view>

#include "screen/session.h"

namespace vek {

// The subject of a reply: "Re: " in front unless there already.
std::string reply_subject(std::string_view subject);

// The `r` command.  Returns non-zero when the screen must be redrawn.
int reply(Session& s);

}  // namespace vek
