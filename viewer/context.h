// What every window of one run shares.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "mime/mailcap.h"
#include "mime/viewer.h"
#include "platform/gui/dialog.h"

namespace vek::viewer {

struct ViewerContext {
  ViewerContext(gui::Backend& u, gui::Processes& p) : ui(u), processes(p) {}
  gui::Backend& ui;
  gui::Processes& processes;
  MailcapList mailcap;          // loaded once; the editor works on copies
  PartFiles files;              // the run's private directory for part files
  gui::Dialog* main = nullptr;  // the display dialog once it exists
  // Shows the text in an "Error Exit" box and ends the run; does not return.
  std::function<void(const std::string&)> fatal = [](const std::string&) {};
  // Notices nobody sees on a desktop (unknown %-codes...): the standard error.
  std::function<void(const std::string&)> notice = [](const std::string&) {};
};

}  // namespace vek::viewer
