// The backend for tests: no display.  Dialogs are kept as data; a test
// drives them through Dialog's user actions (press, choose, type...) and
// answers the questions the program asks (file dialogs, yes/no boxes) from
// queues it fills beforehand.  Message boxes are recorded.  A modal dialog
// runs the test's `on_modal` hook, which may drive it and end it; one left
// open is ended with 2, as Cancel would.  Each wait for events fires every
// running timer once.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/dialog.h"

namespace gui {

class Headless : public Backend {
 public:
  struct Box {
    std::string caption, text;
  };
  std::vector<Box> boxes;                               // message boxes shown
  std::vector<FileRequest> file_requests;               // file dialogs shown
  std::deque<std::optional<std::string>> file_answers;  // none: cancelled; empty queue: cancelled
  std::deque<bool> ask_answers;                         // empty queue: no
  std::vector<std::string> questions;
  std::vector<std::string> modal_captions;  // modal dialogs opened, in order
  std::function<void(Dialog&)> on_modal;
  std::function<void()> on_wait;  // each round of waiting, before the timers fire
  int waits = 0;
  int max_waits = 10000;       // a test that never lets a program end fails instead of hanging
  std::vector<Dialog*> shown;  // open modeless dialogs

  void show(Dialog& d) override;
  int run_modal(Dialog& d, Dialog* owner) override;
  void destroy(Dialog& d) override;
  void message_box(Dialog* owner, const std::string& text, const std::string& caption) override;
  bool ask(Dialog* owner, const std::string& question, const std::string& caption) override;
  bool choose_file(Dialog* owner, const FileRequest& request, std::string* path) override;
  int start_timer(Dialog& d, int ms) override;
  void stop_timer(int timer) override;
  bool wait_events() override;
  int running_timers() const { return static_cast<int>(timers_.size()); }

 private:
  std::map<int, Dialog*> timers_;
  int next_timer_ = 1;
};

// Processes that are only recorded: a test says how each behaves.
class FakeProcesses : public Processes {
 public:
  std::vector<std::string> commands;  // every command line started, in order
  // Called when a program starts (its files exist then); returns how many
  // polls it runs for, or -1 to fail the start.  Default: 2 polls.
  std::function<int(const std::string&)> on_start;
  int exit_status = 0;  // what every program exits with

  int start(const std::string& command_line, std::string* err) override;
  bool ended(int pid, int* status) override;
  int running() const;

 private:
  std::map<int, int> polls_left_;
  int next_pid_ = 1000;
};

}  // namespace gui
