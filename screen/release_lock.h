// Letting go of the incoming mailbox's locks.  Defined in read_folder.cpp;
// leaving and the exits use it.
#pragma once
#include "screen/session.h"

namespace vek {

// Releases the incoming mailbox's locks if they are held.
void release_mailbox_lock(Session& s);

}  // namespace vek
