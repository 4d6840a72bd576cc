// Forms at the terminal: checking a form the user composed, and filling in
// a received one, whose filled-in copy is sent back through the composer.
#pragma once
#include <string>
#include <string_view>

#include "screen/session.h"

namespace vek {

// Lets the user fill in the current message's form and sends the filled-in
// copy to `recipient` with `subject`.  True when it was sent.
bool fill_in_form(Session& s, std::string_view recipient, std::string_view subject);

// Sends the filled-in form waiting in the composer's "tmpform.tmp".
int send_form_reply(Session& s, std::string_view address, std::string_view subject);

}  // namespace vek
