// The backend on FLTK: each shown Dialog becomes a window laid out from its
// template, with one widget per control; the widgets report the user's
// actions to the Dialog and show what the Dialog holds.  The system menu is
// a pop-up on the right mouse button or Alt+Space (the window manager's own
// menu is not ours to extend).
//
// VEK_DIALOG_UNITS="W,H" fixes the font's average character width and
// height in pixels (tests that click at template positions use it);
// otherwise they are measured from the font.
#pragma once
#include <map>
#include <memory>

#include "platform/gui/dialog.h"

namespace gui {

class Fltk : public Backend {
 public:
  Fltk();  // opens the display
  ~Fltk() override;
  // Whether a display can be opened (DISPLAY set and reachable).
  static bool display_available();
  const Units& units() const { return units_; }

  void show(Dialog& d) override;
  int run_modal(Dialog& d, Dialog* owner) override;
  void destroy(Dialog& d) override;
  void message_box(Dialog* owner, const std::string& text, const std::string& caption) override;
  bool ask(Dialog* owner, const std::string& question, const std::string& caption) override;
  bool choose_file(Dialog* owner, const FileRequest& request, std::string* path) override;
  int start_timer(Dialog& d, int ms) override;
  void stop_timer(int timer) override;
  bool wait_events() override;

  class Window;
  struct Timer;

 private:
  Window* make_window(Dialog& d, Dialog* owner);
  Units units_;
  std::map<Dialog*, Window*> windows_;
  std::map<int, Timer*> timers_;
  int next_timer_ = 1;
};

// The filter of a file dialog in FLTK's form: "Text files (*.txt)\tAll (*)".
std::string fltk_filter(std::string_view filter);

}  // namespace gui
