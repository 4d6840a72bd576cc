// Forms at the terminal: checking a form the user composed, and filling in
// a received one, whose filled-in copy is sent back through the composer.
#pragma once
#include <string>
#include <string_view>

#include "screen/session.h"

namespace vek {

// Wraps the composed message file in the form layout; the number of fields
// (below 1: not sent), with any failure on the message line.
int check_form(Session& s, const std::string& file);

// The fields of the composed message file (the menu's "m"); -1 with the
// failure on the message line.
int examine_form(Session& s, const std::string& file);

// Lets the user fill in the current message's form and sends the filled-in
// copy to `recipient` with `subject`.  True when it was sent.
bool fill_in_form(Session& s, std::string_view recipient, std::string_view subject);

// Sends the filled-in form waiting in the composer's "tmpform.tmp".
int send_form_reply(Session& s, std::string_view address, std::string_view subject);

// The name of the filled-in form in the composer's directory.
inline constexpr std::string_view FILLED_FORM_FILE = "tmpform.tmp";

}  // namespace vek
