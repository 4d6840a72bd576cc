/*
 * Turns each Dialog's layout into an FLTK window with one widget per control, converting template
 * units to pixels with to_pixels and the Units the Fltk constructor measures or reads from
 * VEK_DIALOG_UNITS. Widget callbacks pass the user's actions to the Dialog (press, click, type,
 * choose, double_click); when the Dialog does not take one, control_changed copies the Dialog's
 * state back into the widget. control_changed and window_changed are the Peer overrides that bring
 * the widgets and the window in line with the Dialog. Fltk keeps windows_ keyed by Dialog and
 * timers_ keyed by id. destroy drops both for a dialog, detaches the peer and defers deleting the
 * window.
 */
#include "platform/gui/fltk.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace gui {
namespace {

// Point size of every control's label and text; the constructor also makes it FLTK's default size.
constexpr int FONT_SIZE = 11;
// The units come from a slightly larger font than the controls use: the
// templates were drawn for a narrower face than FLTK's.
constexpr int UNITS_FONT_SIZE = 12;

// FLTK draws '@' as a symbol and '&' as an underline in labels: texts that
// may hold them are doubled.
std::string label_text(std::string_view s) {
  std::string out;
  for (char c : s) {
    // "Save & quit" becomes "Save && quit", which FLTK shows as the original text.
    if (c == '@' || c == '&') out += c;
    out += c;
  }
  return out;
}

// A frame with its title on the top line, as a group box draws.
class GroupFrame : public Fl_Widget {
 public:
  // copy_label keeps its own copy of the title, so the caller's string need not outlive the frame.
  GroupFrame(int x, int y, int w, int h, const char* l) : Fl_Widget(x, y, w, h) { copy_label(l); }
  void draw() override {
    fl_font(FL_HELVETICA, FONT_SIZE);
    // The frame starts half a text height down, so its top edge runs through the middle of the
    // title line.
    int top = y() + fl_height() / 2;
    fl_draw_box(FL_ENGRAVED_FRAME, x(), top, w(), h() - (top - y()), color());
    if (label() && *label()) {
      // The background strip starts 6 pixels in and is 4 pixels wider than the title, which is
      // drawn 2 pixels further in. It blanks the frame line behind the title.
      int tw = static_cast<int>(fl_width(label())) + 4;
      fl_color(FL_BACKGROUND_COLOR);
      fl_rectf(x() + 6, y(), tw, fl_height());
      fl_color(active_r() ? FL_FOREGROUND_COLOR : fl_inactive(FL_FOREGROUND_COLOR));
      fl_draw(label(), x() + 8, y() + fl_height() - fl_descent());
    }
  }
};

}  // namespace

// One running timer: fire is the FLTK timeout callback, and its data points at this Timer.
struct Fltk::Timer {
  Fltk* self;
  int id;
  Dialog* dialog;
  double seconds;
  static void fire(void* data) {
    auto* t = static_cast<Timer*>(data);
    // Rescheduled before the dialog is told, because timer_fired may stop this timer. stop_timer
    // then removes the new timeout and frees the Timer, and fire does not touch it afterwards.
    Fl::repeat_timeout(t->seconds, fire, data);
    t->dialog->timer_fired();  // may stop (and free) this timer
  }
};

class Fltk::Window : public Fl_Double_Window, public Peer {
 public:
  // Built at a placeholder size, then moved to the template's rectangle offset by (x, y), which is
  // the owner window's origin or zero.
  Window(Dialog& d, const Units& u, int x, int y) : Fl_Double_Window(0, 0, 10, 10), d_(d) {
    const auto& t = d.layout();
    Rect r = to_pixels(u, t.x, t.y, t.w, t.h);
    resize(x + r.x, y + r.y, r.w, r.h);
    copy_label(t.caption.c_str());
    widgets_.resize(t.controls.size(), nullptr);
    // Between begin and end, every widget that make creates becomes a child of this window.
    begin();
    for (std::size_t i = 0; i < t.controls.size(); ++i) widgets_[i] = make(t.controls[i], u);
    end();
    callback(window_cb, this);
    // Each widget is loaded from the Dialog's current state before attach, so the window opens
    // showing what the Dialog holds.
    for (std::size_t i = 0; i < widgets_.size(); ++i) control_changed(static_cast<int>(i));
    d.attach(this);
  }
  ~Window() override { menu_.clear(); }

