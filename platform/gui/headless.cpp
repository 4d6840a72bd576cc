/*
 * Implements the Backend with no windows. Dialogs are opened and recorded, modal runs call the
 * test's hook, and answers come from queues the test fills. Timers are a map from id to Dialog,
 * fired once per wait_events, and FakeProcesses counts down polls for each command it starts.
 */
#include "platform/gui/headless.h"

#include <algorithm>
#include <stdexcept>

namespace gui {

void Headless::show(Dialog& d) {
  d.opened();
  shown.push_back(&d);
}

int Headless::run_modal(Dialog& d, Dialog* owner) {
  modal_captions.push_back(d.layout().caption);
  // The owner is disabled for the modal run only when it was enabled, and only then re-enabled, so
  // an owner that was already disabled stays so.
  bool owner_enabled = owner && owner->enabled();
  if (owner_enabled) owner->enable(false);
  d.opened();
  if (on_modal) on_modal(d);
  if (d.open()) d.end(2);
  if (owner_enabled) owner->enable(true);
  return d.result();
}

void Headless::destroy(Dialog& d) {
  shown.erase(std::remove(shown.begin(), shown.end(), &d), shown.end());
  for (auto it = timers_.begin(); it != timers_.end();)
    it = it->second == &d ? timers_.erase(it) : std::next(it);
}

void Headless::message_box(Dialog*, const std::string& text, const std::string& caption) {
  boxes.push_back({caption, text});
}

bool Headless::ask(Dialog*, const std::string& question, const std::string&) {
  questions.push_back(question);
  if (ask_answers.empty()) return false;
  bool a = ask_answers.front();
  ask_answers.pop_front();
  return a;
}

bool Headless::choose_file(Dialog*, const FileRequest& request, std::string* path) {
  file_requests.push_back(request);
  if (file_answers.empty()) return false;
  auto a = file_answers.front();
  file_answers.pop_front();
  if (!a) return false;
  *path = *a;
  return true;
}

int Headless::start_timer(Dialog& d, int) {
  timers_[next_timer_] = &d;
  return next_timer_++;
}

void Headless::stop_timer(int timer) {
  timers_.erase(timer);
}

bool Headless::wait_events() {
  // Counted before anything fires: with max_waits 10000, 10000 waits go through and the next one
  // throws.
  if (++waits > max_waits) throw std::runtime_error("waiting for ever");
  if (on_wait) on_wait();
  auto due = timers_;  // a handler may stop timers
  for (auto& [id, d] : due)
    if (timers_.count(id)) d->timer_fired();
  return true;
}

int FakeProcesses::start(const std::string& command_line, std::string* err) {
  commands.push_back(command_line);
  // Without on_start, each program runs for 2 polls.
  int polls = on_start ? on_start(command_line) : 2;
  if (polls < 0) {
    *err = "cannot start";
    return -1;
  }
  polls_left_[next_pid_] = polls;
  return next_pid_++;
}

bool FakeProcesses::ended(int pid, int* status) {
  auto it = polls_left_.find(pid);
  if (it == polls_left_.end()) {
    *status = -1;
    return true;
  }
  // With 2 polls, ended returns false twice and true on the third call. An unknown pid counts as
  // ended, with status -1.
  if (it->second-- > 0) return false;
  polls_left_.erase(it);
  *status = exit_status;
  return true;
}

int FakeProcesses::running() const {
  return static_cast<int>(polls_left_.size());
}

}  // namespace gui
