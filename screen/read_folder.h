// The screen side of the folder reader.
#pragma once
#include "screen/session.h"

namespace vek {

// Reads the folder newmbox just opened (through its store) into the index with
// progress on the screen, writes the incoming mailbox's copy under the
// mailbox locks, sorts, and picks the current message and its page.
// Returns the message count, READ_FORMAT_ERROR after the format-error
// screen, or READ_NOT_NOW when new mail could not be read this time (the
// mailbox lock is busy, or the temporary copy is gone): the message line
// says why, and nothing moved.  Fatal failures end the program through
// the exits.
int read_headers(Session& s, bool adding);

constexpr int READ_NOT_NOW = -2;

// Releases the incoming mailbox's locks if they are held.
void release_mailbox_lock(Session& s);

}  // namespace vek