  void control_changed(int index) override {
    Fl_Widget* w = widgets_[static_cast<std::size_t>(index)];
    if (!w) return;
    const ControlState& s = d_.state_at(index);
    const ControlTemplate& c = d_.layout().controls[static_cast<std::size_t>(index)];
    switch (c.kind) {
      case Kind::edit: {
        auto* in = static_cast<Fl_Input*>(w);
        // Set only when it differs, so an unchanged text is not written back into the field.
        if (s.text != in->value()) in->value(s.text.c_str());
        break;
      }
      case Kind::list_box: {
        auto* b = static_cast<Fl_Hold_Browser*>(w);
        // The lines are rebuilt only when their count or any text differs, so an update that only
        // moves the selection does not clear the list.
        bool same = b->size() == static_cast<int>(s.lines.size());
        for (int i = 0; same && i < b->size(); ++i)
          same = s.lines[static_cast<std::size_t>(i)] == b->text(i + 1);
        if (!same) {
          b->clear();
          for (const auto& l : s.lines) b->add(l.c_str());
        }
        b->value(s.selection + 1);
        if (s.selection >= 0) b->make_visible(s.selection + 1);
        break;
      }
      case Kind::radio:
      case Kind::check_box: static_cast<Fl_Button*>(w)->value(s.checked ? 1 : 0); break;
      case Kind::group_box:
      case Kind::icon: break;
      default:
        // Compared in escaped form, since the widget holds the doubled label; a redraw follows
        // only a real change.
        if (label_text(s.text) != (w->label() ? w->label() : "")) {
          w->copy_label(label_text(s.text).c_str());
          redraw();
        }
        break;
    }
    if (s.enabled)
      w->activate();
    else
      w->deactivate();
  }

  void window_changed() override {
    if (d_.enabled())
      activate();
    else
      deactivate();
    // A minimised dialog is iconized only while shown. Otherwise a hidden window is shown again
    // only while the Dialog is open, so a closed one stays hidden.
    if (d_.minimised() && shown())
      iconize();
    else if (!d_.minimised() && !visible() && d_.open())
      show();
  }

  int handle(int event) override {
    bool menu_key = (event == FL_KEYBOARD || event == FL_SHORTCUT) && Fl::event_key() == ' ' &&
                    Fl::event_state(FL_ALT);
    // A right click anywhere in the window, or Alt+Space, opens the system menu. The event is
    // consumed, so no widget sees it.
    if ((event == FL_PUSH && Fl::event_button() == FL_RIGHT_MOUSE) || menu_key) {
      system_menu();
      return 1;
    }
    return Fl_Double_Window::handle(event);
  }

