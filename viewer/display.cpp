/*
 * Runs the main window: it lists the message's parts, fills the command, extension, filter and
 * mode fields for the selected part, and plays or saves parts. Playing writes the decoded part to
 * a private part file, optionally after running an out-filter, then expands the mailcap command
 * and starts it through cx.processes by the chain execute, run_program, wait_for. Viewers that are
 * not waited for are kept in running_ and reaped on a timer, which removes each part file once its
 * process ends. The system menu also opens the mailcap editor and the about box.
 */
#include "viewer/display.h"

#include <cstring>

#include "env/strings.h"
#include "mime/header_words.h"
#include "mime/textview.h"
#include "platform/fs.h"
#include "platform/private_file.h"
#include "platform/replace_file.h"
#include "viewer/mailcap_editor.h"
#include "viewer/templates.h"
#include "viewer/trace.h"

namespace vek::viewer {
namespace {

constexpr int WAIT_MS = 500;
constexpr std::string_view SELECT_PART = "Select part to play/view";
constexpr std::string_view EXECUTE_CAPTION = "ExecuteMailcapEntry";
constexpr std::string_view CANNOT_START = "Cannot start the command (%s) \n%s";
constexpr std::string_view NOT_FOUND = "The command was not found (exit status 127) \n%s";
constexpr std::string_view SAVE_CAPTION = "File As";
constexpr std::string_view REPLACE_QUESTION = "%s exists. Replace it?";
constexpr std::string_view SAVE_FAILED = "%s: %s. The part was not saved.";
constexpr int NOT_FOUND_STATUS = 127;

bool is_blank_char(char c) {
  return c == ' ' || c == '\t';
}

// A header's text decoded for a list line: one line, no control characters.
std::string shown_header(const PartNode& top, std::string_view name) {
  // Returns an empty string when the header is missing, which the caller uses to skip the line.
  // For example, a Subject of "a\tb" comes out as "Subject: a b".
  const std::string* v = header_value(top, name);
  if (!v) return {};
  std::string text = decode_header_words(*v, "UTF-8");
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return std::string(name) + ": " + trim_blanks(text);
}

}  // namespace

DisplayDialog::DisplayDialog(ViewerContext& cx, ShownMessage& msg)
    : cx_(cx), msg_(msg), d_(cx.ui, display_box()) {
  using gui::Event;
  d_.on(DONE, Event::clicked, [this] { done(); });
  d_.on(FILE_AS, Event::clicked, [this] { save_part(); });
  d_.on(DO_ONE, Event::clicked, [this] { play_part(); });
  d_.on(DO_ALL, Event::clicked, [this] { play_document(); });
  d_.on(PARTS, Event::selection_changed, [this] { show_part(); });
  d_.on(PARTS, Event::double_clicked, [this] { play_part(); });
  for (int b : {MIXED, PARALLEL, ALTERNATE}) d_.on(b, Event::clicked, [this, b] { describe(b); });
  d_.on_system_command([this](int c) { return system_command(c); });
  // Closing the window ends the program as "Done" does.
  d_.on_close([this] { done(); });
  d_.on_timer([this] { reap(); });
  initialise();
}

void DisplayDialog::initialise() {
  d_.insert_menu_item(0, gui::RESTORE_COMMAND, "&Restore");
  d_.insert_menu_item(1, gui::SEPARATOR, "");
  d_.insert_menu_item(2, ABOUT_COMMAND, "&About");
  d_.insert_menu_item(3, EDIT_MAILCAP_COMMAND, "&Edit Mailcap");
  d_.insert_menu_item(4, gui::SEPARATOR, "");
  d_.insert_menu_item(7, MINIMISE_COMMAND, "Mi&nimise");

  // Either the pending header text or the message name opens the info list; From and Subject are
  // added only when there are no pending headers.
  if (!msg_.pending_headers.empty())
    info_add(msg_.pending_headers);
  else if (!msg_.parts.empty())
    info_add(msg_.name);
  if (msg_.pending_headers.empty() && !msg_.show.parts.empty()) {
    for (std::string_view name : {"From", "Subject"}) {
      std::string line = shown_header(msg_.show.parts.front(), name);
      if (!line.empty()) info_add(line);
    }
  }
  info_add(std::string(SELECT_PART));
  for (const auto& p : msg_.parts) d_.add_line(PARTS, part_label(msg_, p));
  // Only a selection: the fields stay empty until the user picks a part.
  d_.set_selection(PARTS, msg_.parts.empty() ? -1 : 0);
}

void DisplayDialog::show() {
  cx_.ui.show(d_);
}

const ShownPart* DisplayDialog::selected() const {
  int sel = d_.selection(PARTS);
  // Null when nothing is selected (-1) or when the selection lies past the part list.
  if (sel < 0 || sel >= static_cast<int>(msg_.parts.size())) return nullptr;
  return &msg_.parts[static_cast<std::size_t>(sel)];
}

void DisplayDialog::info_clear() {
  d_.clear(INFO);
}

void DisplayDialog::info_add(const std::string& line) {
  // The added line becomes the selected one, so the newest line is always the marked one.
  d_.set_selection(INFO, d_.add_line(INFO, line));
}

void DisplayDialog::show_part() {
  info_clear();
  d_.set_text(COMMAND, "");
  d_.set_text(FILE_EXT, "");
  d_.set_text(OUT_FILTER, "");
  const ShownPart* p = selected();
  if (!p) return;
  // FILE_EXT first shows the entry's type and is replaced by its file-extension field only when
  // the entry has one.
  d_.set_text(FILE_EXT, p->entry.type);
  d_.set_text(COMMAND, p->entry.command);
  // Any mode other than 'A' or 'P' counts as mixed, so exactly one of the three boxes is checked.
  d_.set_checked(MIXED, p->mode != 'A' && p->mode != 'P');
  d_.set_checked(PARALLEL, p->mode == 'P');
  d_.set_checked(ALTERNATE, p->mode == 'A');
  if (auto ext = mailcap_field(p->entry, "file-extension")) d_.set_text(FILE_EXT, *ext);
  if (auto filter = mailcap_field(p->entry, "out-filter")) d_.set_text(OUT_FILTER, *filter);
}

void DisplayDialog::describe(int button) {
  info_clear();
  if (button == MIXED) {
    info_add("Multipart document of various types.");
  } else if (button == PARALLEL) {
    info_add("Multipart document of various types which are to be shown at the same time.");
  } else {
    info_add("Multipart document of various types where each part conveys the same");
    info_add("information but in a different way (resolution). One of the parts is");
    info_add("supposed to be shown only.");
  }
}

bool DisplayDialog::system_command(int command) {
  switch (command) {
    case ABOUT_COMMAND: show_about(cx_.ui, &d_); return true;
    case MINIMISE_COMMAND: d_.minimise(true); return true;
    case EDIT_MAILCAP_COMMAND: {
      // The editor keeps its own copy of the list, so cx_.mailcap is not changed whatever it
      // returns; its edits leave only through its Save.
      MailcapEditor editor(cx_, cx_.mailcap);
      (void)editor.run(&d_);
      return true;
    }
    default: return false;
  }
}

void DisplayDialog::done() {
  // Viewers still running keep running; their files go with the directory.
  running_.clear();
  if (reap_timer_) cx_.ui.stop_timer(reap_timer_);
  reap_timer_ = 0;
  close_part_files(&cx_.files);
  d_.end(1);
}

void DisplayDialog::write_part_file(const std::string& path, const std::string& data) {
  std::string err;
  // fatal is expected not to return, so callers do not check for a partly written file.
  if (platform::write_private_file(path, data, &err) != 0) cx_.fatal("Can't create temporary file");
}

int DisplayDialog::execute(const ShownPart& part) {
  std::string err;
  // Failing to open the run's part directory is fatal, as is failing to write a part file below.
  if (open_part_files(&cx_.files, &err) != 0) cx_.fatal("Can't create temporary file");
  const PartNode& node = msg_.show.parts[static_cast<std::size_t>(part.node)];
  std::vector<std::string> notes;
  CommandValues values;
  values.content_type = part_type(msg_, part);
  values.params = &node.params;
  values.part_file =
      next_part_file(&cx_.files, mailcap_field(part.entry, "file-extension").value_or(""));

  auto filter = mailcap_field(part.entry, "out-filter");
  // An out-filter field that is present but empty counts as no filter.
  bool filtered = filter && !filter->empty();
  // With a filter, the part's bytes go to a separate filter input file, the filter runs to
  // completion, and that input is then removed. The part file itself is written here only when
  // there is no filter.
  if (filtered) {
    values.filter_input =
        next_part_file(&cx_.files, mailcap_field(part.entry, "of-ext").value_or(""));
    std::string cmd = expand_mailcap_command(*filter, values, true, nullptr, &notes);
    write_part_file(values.filter_input, part_bytes(msg_, part));
    (void)run_program(cmd, true);
    (void)platform::remove_file(values.filter_input);
  }

  int file_codes = 0;
  std::string cmd = expand_mailcap_command(part.entry.command, values, false, &file_codes, &notes);
  for (const auto& n : notes) cx_.notice(n);
  // When the expansion reports no file codes, the command is not run and the unused part file name
  // is removed.
  if (file_codes == 0) {
    (void)platform::remove_file(values.part_file);
    show_trace(cx_.ui, &d_, "Opps...", EXECUTE_CAPTION);
    return 0;
  }
  if (!filtered) {
    std::string data = part_bytes(msg_, part);
    write_part_file(values.part_file, data);
    // An empty text part is not handed to a viewer; non-text parts run even when empty.
    if (data.empty() && part.entry.type.starts_with("text")) {
      (void)platform::remove_file(values.part_file);
      show_trace(cx_.ui, &d_, "Empty file", EXECUTE_CAPTION);
      return 0;
    }
  }
  // Only parts of a parallel document run without waiting.
  bool wait = part.mode != 'P';
  int r = run_program(cmd, wait);
  // A waited-for run has ended and a failed start (-1) never used the file, so in both cases the
  // file goes now. A positive pid is tracked instead and its file is removed by reap. One timer
  // serves all tracked viewers and is started only when none is running yet.
  if (wait || r <= 0) {
    (void)platform::remove_file(values.part_file);
    return r;
  }
  running_.push_back({r, values.part_file});
  if (!reap_timer_) reap_timer_ = cx_.ui.start_timer(d_, WAIT_MS);
  return r;
}

int DisplayDialog::run_program(std::string cmd, bool wait) {
  while (!cmd.empty() && is_blank_char(cmd.back())) cmd.pop_back();
  std::size_t lead = 0;
  while (lead < cmd.size() && is_blank_char(cmd[lead])) ++lead;
  cmd.erase(0, lead);
  info_add("Executing....");
  info_add(cmd);
  if (!wait) info_add("Without waiting");
  std::string err;
  int pid = cx_.processes.start(cmd, &err);
  if (pid < 0) {
    // CANNOT_START takes the error text first and the command second.
    show_trace(cx_.ui, &d_, format_text(CANNOT_START.data(), err.c_str(), cmd.c_str()), "system");
    return -1;
  }
  if (!wait) return pid;
  int status = wait_for(pid);
  // The interpreter says 127 when it could not find the program: the user
  // would otherwise see nothing at all.
  if (status == NOT_FOUND_STATUS)
    show_trace(cx_.ui, &d_, format_text(NOT_FOUND.data(), cmd.c_str()), "system");
  // After a waited run any exit status, 127 included, gives 0; -1 only means the start failed.
  return 0;
}

int DisplayDialog::wait_for(int pid) {
  // The timer only wakes wait_events every half second so that ended() is polled. The dialog is
  // disabled only when the timer started, so a failed timer leaves it usable. If wait_events
  // returns false, the loop stops with whatever status ended() left, 0 unless it was set.
  int timer = cx_.ui.start_timer(d_, WAIT_MS);
  if (timer) d_.enable(false);
  int status = 0;
  while (!cx_.processes.ended(pid, &status))
    if (!cx_.ui.wait_events()) break;
  if (timer) {
    d_.enable(true);
    cx_.ui.stop_timer(timer);
  }
  return status;
}

void DisplayDialog::reap() {
  // Erasing through the returned iterator lets ended entries be dropped while walking the list.
  for (auto it = running_.begin(); it != running_.end();) {
    int status = 0;
    if (cx_.processes.ended(it->pid, &status)) {
      (void)platform::remove_file(it->part_file);
      it = running_.erase(it);
    } else {
      ++it;
    }
  }
  // The timer stops once nothing is tracked; execute starts a new one for the next viewer that is
  // not waited for.
  if (running_.empty() && reap_timer_) {
    cx_.ui.stop_timer(reap_timer_);
    reap_timer_ = 0;
  }
}

void DisplayDialog::wait_for_parallel_parts() {
  int timer = cx_.ui.start_timer(d_, WAIT_MS);
  if (timer) d_.enable(false);
  for (;;) {
    // Reaping before each wait means a list already emptied ends the loop without blocking.
    reap();
    if (running_.empty() || !cx_.ui.wait_events()) break;
  }
  if (timer) {
    d_.enable(true);
    cx_.ui.stop_timer(timer);
  }
}

void DisplayDialog::play_part() {
  const ShownPart* p = selected();
  if (!p) return;
  // A command the user typed into the field is what runs, for this part
  // from now on (the mailcap itself is changed only by its editor).
  std::string typed = trim_blanks(d_.text(COMMAND));
  // The override is written into msg_.parts at the selected index, the same element p points to,
  // so execute below already runs the typed command.
  if (!typed.empty() && typed != p->entry.command)
    msg_.parts[static_cast<std::size_t>(d_.selection(PARTS))].entry.command = typed;
  info_clear();
  info_add(format_text("Play part %d of document %d", p->part, p->document));
  (void)execute(*p);
}

void DisplayDialog::play_document() {
  const ShownPart* sel = selected();
  if (!sel) return;
  // The document number and mode are taken once from the selected part and decide which parts play
  // and how.
  const int document = sel->document;
  const char mode = sel->mode;
  info_clear();
  info_add("Play multiple parts");
  if (mode == 'A')
    info_add(format_text("of document %d as alternatives", document));
  else if (mode == 'P')
    info_add(format_text("of document %d in parallel", document));
  else
    info_add(format_text("of document %d", document));
  for (const auto& p : msg_.parts) {
    if (p.document != document) {
      info_add(format_text("Skip part %d of document %d", p.part, p.document));
      continue;
    }
    (void)execute(p);
  }
  if (mode == 'P') {
    info_add("Wait for all the parts to finish");
    wait_for_parallel_parts();
    info_add("Done.");
  }
}

void DisplayDialog::save_part() {
  const ShownPart* p = selected();
  if (!p) return;
  info_clear();
  info_add("Save to file");
  gui::FileRequest req;
  req.title = std::string(SAVE_CAPTION);
  // With a file-extension the dialog offers that extension first, e.g. "gif" gives "Save file
  // (*.gif)|*.gif|All files (*.*)|*.*||".
  auto ext = mailcap_field(p->entry, "file-extension");
  if (ext && !ext->empty())
    req.filter =
        format_text("Save file (*.%s)|*.%s|All files (*.*)|*.*||", ext->c_str(), ext->c_str());
  else
    req.filter = "Mailcap file (*.*)|*.*||";
  req.name = safe_save_name(
      part_file_name(msg_.show.parts[static_cast<std::size_t>(p->node)], "UTF-8"), "");
  std::string path;
  if (!cx_.ui.choose_file(&d_, req, &path)) return;
  // An existing file is replaced only when the user agrees; declining returns without writing
  // anything.
  if (platform::file_exists(path) &&
      !cx_.ui.ask(&d_, format_text(REPLACE_QUESTION.data(), path.c_str()),
                  std::string(SAVE_CAPTION)))
    return;
  // A new file beside it, synced, then renamed: the old one (if any) stays
  // whole until the new one is complete.
  std::string temp;
  platform::FileFailure f;
  // The part decoded, as its viewer gets it, never its MIME headers.
  std::string data;
  decode_part(msg_.show, msg_.show.parts[static_cast<std::size_t>(p->node)], &data);
  // The saved part gets mode 0600, owner only. On either failure a temporary file that was created
  // is removed and the errno text from f is shown, and the info list gets no "Saved as" line.
  if (platform::write_beside(path, data, 0600, &temp, &f) != 0 ||
      platform::rename_over(temp, path, &f) != 0) {
    if (!temp.empty()) (void)platform::remove_file(temp);
    cx_.ui.message_box(&d_, format_text(SAVE_FAILED.data(), path.c_str(), std::strerror(f.error)),
                       std::string(SAVE_CAPTION));
    return;
  }
  info_add("Saved as " + path);
}

}  // namespace vek::viewer
