/*
 * Starts the viewer by gathering the mailcap list from the viewer's own files, the terminal
 * helper's files and the package default. It then reads the message named on the command line or
 * picked in a file dialog, and keeps the display dialog running until it closes. cx.main points at
 * the display dialog only while that dialog exists, and the run's part files are closed once the
 * event loop ends.
 */
#include "viewer/app.h"

#include "env/paths.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "viewer/display.h"
#include "viewer/parts.h"
#include "viewer/trace.h"

namespace vek::viewer {
namespace {

constexpr std::string_view BOUNDARY_NOTE = "Cannot find boundary string...";

// The path comes from expanding "$E\mailcap", with the install directory taken from VEK when it is
// set and not empty; otherwise Names keeps its default.
std::string package_mailcap() {
  Names names;
  std::string vek;
  if (platform::get_env("VEK", &vek) && !vek.empty()) names.install_dir = vek;
  return expand_config_path(names, "$E\\mailcap");
}

}  // namespace

void load_viewer_mailcaps(MailcapList* list, std::vector<std::string>* notes) {
  // Without MAILCAPS the viewer's own files come first (its editor saves
  // there); then what the terminal helper reads: ~/.mailcap, /etc/mailcap
  // (or the MAILCAPS files), and the package's own last.
  MailcapList own;
  std::string env;
  if (!platform::get_env("MAILCAPS", &env))
    (void)load_mailcap(&own, viewer_mailcap_defaults(), notes);
  load_terminal_mailcaps(list, platform::host_path(package_mailcap()), notes);
  list->insert(list->begin(), own.begin(), own.end());
}

int run_viewer(ViewerContext& cx, const std::vector<std::string>& args) {
  std::vector<std::string> notes;
  // A list already present is kept as it is, so a caller can supply its own.
  if (cx.mailcap.empty()) load_viewer_mailcaps(&cx.mailcap, &notes);
  for (const auto& n : notes) cx.notice(n);

  std::string name;
  if (args.size() > 1) {
    name = args[1];
  } else {
    gui::FileRequest req;
    req.title = "File to process";
    req.filter = "MIME file (*.*)|*.*||";
    req.may_create = false;
    if (!cx.ui.choose_file(nullptr, req, &name)) return 0;
  }
  ShownMessage msg;
  std::string err;
  if (read_shown_message(name, cx.mailcap, &msg, &err) != 0) {
    cx.notice(err);
    return 1;
  }
  for (const auto& n : msg.show.notes) {
    // Only the missing-boundary note gets a trace dialog; every other note goes to notice alone.
    if (n == BOUNDARY_NOTE)
      show_trace(cx.ui, nullptr, n, "HandleMessage");
    else
      cx.notice(n);
  }
  DisplayDialog display(cx, msg);
  cx.main = &display.dialog();
  display.show();
  while (display.dialog().open() && cx.ui.wait_events()) {
  }
  // Cleared before display goes out of scope, so cx.main never points at a destroyed dialog.
  cx.main = nullptr;
  close_part_files(&cx.files);
  return 0;
}

}  // namespace vek::viewer
