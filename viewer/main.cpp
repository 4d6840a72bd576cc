// PartShowPlayer: shows the parts of a MIME message in a window and plays
// them with the programs the mailcap file names.
//
//   PartShowPlayer [FILE]    without FILE a file dialog asks for one
//
// Exit status 0; 1 when the message cannot be read, the display cannot be
// opened, or a fatal error ended the run.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gui/fltk.h"
#include "viewer/app.h"
#include "viewer/context.h"

int main(int argc, char** argv) {
  using namespace vek::viewer;
  if (!gui::Fltk::display_available()) {
    std::fprintf(stderr, "PartShowPlayer: cannot open the display (is DISPLAY set?)\n");
    return 1;
  }
  gui::Fltk ui;
  gui::ShellProcesses processes;
  ViewerContext cx(ui, processes);
  cx.notice = [](const std::string& text) {
    std::fprintf(stderr, "PartShowPlayer: %s\n", text.c_str());
  };
  cx.fatal = [&cx, &ui](const std::string& text) {
    ui.message_box(cx.main, text, "Error Exit");
    vek::close_part_files(&cx.files);
    std::exit(1);
  };
  std::vector<std::string> args(argv, argv + argc);
  return run_viewer(cx, args);
}
