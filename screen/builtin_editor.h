// The edit step of a send: an outside editor on the message file, or the
// builtin line editor with its escape commands.
#pragma once
#include <string_view>

#include "screen/session.h"

namespace vek {

// 0 when the message may go on to the Mailing Action menu, non-zero when
// the edit failed (the caller keeps the message).
int invoke_editor(Session& s, std::string_view file, bool has_content);

// The builtin editor on `file` (appended to): 0 when the message was ended,
// 1 when it was cancelled or the file cannot be opened.
int enter_message(Session& s, std::string_view file);

}  // namespace vek
