// What the composer needs of forms: the check of a form the user
// composed and the name of a filled-in one.  Defined in forms.cpp.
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

// The name of the filled-in form in the composer's directory.
inline constexpr std::string_view FILLED_FORM_FILE = "tmpform.tmp";

}  // namespace vek
