// Dialogs as data: a template lists the controls with their ids, kinds and
// places in dialog units; a Dialog holds what each control shows (text,
// lines, selection, check) and a message map from (control, event) to a
// handler.  The program's logic reads and writes the Dialog only, never a
// widget, so it runs the same on the screen (a Backend that mirrors the
// state into real windows) and in tests (the headless backend, where a test
// presses buttons and reads the lists).
//
// Dialog units are those of the templates: a quarter of the font's average
// character width across, an eighth of its height down.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gui {

enum class Kind {
  group_box,       // a frame with a title
  text,            // a static label
  edit,            // one line of text
  list_box,        // lines, one selected
  button,          // a push button
  default_button,  // the push button Enter presses
  radio,           // an auto radio button: checking it unchecks its group
  check_box,       // an auto check box
  icon,            // the program's icon
};

// Style bits of a control.
inline constexpr unsigned SORTED = 1;      // list box: lines kept in order (letter case ignored)
inline constexpr unsigned READ_ONLY = 2;   // edit: the user cannot type
inline constexpr unsigned NOTIFY = 4;      // list box: reports selection changes and double clicks
inline constexpr unsigned VSCROLL = 8;     // list box: a vertical scroll bar
inline constexpr unsigned HSCROLL = 16;    // edit: scrolls sideways
inline constexpr unsigned TEXT_LEFT = 32;  // radio, check box: the text left of the button

struct ControlTemplate {
  Kind kind;
  int id;  // -1: a control nobody addresses
  std::string text;
  int x, y, w, h;  // dialog units
  unsigned style = 0;
};

struct DialogTemplate {
  std::string caption;
  int x, y, w, h;  // dialog units
  bool system_font = false;
  std::vector<ControlTemplate> controls;  // template order is the tab order
};

// The font's average character width and height, in pixels.
struct Units {
  int width = 6;
  int height = 13;
};
struct Rect {
  int x, y, w, h;
};
// Dialog units to pixels (rounded to the nearest pixel).
Rect to_pixels(const Units& u, int x, int y, int w, int h);

enum class Event { clicked, selection_changed, double_clicked };

// Commands of the system menu that the layer handles itself.
inline constexpr int RESTORE_COMMAND = 0xF120;
inline constexpr int CLOSE_COMMAND = 0xF060;
inline constexpr int SEPARATOR = 0;  // a menu line that is only a line

struct MenuItem {
  int command;  // SEPARATOR for a line
  std::string text;
};

// What a control shows now.
struct ControlState {
  std::string text;                // edit, label, button
  std::vector<std::string> lines;  // list box
  int selection = -1;              // list box: the selected line, -1 none
  bool checked = false;            // radio, check box
  bool enabled = true;
};

class Backend;
class Dialog;

// What a backend keeps for one shown dialog (its window).
class Peer {
 public:
  virtual ~Peer() = default;
  virtual void control_changed(int index) = 0;  // push the state into the widget
  virtual void window_changed() = 0;            // enabled, minimised, caption
};

class Dialog {
 public:
  Dialog(Backend& ui, const DialogTemplate& t);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  const DialogTemplate& layout() const { return t_; }
  Backend& ui() { return ui_; }

  // --- what the program's code does -----------------------------------
  std::string text(int id) const;
  void set_text(int id, std::string_view text);

  std::vector<std::string> lines(int id) const;
  int line_count(int id) const;
  std::string line(int id, int index) const;
  void clear(int id);
  // Adds a line: at the end, or in order in a SORTED list.  Returns its index.
  int add_line(int id, std::string_view text);
  void insert_line(int id, int index, std::string_view text);
  void remove_line(int id, int index);
  int selection(int id) const;
  // Selects a line (-1: none) without reporting it, as a program does.
  void set_selection(int id, int index);

  bool checked(int id) const;
  void set_checked(int id, bool on);
  bool control_enabled(int id) const;
  void enable_control(int id, bool on);

  // The whole dialog: a disabled dialog takes no input.
  void enable(bool on);
  bool enabled() const { return enabled_; }
  void minimise(bool on);
  bool minimised() const { return minimised_; }

