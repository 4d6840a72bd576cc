// Opening folders from the screen.
#pragma once
#include <functional>
#include <string_view>

#include "screen/session.h"

namespace vek {

// Makes `name` the open folder (`adding` false) or reads new mail at the end
// of the open folder (`adding` true, `name` the open folder).  Returns 0,
// or -1 when nothing changed: the name is a directory or a device, or new
// mail cannot be read now (the message line says why; a later check tries
// again).  The fatal failures end the program.
int newmbox(Session& s, std::string_view name, bool adding);

// The "pickout" file in the private directory: the current message's file
// order and a newline, or just a newline.  Remembered in
// Session::pickout_written, so the exit removes only what this run made.
void write_pickout_file(Session& s);

// Start-up check behind -z: 0 when there is mail; otherwise writes why and
// returns 1 (none), -1 (not readable) or 2 (forwarded).  `fetch`, when
// given, fetches mail first (polling on); the mailbox is then checked.
int mail_check(Session& s, std::string_view path, const std::function<void()>& fetch);

}  // namespace vek
