// The display dialog, the program's main window: the message's parts, what
// shows each, and the buttons that play one part, play a whole document and
// save a part to a file.
//
// Viewers run beside us, started through the command interpreter and known by
// their process id.  Playing waits for the viewer (the dialog disabled, a
// half-second timer waking the wait), except for the parts of a parallel
// document, which are started together and tracked until they end; a part
// file is removed as soon as its viewer has ended.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/dialog.h"
#include "viewer/context.h"
#include "viewer/parts.h"

namespace vek::viewer {

class DisplayDialog {
 public:
  DisplayDialog(ViewerContext& cx, ShownMessage& msg);
  gui::Dialog& dialog() { return d_; }
  void show();  // modeless; the program runs until it is closed

  // What the buttons do.
  void show_part();  // the selected part's command, extension, filter and mode
  void play_part();
  void play_document();
  void save_part();
  void done();

  // Viewers started without waiting that still run.
  int running() const { return static_cast<int>(running_.size()); }

 private:
  struct Running {
    int pid;
    std::string part_file;
  };
  void initialise();
  void describe(int button);
  bool system_command(int command);
  const ShownPart* selected() const;
  void info_clear();
  void info_add(const std::string& line);
  // Decodes the part and runs its entry; returns the viewer's process id when
  // it was not waited for, 0 otherwise, -1 when it could not be started.
  int execute(const ShownPart& part);
  int run_program(std::string command_line, bool wait);
  int wait_for(int pid);
  void wait_for_parallel_parts();
  void reap();
  void write_part_file(const std::string& path, const std::string& data);

  ViewerContext& cx_;
  ShownMessage& msg_;
  gui::Dialog d_;
  std::vector<Running> running_;
  int reap_timer_ = 0;
};

}  // namespace vek::viewer