  // The message map.
  void on(int id, Event e, std::function<void()> handler);
  // System-menu commands; the handler returns false to leave a command to the
  // default handling (restore, close).
  void on_system_command(std::function<bool(int)> handler) { system_ = std::move(handler); }
  // The window's close request (the window manager's close, Escape); the
  // default presses control 2 ("Cancel") when there is one, else ends with 2.
  void on_close(std::function<void()> handler) { close_ = std::move(handler); }
  void on_timer(std::function<void()> handler) { timer_ = std::move(handler); }

  // The system menu: the layer's own items, then what the program inserts.
  const std::vector<MenuItem>& system_menu() const { return menu_; }
  // Inserts at a position; a position past the end appends.
  void insert_menu_item(int position, int command, std::string_view text);

  // Ends the dialog with a result: a modal dialog returns it, a modeless one
  // is destroyed.
  void end(int result);
  bool open() const { return open_; }
  int result() const { return result_; }

  // --- what the user does (the backends, and tests) ---------------------
  // Each returns false when the dialog or the control takes no input now.
  bool press(int id);                        // a button: "clicked"
  bool click(int id);                        // a radio or check box: checks it, "clicked"
  bool choose(int id, int index);            // selects a line: "selection changed"
  bool double_click(int id, int index);      // selects a line: "double clicked"
  bool type(int id, std::string_view text);  // an edit field's new text
  bool system_command(int command);
  bool close();
  void timer_fired();

  // --- for the backends --------------------------------------------------
  int index_of(int id) const;  // the control's position in the template, -1
  const ControlState& state_at(int index) const { return state_[static_cast<std::size_t>(index)]; }
  void attach(Peer* peer) { peer_ = peer; }
  Peer* peer() const { return peer_; }
  void opened() { open_ = true; }

 private:
  ControlState& at(int id);
  const ControlState& at(int id) const;
  void changed(int id);
  void window_changed();
  bool takes_input(int id) const;
  void dispatch(int id, Event e);

  Backend& ui_;
  DialogTemplate t_;
  std::vector<ControlState> state_;
  std::map<std::pair<int, Event>, std::function<void()>> map_;
  std::function<bool(int)> system_;
  std::function<void()> close_;
  std::function<void()> timer_;
  std::vector<MenuItem> menu_;
  Peer* peer_ = nullptr;
  bool enabled_ = true;
  bool minimised_ = false;
  bool open_ = false;
  int result_ = 0;
};

// A file dialog's question.  The filter is in the "Text (*.txt)|*.txt||"
// form: pairs of a description and a pattern.
struct FileRequest {
  std::string title;
  std::string filter;
  std::string name;        // filled in
  bool may_create = true;  // a name that does not exist yet is an answer
};

// Starting programs beside ours and learning when they have ended.
class Processes {
 public:
  virtual ~Processes() = default;
  // The process id, or -1 with *err.
  virtual int start(const std::string& command_line, std::string* err) = 0;
  // Whether it has ended (then *status is its exit status).
  virtual bool ended(int pid, int* status) = 0;
};

// The real one: the command interpreter, as the package's runner uses it.
class ShellProcesses : public Processes {
 public:
  int start(const std::string& command_line, std::string* err) override;
  bool ended(int pid, int* status) override;
};

// The windowing system.
class Backend {
 public:
  virtual ~Backend() = default;
  // A modeless dialog: shown until it ends.
  virtual void show(Dialog& d) = 0;
  // A modal dialog: its owner takes no input until it ends; returns its result.
  virtual int run_modal(Dialog& d, Dialog* owner) = 0;
  // Called by Dialog::end for a modeless dialog.
  virtual void destroy(Dialog& d) = 0;
  virtual void message_box(Dialog* owner, const std::string& text, const std::string& caption) = 0;
  virtual bool ask(Dialog* owner, const std::string& question, const std::string& caption) = 0;
  // The chosen file's path; false when the user cancelled.
  virtual bool choose_file(Dialog* owner, const FileRequest& request, std::string* path) = 0;
  // A timer that calls the dialog's timer handler every `ms`; 0 when none
  // could be had.
  virtual int start_timer(Dialog& d, int ms) = 0;
  virtual void stop_timer(int timer) = 0;
  // Handles the events that are due, waiting for one when there are none.
  // False when the program is asked to end.
  virtual bool wait_events() = 0;
};

// Splits a "Text (*.txt)|*.txt||" filter into its (description, pattern) pairs.
std::vector<std::pair<std::string, std::string>> split_filter(std::string_view filter);

}  // namespace gui
