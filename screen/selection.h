// The selection commands on the screen: limit, marking by pattern, the
// two searches, and deleting, undeleting and tagging the current message
// with the immediate rewrite of its status letters.  The work on the index
// is folder/selection.h's.
#pragma once
#include <cstdint>

#include "screen/session.h"

namespace vek {

// The `l` command: 1 when the display changed, else 0.
int limit_messages(Session& s);
// Tags (TAGGED), deletes (DELETED) or undeletes (0) the messages whose
// sender or subject match a pattern the user gives; 1 when the current
// message was among them.
int mark_by_pattern(Session& s, std::uint16_t action);
// The `/` command: 1 when `current` moved to a match (or nothing was to be
// searched), 0 when nothing matched.
int search_pattern(Session& s);

// `always` false toggles; `show` rewrites the letter on the index.
void delete_current(Session& s, bool always, bool show);
void undelete_current(Session& s, bool show);
// Toggles TAGGED; 1 when the message is now tagged.
int tag_current(Session& s, bool show);
// Rewrites the two status letters and the tag mark of one index line
// (0-based position) when it is on the page on screen.
void show_status_letters(Session& s, std::int32_t position);

}  // namespace vek
