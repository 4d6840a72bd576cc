/*
 * Defines the four dialog layouts as constant templates: the part display, the trace window, the
 * About box and the mailcap editor. Each function builds its template once, as a function-local
 * static on first call, and returns a reference to it, so callers that need changes must copy it,
 * as show_trace does. Controls the code never addresses carry id -1, while the rest use the ids
 * from templates.h, which only need to be distinct within one template: INFO and TRACE_LIST share
 * 406 in different boxes.
 */
#include "viewer/templates.h"

namespace vek::viewer {

using gui::Kind;

const gui::DialogTemplate& display_box() {
  // PARTS is the only control here with NOTIFY. The FILE_EXT and OUT_FILTER edits sit beside the
  // Mixed, Parallel and Alternate radios inside the "Message Part(s)" group.
  static const gui::DialogTemplate t{
      "Multi-Media Mail Display",
      40,
      34,
      261,
      155,
      false,
      {
          {Kind::group_box, -1, "Info", 1, 4, 259, 52},
          {Kind::list_box, PARTS, "", 7, 72, 108, 48, gui::NOTIFY | gui::VSCROLL},
          {Kind::button, DONE, "Done", 215, 137, 40, 14},
          {Kind::group_box, -1, "Message Part(s)", 1, 58, 259, 65},
          {Kind::button, DO_ALL, "Do  All", 98, 136, 40, 14},
          {Kind::group_box, -1, "Action", 1, 125, 259, 28},
          {Kind::button, DO_ONE, "Do One", 52, 136, 40, 14},
          {Kind::text, -1, "Command:", 120, 74, 35, 8},
          {Kind::edit, COMMAND, "", 157, 72, 100, 12},
          {Kind::list_box, INFO, "", 6, 14, 251, 39},
          {Kind::button, FILE_AS, "File As", 6, 136, 40, 14},
          {Kind::radio, MIXED, "Mixed", 120, 87, 39, 10, gui::TEXT_LEFT},
          {Kind::radio, PARALLEL, "Parallel", 120, 98, 39, 10, gui::TEXT_LEFT},
          {Kind::radio, ALTERNATE, "Alternate", 120, 109, 39, 10, gui::TEXT_LEFT},
          {Kind::text, -1, "File Ext:", 165, 88, 28, 8},
          {Kind::edit, FILE_EXT, "", 192, 86, 65, 12},
          {Kind::text, -1, "Out Filter:", 160, 110, 34, 8},
          {Kind::edit, OUT_FILTER, "", 193, 108, 64, 12},
      }};
  return t;
}

const gui::DialogTemplate& trace_box() {
  // It has only a list and one button. The button uses CANCEL_BUTTON's id under the label "Ok",
  // and show_trace ends the dialog with 1 when it is clicked.
  static const gui::DialogTemplate t{"Trace",
                                     23,
                                     49,
                                     269,
                                     100,
                                     false,
                                     {
                                         {Kind::list_box, TRACE_LIST, "", 3, 3, 264, 78},
                                         {Kind::button, CANCEL_BUTTON, "Ok", 118, 84, 40, 14},
                                     }};
  return t;
}

const gui::DialogTemplate& about_box() {
  // This is the only template here whose flag after the size is true. Its button is a
  // default_button with OK_BUTTON's id, which show_about binds.
  static const gui::DialogTemplate t{
      "About DIVA zod Avudari",
      34,
      22,
      144,
      75,
      true,
      {
          {Kind::default_button, OK_BUTTON, "OK", 80, 47, 43, 12},
          {Kind::text, -1, "This is a first cut of a simple MIME encode", 3, 19, 139, 8},
          {Kind::text, -1, "and decode package. Have fun!", 27, 28, 103, 8},
          {Kind::icon, -1, "PSHW", 24, 44, 0, 0},
      }};
  return t;
}

const gui::DialogTemplate& edit_box() {
  // UPDATE is the default button and shares the value 1 with OK_BUTTON, while "Cancel" reuses
  // CANCEL_BUTTON (2) and "Ok" uses EDITOR_OK. The TYPES and SUBTYPES lists are SORTED, and
  // HELP_LINE is a text control the editor rewrites, starting as "Select Media Type".
  static const gui::DialogTemplate t{
      "Mailcap Config",
      62,
      42,
      239,
      161,
      false,
      {
          {Kind::edit, EDIT_FIELD, "", 24, 26, 162, 12, gui::HSCROLL},
          {Kind::list_box, TYPES, "", 3, 59, 88, 98, gui::SORTED | gui::NOTIFY | gui::VSCROLL},
          {Kind::list_box, SUBTYPES, "", 99, 83, 85, 44, gui::SORTED | gui::NOTIFY | gui::VSCROLL},
          {Kind::check_box, NEEDS_TERMINAL, "Needs Terminal", 101, 55, 63, 10, gui::TEXT_LEFT},
          {Kind::check_box, COPIOUS_OUTPUT, "Copious Output", 101, 68, 63, 10, gui::TEXT_LEFT},
          {Kind::default_button, UPDATE, "Update", 193, 110, 40, 14},
          {Kind::button, SELECT, "Select", 193, 56, 40, 14},
          {Kind::button, DELETE, "Delete", 193, 76, 40, 14},
          {Kind::button, CUT, "Cut", 189, 26, 19, 12},
          {Kind::button, PASTE, "Paste", 210, 26, 24, 12},
          {Kind::button, EDITOR_OK, "Ok", 204, 142, 30, 14},
          {Kind::button, CANCEL_BUTTON, "Cancel", 169, 142, 31, 14},
          {Kind::button, SAVE, "Save", 99, 142, 29, 14},
          {Kind::button, LOAD, "Load", 130, 142, 28, 14},
          {Kind::text, HELP_LINE, "Select Media Type", 24, 9, 210, 8},
          {Kind::group_box, -1, "Entry", 189, 44, 48, 83},
          {Kind::group_box, -1, "File", 96, 130, 65, 29},
          {Kind::group_box, -1, "Edit", 1, 19, 236, 23},
          {Kind::group_box, -1, "SubTypes", 96, 44, 90, 83},
          {Kind::group_box, -1, "Type", 1, 44, 92, 115},
          {Kind::group_box, -1, "Help", 1, 0, 236, 20},
          {Kind::group_box, -1, "Exit", 165, 130, 72, 29},
      }};
  return t;
}

}  // namespace vek::viewer
