// Leaving the open folder from the screen: the questions, the summary on
// the status line, the write-back and what its failures show.
#pragma once
#include <string>

#include "screen/session.h"

namespace vek {

// Decides and rewrites the open folder (quit: resyncing false, quitting
// true, prompting true for q and false for the quick quit; change folder:
// false, false, true; resynchronise: true, false, true).  Returns -1 when
// leaving was cancelled (a question answered q, Q or ESC, or new mail came
// meanwhile), 0 when the folder was not changed, 1 when it was rewritten.
// *failed (when given) is set when a failure left the folder as it was: the
// message line says why, and the caller should not go on as if it was left.
int leave_folder(Session& s, bool resyncing, bool quitting, bool prompting, bool* failed = nullptr);

// The q (prompting) and Q commands: leave the folder and end; stays (with
// the reason on the message line) when new mail came or leaving was
// cancelled or failed.
void quit_folder(Session& s, bool prompting);

// The $ command: write the folder back and read it again.
void resynchronize(Session& s);

// Finishes the write-backs that a kill interrupted (their journals in the
// private directory), before any folder is opened.  Returns the line that
// says what became of them ("" when there were none): one sentence each,
// naming the kept messages' file when a write-back could not be finished.
std::string finish_interrupted_write_backs(Session& s);

}  // namespace vek
