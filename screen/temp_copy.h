// The incoming mailbox's temporary copy: the guard against a second
// reader and this run's ownership of the copy.  Defined in
// open_folder.cpp; the reader and the exits use them.
#pragma once
#include <string_view>

#include "screen/session.h"

namespace vek {

// The screen that refuses a second reader of the incoming mailbox; ends the
// program, touching nothing.  `clear` clears the screen first.
[[noreturn]] void show_reader_guard(Session& s, std::string_view copy_name, bool clear);

// The incoming mailbox's copy was just made by this run: it carries our
// owner mark (a later start tells a copy left behind from a live reader's)
// and goes if a hang-up or SIGTERM ends the run.
void own_temp_copy(Session& s);

// The copy is about to be removed: neither mark nor signal refer to it.
void disown_temp_copy(Session& s);

}  // namespace vek
