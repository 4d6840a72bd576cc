// The viewer's dialog templates and the ids their code uses.
#pragma once
#include "platform/gui/dialog.h"

namespace vek::viewer {

// The display dialog.
inline constexpr int DONE = 100;
inline constexpr int PARTS = 404;
inline constexpr int INFO = 406;
inline constexpr int MIXED = 407;
inline constexpr int DO_ALL = 408;
inline constexpr int PARALLEL = 409;
inline constexpr int FILE_AS = 410;
inline constexpr int FILE_EXT = 411;
inline constexpr int DO_ONE = 412;
inline constexpr int OUT_FILTER = 413;
inline constexpr int COMMAND = 414;
inline constexpr int ALTERNATE = 415;
// Its system menu.
inline constexpr int ABOUT_COMMAND = 101;
inline constexpr int MINIMISE_COMMAND = 115;
inline constexpr int EDIT_MAILCAP_COMMAND = 416;

// The trace window and the About box.
inline constexpr int TRACE_LIST = 406;
inline constexpr int OK_BUTTON = 1;
inline constexpr int CANCEL_BUTTON = 2;

// The mailcap editor.
inline constexpr int UPDATE = 1;
inline constexpr int TYPES = 101;
inline constexpr int NEEDS_TERMINAL = 103;
inline constexpr int COPIOUS_OUTPUT = 104;
inline constexpr int SUBTYPES = 105;
inline constexpr int EDIT_FIELD = 106;
inline constexpr int SAVE = 107;
inline constexpr int CUT = 108;
inline constexpr int HELP_LINE = 109;
inline constexpr int EDITOR_OK = 100;
inline constexpr int DELETE = 110;
inline constexpr int SELECT = 111;
inline constexpr int PASTE = 112;
inline constexpr int LOAD = 113;

const gui::DialogTemplate& display_box();  // "Multi-Media Mail Display"
const gui::DialogTemplate& trace_box();    // "Trace"
const gui::DialogTemplate& about_box();
const gui::DialogTemplate& edit_box();  // "Mailcap Config"

}  // namespace vek::viewer