 private:
  // Creates the widget for one control at its template rectangle in pixels.
  Fl_Widget* make(const ControlTemplate& c, const Units& u) {
    Rect r = to_pixels(u, c.x, c.y, c.w, c.h);
    Fl_Widget* w = nullptr;
    switch (c.kind) {
      case Kind::group_box: w = new GroupFrame(r.x, r.y, r.w, r.h, c.text.c_str()); break;
      case Kind::text: {
        auto* b = new Fl_Box(r.x, r.y, r.w, r.h);
        b->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
        w = b;
        break;
      }
      case Kind::icon: {
        // The icon box is square, sized from the character width rather than the template's w and
        // h.
        auto* b = new Fl_Box(FL_ROUND_UP_BOX, r.x, r.y, 2 * u.width * 2, 2 * u.width * 2, "PS");
        b->color(FL_DARK_CYAN);
        b->labelcolor(FL_WHITE);
        b->labelfont(FL_HELVETICA_BOLD);
        w = b;
        break;
      }
      case Kind::edit: {
        auto* in = new Fl_Input(r.x, r.y, r.w, r.h);
        in->textsize(FONT_SIZE);
        if (c.style & READ_ONLY) in->readonly(1);
        // Reports every keystroke, so the Dialog sees each edit as it happens.
        in->when(FL_WHEN_CHANGED);
        w = in;
        break;
      }
      case Kind::list_box: {
        auto* b = new Fl_Hold_Browser(r.x, r.y, r.w, r.h);
        b->format_char(0);  // lines are shown as they are
        b->textsize(FONT_SIZE);
        // A vertical scrollbar only when the template's style has VSCROLL; the horizontal one is
        // always allowed.
        b->has_scrollbar(c.style & VSCROLL ? Fl_Browser_::BOTH : Fl_Browser_::HORIZONTAL);
        // FL_WHEN_NOT_CHANGED makes a click on the line already selected report too, which the
        // press and release handling in control_cb relies on.
        b->when(FL_WHEN_CHANGED | FL_WHEN_NOT_CHANGED);
        w = b;
        break;
      }
      case Kind::button: w = new Fl_Button(r.x, r.y, r.w, r.h); break;
      case Kind::default_button: w = new Fl_Return_Button(r.x, r.y, r.w, r.h); break;
      case Kind::radio: w = new Fl_Round_Button(r.x, r.y, r.w, r.h); break;
      case Kind::check_box: w = new Fl_Check_Button(r.x, r.y, r.w, r.h); break;
    }
    w->labelsize(FONT_SIZE);
    // A group frame took its title in its constructor, and an icon keeps its fixed label.
    if (c.kind != Kind::group_box && c.kind != Kind::icon)
      w->copy_label(label_text(c.text).c_str());
    // Every widget shares control_cb, which finds the control by the widget's position in
    // widgets_.
    w->callback(control_cb, this);
    return w;
  }

  // Linear search; -1 for a widget that is not one of this window's controls.
  int index_of(Fl_Widget* w) const {
    for (std::size_t i = 0; i < widgets_.size(); ++i)
      if (widgets_[i] == w) return static_cast<int>(i);
    return -1;
  }

  static void control_cb(Fl_Widget* w, void* data) {
    auto* self = static_cast<Window*>(data);
    int index = self->index_of(w);
    if (index < 0) return;
    Dialog& d = self->d_;
    const ControlTemplate& c = d.layout().controls[static_cast<std::size_t>(index)];
    bool taken = false;
    switch (c.kind) {
      case Kind::button:
      // Each handler returns whether it took the action; below, an action not taken refreshes the
      // widget from the Dialog.
      case Kind::default_button: taken = d.press(c.id); break;
      case Kind::radio:
      case Kind::check_box: taken = d.click(c.id); break;
      case Kind::edit: taken = d.type(c.id, static_cast<Fl_Input*>(w)->value()); break;
      case Kind::list_box: {
        // Each click reports once: at the press when it changed the line,
        // else (a click on the selected line) at the release.
        if (Fl::event() == FL_DRAG) {
          // Drags inside the list are swallowed, without a report or a refresh.
          taken = true;
          break;
        }
        if (Fl::event() == FL_RELEASE && self->pushed_) {
          self->pushed_ = false;
          taken = true;
          break;
        }
        // Records whether this report came from a press, so the release of the same click is then
        // swallowed.
        self->pushed_ = Fl::event() == FL_PUSH;
        // The browser's value is 1-based; 0 (no line selected) gives -1, and nothing is reported.
        int line = static_cast<Fl_Hold_Browser*>(w)->value() - 1;
        if (line < 0) break;
        // event_clicks above 0 means this click quickly follows another, so the second click of a
        // pair reports as a double click rather than a choice.
        if (Fl::event_clicks() > 0)
          taken = d.double_click(c.id, line);
        else
          taken = d.choose(c.id, line);
        break;
      }
      default: break;
    }
    // The handler may have ended the dialog and freed this window.
    if (!taken && d.peer() == self) self->control_changed(index);
  }

