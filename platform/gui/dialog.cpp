/*
 * Holds each dialog's control state and message map apart from any window. The program's setters
 * change a ControlState and then tell the attached Peer, if there is one, the template index of
 * the control that changed. The user-side entry points first check takes_input and then reach
 * handlers through dispatch. Controls are found by id with a linear search in template order, and
 * state_ runs in parallel with the template's controls. A dialog is open only after a backend
 * calls opened(); end and the destructor clear open_ and call Backend::destroy at most once. Also
 * holds the shell-backed Processes and the splitter for filter strings.
 */
#include "platform/gui/dialog.h"

#include <strings.h>

#include <algorithm>
#include <stdexcept>

#include "platform/spawn.h"

namespace gui {
namespace {

// Rounds to the nearest value by adding half the divisor before dividing: v 10, unit 6, per 4
// gives (60+2)/4 = 15.
int scale(int v, int unit, int per) {
  return (v * unit + per / 2) / per;
}

bool less_nocase(const std::string& a, const std::string& b) {
  return ::strcasecmp(a.c_str(), b.c_str()) < 0;
}

}  // namespace

// With the default 6x13 units, dialog units (8,8,40,14) become x 12, y 13, w 60 and h 23 pixels.
Rect to_pixels(const Units& u, int x, int y, int w, int h) {
  return {scale(x, u.width, 4), scale(y, u.height, 8), scale(w, u.width, 4), scale(h, u.height, 8)};
}

Dialog::Dialog(Backend& ui, const DialogTemplate& t) : ui_(ui), t_(t) {
  // One state per template control, in the same order, starting with the template's text; the
  // system menu starts with Close alone.
  state_.resize(t_.controls.size());
  for (std::size_t i = 0; i < t_.controls.size(); ++i) state_[i].text = t_.controls[i].text;
  menu_ = {{CLOSE_COMMAND, "&Close"}};
}

Dialog::~Dialog() {
  // Only a dialog that is still open is destroyed, so one already ended through end() is not
  // destroyed a second time.
  if (open_) {
    open_ = false;
    ui_.destroy(*this);
  }
}

int Dialog::index_of(int id) const {
  for (std::size_t i = 0; i < t_.controls.size(); ++i)
    if (t_.controls[i].id == id) return static_cast<int>(i);
  return -1;
}

ControlState& Dialog::at(int id) {
  int i = index_of(id);
  // A control id the template lacks is a fault in the program, not input.
  if (i < 0) throw std::logic_error("no control " + std::to_string(id) + " in " + t_.caption);
  return state_[static_cast<std::size_t>(i)];
}

const ControlState& Dialog::at(int id) const {
  // Reuses the non-const lookup and changes nothing, so an unknown id throws here as well.
  return const_cast<Dialog*>(this)->at(id);
}

void Dialog::changed(int id) {
  if (peer_) peer_->control_changed(index_of(id));
}

void Dialog::window_changed() {
  if (peer_) peer_->window_changed();
}

std::string Dialog::text(int id) const {
  return at(id).text;
}

void Dialog::set_text(int id, std::string_view text) {
  at(id).text = std::string(text);
  changed(id);
}

std::vector<std::string> Dialog::lines(int id) const {
  return at(id).lines;
}

int Dialog::line_count(int id) const {
  return static_cast<int>(at(id).lines.size());
}

std::string Dialog::line(int id, int index) const {
  const auto& l = at(id).lines;
  return index >= 0 && index < static_cast<int>(l.size()) ? l[static_cast<std::size_t>(index)]
                                                          : std::string();
}

void Dialog::clear(int id) {
  at(id).lines.clear();
  // Clearing the lines also drops the selection.
  at(id).selection = -1;
  changed(id);
}

int Dialog::add_line(int id, std::string_view text) {
  auto& s = at(id);
  std::string t(text);
  std::size_t pos = s.lines.size();
  // upper_bound puts a new line after any lines equal to it when case is ignored: adding "b" to
  // {"A","B","c"} places it at index 2.
  if (t_.controls[static_cast<std::size_t>(index_of(id))].style & SORTED)
    pos = static_cast<std::size_t>(
        std::upper_bound(s.lines.begin(), s.lines.end(), t, less_nocase) - s.lines.begin());
  insert_line(id, static_cast<int>(pos), t);
  return static_cast<int>(pos);
}

void Dialog::insert_line(int id, int index, std::string_view text) {
  auto& s = at(id);
  // Indexes out of range are clamped: -3 inserts at the start, and a large index appends.
  index = std::clamp(index, 0, static_cast<int>(s.lines.size()));
  s.lines.insert(s.lines.begin() + index, std::string(text));
  // A selection at or after the insertion point moves down one, so it still names the same line.
  if (s.selection >= index) ++s.selection;
  changed(id);
}

void Dialog::remove_line(int id, int index) {
  auto& s = at(id);
  if (index < 0 || index >= static_cast<int>(s.lines.size())) return;
  s.lines.erase(s.lines.begin() + index);
  // Removing the selected line clears the selection; removing a line above it shifts it up by one.
  if (s.selection == index)
    s.selection = -1;
  else if (s.selection > index)
    --s.selection;
  changed(id);
}

int Dialog::selection(int id) const {
  return at(id).selection;
}

void Dialog::set_selection(int id, int index) {
  auto& s = at(id);
  // Any index out of range, not only -1, leaves no line selected.
  s.selection = index >= 0 && index < static_cast<int>(s.lines.size()) ? index : -1;
  changed(id);
}

bool Dialog::checked(int id) const {
  return at(id).checked;
}

void Dialog::set_checked(int id, bool on) {
  at(id).checked = on;
  changed(id);
}

bool Dialog::control_enabled(int id) const {
  return at(id).enabled;
}

void Dialog::enable_control(int id, bool on) {
  at(id).enabled = on;
  changed(id);
}

void Dialog::enable(bool on) {
  enabled_ = on;
  window_changed();
}

void Dialog::minimise(bool on) {
  minimised_ = on;
  window_changed();
}

void Dialog::on(int id, Event e, std::function<void()> handler) {
  // Each (control, event) pair has one handler; registering another replaces it.
  map_[{id, e}] = std::move(handler);
}

void Dialog::insert_menu_item(int position, int command, std::string_view text) {
  position = std::clamp(position, 0, static_cast<int>(menu_.size()));
  menu_.insert(menu_.begin() + position, MenuItem{command, std::string(text)});
}

void Dialog::end(int result) {
  // The result is stored even when the dialog is already closed, but the window is destroyed only
  // the first time.
  result_ = result;
  if (!open_) return;
  open_ = false;
  ui_.destroy(*this);
}

bool Dialog::takes_input(int id) const {
  // index_of is checked before at(), which would throw for an id the template lacks.
  return open_ && enabled_ && index_of(id) >= 0 && at(id).enabled;
}

void Dialog::dispatch(int id, Event e) {
  auto it = map_.find({id, e});
  if (it == map_.end()) return;
  auto handler = it->second;  // the handler may replace the map entry
  handler();
}

bool Dialog::press(int id) {
  if (!takes_input(id)) return false;
  dispatch(id, Event::clicked);
  return true;
}

bool Dialog::click(int id) {
  if (!takes_input(id)) return false;
  int i = index_of(id);
  const auto& c = t_.controls;
  if (c[static_cast<std::size_t>(i)].kind == Kind::radio) {
    // The group: the radio buttons next to it in template order.
    int first = i, last = i;
    while (first > 0 && c[static_cast<std::size_t>(first - 1)].kind == Kind::radio) --first;
    while (last + 1 < static_cast<int>(c.size()) &&
           c[static_cast<std::size_t>(last + 1)].kind == Kind::radio)
      ++last;
    // For the controls [button, radio, radio, radio, check_box], clicking index 2 gives a group
    // from 1 to 3: index 2 is checked, 1 and 3 are unchecked, and the peer is told about each.
    for (int k = first; k <= last; ++k) {
      state_[static_cast<std::size_t>(k)].checked = k == i;
      if (peer_) peer_->control_changed(k);
    }
  } else if (c[static_cast<std::size_t>(i)].kind == Kind::check_box) {
    // The check is toggled before the clicked handler runs, so the handler reads the new value.
    set_checked(id, !checked(id));
  }
  dispatch(id, Event::clicked);
  return true;
}

bool Dialog::choose(int id, int index) {
  if (!takes_input(id) || index < 0 || index >= line_count(id)) return false;
  // The selection changes even without NOTIFY; only the event depends on that style.
  set_selection(id, index);
  if (t_.controls[static_cast<std::size_t>(index_of(id))].style & NOTIFY)
    dispatch(id, Event::selection_changed);
  return true;
}

bool Dialog::double_click(int id, int index) {
  if (!takes_input(id) || index < 0 || index >= line_count(id)) return false;
  set_selection(id, index);
  if (t_.controls[static_cast<std::size_t>(index_of(id))].style & NOTIFY)
    dispatch(id, Event::double_clicked);
  return true;
}

bool Dialog::type(int id, std::string_view text) {
  // READ_ONLY refuses only typed text; set_text from the program still changes the field.
  if (!takes_input(id) || (t_.controls[static_cast<std::size_t>(index_of(id))].style & READ_ONLY))
    return false;
  // Typing fires no event; only the peer is told, so it can show the new text.
  at(id).text = std::string(text);
  changed(id);
  return true;
}

bool Dialog::system_command(int command) {
  if (!open_ || !enabled_) return false;
  // A handler that returns true takes over the command. Otherwise restore and close get their
  // default handling, and any other command still counts as handled.
  if (system_ && system_(command)) return true;
  if (command == RESTORE_COMMAND) minimise(false);
  if (command == CLOSE_COMMAND) close();
  return true;
}

bool Dialog::close() {
  if (!open_ || !enabled_) return false;
  // The close handler comes first, then a control with id 2 through press, which does nothing if
  // that control is disabled, and otherwise end(2).
  if (close_) {
    auto handler = close_;
    handler();
  } else if (index_of(2) >= 0) {
    press(2);
  } else {
    end(2);
  }
  return true;
}

void Dialog::timer_fired() {
  if (timer_) {
    // The handler is copied before the call, so a handler that installs a new timer handler does
    // not destroy the one that is running.
    auto handler = timer_;
    handler();
  }
}

int ShellProcesses::start(const std::string& command_line, std::string* err) {
  platform::Command c = platform::shell_command(command_line);
  c.input_file = "/dev/null";  // the players run beside us: the keyboard stays ours
  return platform::start(c, err);
}

bool ShellProcesses::ended(int pid, int* status) {
  return platform::process_ended(pid, status);
}

std::vector<std::pair<std::string, std::string>> split_filter(std::string_view filter) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // Fields are split at each bar. A bar at the very end starts no further field, so "Text
  // (*.txt)|*.txt||" yields "Text (*.txt)", "*.txt" and "".
  while (start < filter.size()) {
    std::size_t bar = filter.find('|', start);
    if (bar == std::string_view::npos) bar = filter.size();
    fields.emplace_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  std::vector<std::pair<std::string, std::string>> out;
  // Fields are paired in order; a pair with an empty description is skipped and a last unpaired
  // field is dropped, so the example above gives one pair.
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2)
    if (!fields[i].empty()) out.emplace_back(fields[i], fields[i + 1]);
  return out;
}

}  // namespace gui
