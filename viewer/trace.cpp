/*
 * Splits a text into lines for the trace window and runs the trace window and About box as modal
 * dialogs. Each of these dialogs is ended only by its single button.
 */
#include "viewer/trace.h"

#include "viewer/templates.h"

namespace vek::viewer {

std::vector<std::string> trace_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(std::move(cur));
      cur.clear();
      continue;
    }
    cur += c;
    // The line is cut at exactly TRACE_WIDTH characters, so 80 characters give lines of 79 and 1.
    // A LF right after a cut adds an empty line.
    if (cur.size() == TRACE_WIDTH) {
      lines.push_back(std::move(cur));
      cur.clear();
    }
  }
  if (!cur.empty()) lines.push_back(std::move(cur));
  return lines;
}

void show_trace(gui::Backend& ui, gui::Dialog* owner, std::string_view text,
                std::string_view caption) {
  // The template is copied so that changing the caption leaves the shared static template
  // untouched.
  gui::DialogTemplate t = trace_box();
  if (!caption.empty()) t.caption = std::string(caption);
  gui::Dialog d(ui, t);
  for (const auto& l : trace_lines(text)) d.add_line(TRACE_LIST, l);
  d.on(CANCEL_BUTTON, gui::Event::clicked, [&d] { d.end(1); });
  (void)ui.run_modal(d, owner);
}

void show_about(gui::Backend& ui, gui::Dialog* owner) {
  gui::Dialog d(ui, about_box());
  d.on(OK_BUTTON, gui::Event::clicked, [&d] { d.end(1); });
  (void)ui.run_modal(d, owner);
}

}  // namespace vek::viewer