  static void window_cb(Fl_Widget*, void* data) {
    auto* self = static_cast<Window*>(data);
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) {
      // Escape counts as a press of the control with id 2 when the dialog has one, and is
      // otherwise ignored. Any other window callback, such as the close button, asks the Dialog to
      // close.
      if (self->d_.index_of(2) >= 0) self->d_.press(2);
      return;
    }
    self->d_.close();
  }

  void system_menu() {
    // A disabled dialog opens no menu.
    if (!d_.enabled()) return;
    menu_.clear();
    for (const auto& m : d_.system_menu()) {
      if (m.command == SEPARATOR) {
        // A separator is not an item: it sets the divider flag on the item before it, and a
        // leading separator is dropped.
        if (!menu_.empty()) menu_.back().flags |= FL_MENU_DIVIDER;
        continue;
      }
      Fl_Menu_Item item{};
      item.text = m.text.c_str();
      // The command number is carried in user_data_ and read back from the picked item.
      item.user_data_ = reinterpret_cast<void*>(static_cast<long>(m.command));
      item.labelsize_ = FONT_SIZE;
      menu_.push_back(item);
    }
    if (menu_.empty()) return;
    // The all-zero item ends the menu array, as FLTK's menus require.
    menu_.push_back(Fl_Menu_Item{});
    // Pops up at the mouse; picked is null when the menu is dismissed without a choice.
    const Fl_Menu_Item* picked = menu_.front().popup(Fl::event_x(), Fl::event_y());
    if (picked) d_.system_command(static_cast<int>(reinterpret_cast<long>(picked->user_data_)));
  }

  Dialog& d_;
  bool pushed_ = false;  // a list box reported the press of this click
  // One widget per template control, at the same index as layout().controls.
  std::vector<Fl_Widget*> widgets_;
  // The system menu's items, rebuilt each time the menu opens.
  std::vector<Fl_Menu_Item> menu_;
};

std::string fltk_filter(std::string_view filter) {
  std::string out;
  for (const auto& [description, pattern] : split_filter(filter)) {
    std::string name = description;
    std::size_t open = name.rfind(" (");
    // A trailing " (...)" is cut from the description, since the pattern is appended in brackets
    // anyway. "Text files (*.txt)" with "*.txt" gives "Text files (*.txt)", not a doubled pattern.
    if (open != std::string::npos && name.back() == ')') name.erase(open);
    if (!out.empty()) out += '\t';
    // "*.*" is turned into "*"; entries are joined by tabs.
    out += name + " (" + (pattern == "*.*" ? std::string("*") : pattern) + ")";
  }
  return out;
}

// False when DISPLAY is unset or empty, or when the X server cannot be reached. The test
// connection is closed at once.
bool Fltk::display_available() {
  const char* d = std::getenv("DISPLAY");
  if (!d || !*d) return false;
  Display* x = XOpenDisplay(d);
  if (!x) return false;
  XCloseDisplay(x);
  return true;
}

