// The trace window (notices of the other windows), the About box and the
// fatal-error box.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/dialog.h"

namespace vek::viewer {

inline constexpr std::size_t TRACE_WIDTH = 79;

// The lines the trace window shows of a text: CR ignored, LF ends a line,
// a line that reaches 79 characters goes on in the next; the last line also
// without a LF.
std::vector<std::string> trace_lines(std::string_view text);

// Opens the trace window (modal) with the text; `caption` replaces "Trace"
// when not empty.  Returns when the user has pressed "Ok".
void show_trace(gui::Backend& ui, gui::Dialog* owner, std::string_view text,
                std::string_view caption = {});

// The About box (modal).
void show_about(gui::Backend& ui, gui::Dialog* owner);

}  // namespace vek::viewer