Fltk::Fltk() {
  fl_open_display();
  Fl::scheme("gtk+");
  FL_NORMAL_SIZE = FONT_SIZE;
  int w = 0, h = 0;
  const char* fixed = std::getenv("VEK_DIALOG_UNITS");
  // VEK_DIALOG_UNITS must hold two positive integers "W,H"; anything else falls back to measuring.
  if (fixed && std::sscanf(fixed, "%d,%d", &w, &h) == 2 && w > 0 && h > 0) {
    units_ = {w, h};
  } else {
    fl_font(FL_HELVETICA, UNITS_FONT_SIZE);
    // The width of the 52 letters divided by 26 is twice the average letter width, and (avg + 1) /
    // 2 rounds it. A 364-pixel string gives avg 14 and a unit width of 7.
    double avg = fl_width("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26;
    units_ = {static_cast<int>(avg + 1) / 2, fl_height()};
  }
}

// Each pending timeout is removed before its Timer is freed, so FLTK never calls fire on freed
// data.
Fltk::~Fltk() {
  for (auto& [id, t] : timers_) {
    Fl::remove_timeout(Timer::fire, t);
    delete t;
  }
}

// A window whose owner has a window is placed relative to the owner's top-left corner; otherwise
// it is placed relative to the screen origin. The map entry replaces any earlier one for d.
Fltk::Window* Fltk::make_window(Dialog& d, Dialog* owner) {
  int x = 0, y = 0;
  if (owner && windows_.count(owner)) {
    x = windows_[owner]->x();
    y = windows_[owner]->y();
  }
  auto* w = new Window(d, units_, x, y);
  windows_[&d] = w;
  return w;
}

void Fltk::show(Dialog& d) {
  Window* w = make_window(d, nullptr);
  d.opened();
  w->show();
}

int Fltk::run_modal(Dialog& d, Dialog* owner) {
  Window* w = make_window(d, owner);
  w->set_modal();
  d.opened();
  w->show();
  while (d.open()) Fl::wait();
  return d.result();
}

void Fltk::destroy(Dialog& d) {
  auto it = windows_.find(&d);
  if (it == windows_.end()) return;
  Window* w = it->second;
  windows_.erase(it);
  // Every timer started for this dialog is removed and freed; timers of other dialogs keep
  // running.
  for (auto t = timers_.begin(); t != timers_.end();) {
    if (t->second->dialog == &d) {
      Fl::remove_timeout(Timer::fire, t->second);
      delete t->second;
      t = timers_.erase(t);
    } else {
      ++t;
    }
  }
  // Detached before hiding, so no later Dialog update reaches the window being deleted.
  d.attach(nullptr);
  w->hide();
  Fl::delete_widget(w);  // later: we may be inside one of its callbacks
}

void Fltk::message_box(Dialog*, const std::string& text, const std::string& caption) {
  fl_message_title(caption.c_str());
  // fl_choice with only the first button gives a plain OK box. The text goes through "%s", so a
  // percent sign in it is shown as it is.
  fl_choice("%s", "OK", nullptr, nullptr, text.c_str());
}

bool Fltk::ask(Dialog*, const std::string& question, const std::string& caption) {
  fl_message_title(caption.c_str());
  return fl_choice("%s", "No", "Yes", nullptr, question.c_str()) == 1;
}

bool Fltk::choose_file(Dialog*, const FileRequest& request, std::string* path) {
  std::string filter = fltk_filter(request.filter);
  // Starts in the current directory; CREATE lets the user name a file that does not exist yet.
  Fl_File_Chooser fc(".", filter.c_str(),
                     request.may_create ? Fl_File_Chooser::CREATE : Fl_File_Chooser::SINGLE,
                     request.title.c_str());
  if (!request.name.empty()) fc.value(request.name.c_str());
  fc.show();
  while (fc.shown()) Fl::wait();
  // A null or empty value after the chooser closes counts as cancelled, and *path is then left
  // unchanged.
  if (!fc.value() || !*fc.value()) return false;
  *path = fc.value();
  return true;
}

int Fltk::start_timer(Dialog& d, int ms) {
  // Seconds from milliseconds: 250 ms fires every 0.25 s. The id is next_timer_, which the return
  // then increments, so an id is not handed out twice.
  auto* t = new Timer{this, next_timer_, &d, ms / 1000.0};
  timers_[t->id] = t;
  Fl::add_timeout(t->seconds, Timer::fire, t);
  return next_timer_++;
}

void Fltk::stop_timer(int timer) {
  auto it = timers_.find(timer);
  if (it == timers_.end()) return;
  Fl::remove_timeout(Timer::fire, it->second);
  delete it->second;
  timers_.erase(it);
}

bool Fltk::wait_events() {
  // One round of event handling; this backend always reports that waiting may go on.
  Fl::wait();
  return true;
}

}  // namespace gui
