#include "viewer/mailcap_editor.h"

#include <cstring>

#include "env/strings.h"
#include "platform/fs.h"
#include "platform/replace_file.h"
#include "viewer/templates.h"

namespace vek::viewer {
namespace {

constexpr std::string_view SAVE_FILTER = "Mailcap file (*.*)|*.*||";
constexpr std::string_view SAVE_NAME = "mailcap";
constexpr std::string_view SAVE_FAILED = "Failed to open file!";
// Saved files get mode 0644: the owner writes, everyone reads.
constexpr int MAILCAP_MODE = 0644;

}  // namespace

MailcapEditor::MailcapEditor(ViewerContext& cx, const MailcapList& list)
    : cx_(cx), list_(list), d_(cx.ui, edit_box()) {
  using gui::Event;
  d_.on(UPDATE, Event::clicked, [this] { update(); });
  d_.on(SELECT, Event::clicked, [this] { select(); });
  d_.on(TYPES, Event::selection_changed, [this] { type_view(); });
  d_.on(TYPES, Event::double_clicked, [this] { command_view(); });
  d_.on(SUBTYPES, Event::selection_changed, [this] { subtype_name_view(); });
  d_.on(SUBTYPES, Event::double_clicked, [this] { subtype_value_view(); });
  d_.on(SAVE, Event::clicked, [this] { save(); });
  // EDITOR_OK ends with 1 and Cancel with 2; neither writes anything, only Save does.
  d_.on(EDITOR_OK, Event::clicked, [this] { d_.end(1); });
  d_.on(CANCEL_BUTTON, Event::clicked, [this] { d_.end(2); });
  // These have no action: greyed rather than silently doing nothing.
  for (int id : {DELETE, CUT, PASTE, LOAD}) d_.enable_control(id, false);
  fill_types();
}

int MailcapEditor::run(gui::Dialog* owner) {
  return cx_.ui.run_modal(d_, owner);
}

void MailcapEditor::fill_types() {
  d_.clear(TYPES);
  type_entry_.clear();
  for (std::size_t i = 0; i < list_.size(); ++i) {
    // Comment entries, whose type starts with '#', stay in list_ and are saved but are never shown
    // or edited.
    if (list_[i].type.starts_with('#')) continue;
    int at = d_.add_line(TYPES, list_[i].type);
    // add_line returns where the line landed, so the tie is inserted at the same position to keep
    // each line tied to its entry.
    type_entry_.insert(type_entry_.begin() + at, static_cast<int>(i));
  }
  d_.insert_line(TYPES, 0, NEW_ENTRY);
  type_entry_.insert(type_entry_.begin(), NONE);
  d_.set_selection(TYPES, 0);
  help("Select Media Type");
  view_ = 0;
}

int MailcapEditor::add_tied(int list, std::vector<int>* ties, const std::string& text, int target) {
  d_.remove_line(list, 0);
  ties->erase(ties->begin());
  int at = d_.add_line(list, text);
  ties->insert(ties->begin() + at, target);
  d_.insert_line(list, 0, NEW_ENTRY);
  ties->insert(ties->begin(), NONE);
  d_.set_selection(list, at + 1);
  return at + 1;
}

void MailcapEditor::remove_tied(int list, std::vector<int>* ties, int line) {
  d_.remove_line(list, line);
  ties->erase(ties->begin() + line);
}

MailcapEntry* MailcapEditor::selected_entry() {
  int sel = d_.selection(TYPES);
  if (sel <= 0 || sel >= static_cast<int>(type_entry_.size())) return nullptr;
  int e = type_entry_[static_cast<std::size_t>(sel)];
  return e >= 0 && e < static_cast<int>(list_.size()) ? &list_[static_cast<std::size_t>(e)]
                                                      : nullptr;
}

std::string MailcapEditor::edit_text() const {
  std::string t = d_.text(EDIT_FIELD);
  while (t.size() > 1 && static_cast<unsigned char>(t.back()) <= 32) t.pop_back();
  return t;
}

void MailcapEditor::help(std::string_view text) {
  d_.set_text(HELP_LINE, text);
}

void MailcapEditor::take_flags(MailcapEntry* e) {
  // Called on each edit that changes an entry, so the boxes' states at that moment become the
  // entry's flags.
  e->needsterminal = d_.checked(NEEDS_TERMINAL);
  e->copiousoutput = d_.checked(COPIOUS_OUTPUT);
}

void MailcapEditor::type_view() {
  int sel = d_.selection(TYPES);
  // Both branches clear the boxes, and update in view 1 relies on that: a checked box there can
  // only be the user's.
  if (sel == 0) {
    d_.set_text(EDIT_FIELD, "");
    d_.set_checked(NEEDS_TERMINAL, false);
    d_.set_checked(COPIOUS_OUTPUT, false);
    d_.clear(SUBTYPES);
    field_index_.clear();
    help("Enter new type name");
    view_ = 1;
    return;
  }
  MailcapEntry* e = selected_entry();
  if (!e) return;
  d_.set_checked(NEEDS_TERMINAL, false);
  d_.set_checked(COPIOUS_OUTPUT, false);
  d_.clear(SUBTYPES);
  field_index_.clear();
  d_.set_text(EDIT_FIELD, e->type);
  help("Edit type name, double click to edit commands");
  view_ = 1;
}

void MailcapEditor::command_view() {
  MailcapEntry* e = selected_entry();
  if (!e) return;
  d_.set_checked(NEEDS_TERMINAL, e->needsterminal);
  d_.set_checked(COPIOUS_OUTPUT, e->copiousoutput);
  d_.set_text(EDIT_FIELD, e->command);
  d_.clear(SUBTYPES);
  field_index_.clear();
  // A test line is listed only when the entry has a test; the extra fields follow, sorted with it
  // by add_line.
  if (e->test) {
    int at = d_.add_line(SUBTYPES, TEST_LINE);
    field_index_.insert(field_index_.begin() + at, TEST);
  }
  for (std::size_t i = 0; i < e->extra.size(); ++i) {
    int at = d_.add_line(SUBTYPES, e->extra[i].name);
    field_index_.insert(field_index_.begin() + at, static_cast<int>(i));
  }
  d_.insert_line(SUBTYPES, 0, NEW_ENTRY);
  field_index_.insert(field_index_.begin(), NONE);
  help("Edit command string or select subtype");
  view_ = 2;
}

void MailcapEditor::subtype_name_view() {
  // Without a selected type there are no subtypes to name.
  if (d_.selection(TYPES) <= 0) return;
  MailcapEntry* e = selected_entry();
  if (!e) {
    cx_.ui.message_box(&d_, d_.line(TYPES, d_.selection(TYPES)), "Could not find it");
    return;
  }
  int sub = d_.selection(SUBTYPES);
  if (sub < 0 || sub >= static_cast<int>(field_index_.size())) return;
  if (sub == 0) {
    d_.set_text(EDIT_FIELD, "");
    help("Enter new subtype name");
    view_ = 3;
    return;
  }
  int f = field_index_[static_cast<std::size_t>(sub)];
  if (f == TEST || (f >= 0 && f < static_cast<int>(e->extra.size()))) {
    d_.set_text(EDIT_FIELD,
                f == TEST ? std::string(TEST_LINE) : e->extra[static_cast<std::size_t>(f)].name);
    help("Edit subtype name, double click to edit subtype command info");
    view_ = 3;
    return;
  }
  // Reached only when the line's tie points at no field.
  cx_.ui.message_box(&d_, d_.line(SUBTYPES, sub), "Didnt find xtra");
}

void MailcapEditor::subtype_value_view() {
  MailcapEntry* e = selected_entry();
  if (!e) return;
  int sub = d_.selection(SUBTYPES);
  if (sub <= 0 || sub >= static_cast<int>(field_index_.size())) return;
  int f = field_index_[static_cast<std::size_t>(sub)];
  if (f == TEST) {
    d_.set_text(EDIT_FIELD, e->test.value_or(""));
  } else if (f >= 0 && f < static_cast<int>(e->extra.size())) {
    d_.set_text(EDIT_FIELD, e->extra[static_cast<std::size_t>(f)].value.value_or(""));
  } else {
    return;
  }
  help(format_text("Enter command line for subtype %s", d_.line(SUBTYPES, sub).c_str()));
  view_ = 4;
}

void MailcapEditor::update() {
  const std::string text = edit_text();
  switch (view_) {
    case 0: d_.set_selection(TYPES, 0); return;
    case 1: {
      // A checked box in the type view is refused with a hint rather than applied, since flags are
      // taken in the command and subtype edits.
      if (d_.checked(NEEDS_TERMINAL) || d_.checked(COPIOUS_OUTPUT)) {
        help("Select type before 'needs terminal' or 'copious output'");
        return;
      }
      int sel = d_.selection(TYPES);
      // Update with the name unchanged opens the command view, as a double click would.
      if (sel > 0 && text == d_.line(TYPES, sel)) {
        command_view();
      } else if (sel > 0) {
        // Renaming keeps the entry's flags: the boxes are clear in this view.
        MailcapEntry* e = selected_entry();
        if (!e || text.empty()) return;
        // The list index is read before remove_tied erases the tie. It is then given to add_tied,
        // so the renamed line moves to its sorted place still tied to the same entry.
        int index = type_entry_[static_cast<std::size_t>(sel)];
        e->type = text;
        remove_tied(TYPES, &type_entry_, sel);
        add_tied(TYPES, &type_entry_, text, index);
        type_view();
      } else if (sel == 0) {
        if (text.empty()) return;
        MailcapEntry e;
        e.type = text;
        take_flags(&e);
        // The new entry goes to the front of list_, so it is saved ahead of the rest. Every index
        // tie of zero or more moves up one (image/gif at 2 becomes 3), and the new line is tied to
        // 0.
        list_.insert(list_.begin(), std::move(e));
        for (int& t : type_entry_)
          if (t >= 0) ++t;
        add_tied(TYPES, &type_entry_, text, 0);
        command_view();
      }
      return;
    }
    case 2: {
      MailcapEntry* e = selected_entry();
      // An empty field leaves the command unchanged.
      if (!e || text.empty()) return;
      e->command = text;
      take_flags(e);
      command_view();
      return;
    }
    case 3: {
      MailcapEntry* e = selected_entry();
      int sub = d_.selection(SUBTYPES);
      if (!e || text.empty() || sub < 0 || sub >= static_cast<int>(field_index_.size())) return;
      if (sub == 0) {
        take_flags(e);
        // Subtype names are stored lowercased, and a new field goes to the front of extra with no
        // value yet; ties of zero or more shift by one to match. subtype_value_view then opens the
        // new line selected by add_tied, so the next Update sets its value.
        e->extra.insert(e->extra.begin(), MailcapField{lower_copy(text), std::nullopt});
        for (int& f : field_index_)
          if (f >= 0) ++f;
        add_tied(SUBTYPES, &field_index_, lower_copy(text), 0);
        subtype_value_view();
        return;
      }
      int f = field_index_[static_cast<std::size_t>(sub)];
      if (text == d_.line(SUBTYPES, sub)) {
        subtype_value_view();
      } else if (f >= 0 && f < static_cast<int>(e->extra.size())) {
        take_flags(e);
        e->extra[static_cast<std::size_t>(f)].name = lower_copy(text);
        remove_tied(SUBTYPES, &field_index_, sub);
        add_tied(SUBTYPES, &field_index_, lower_copy(text), f);
        subtype_value_view();
      } else {
        // A changed name on a line that is not an extra field, such as the test line, only gets a
        // message box.
        cx_.ui.message_box(&d_, d_.line(SUBTYPES, sub), "Could not find");
      }
      return;
    }
    case 4: {
      MailcapEntry* e = selected_entry();
      int sub = d_.selection(SUBTYPES);
      if (!e || sub <= 0 || sub >= static_cast<int>(field_index_.size())) return;
      std::string name = d_.line(SUBTYPES, sub);
      int f = field_index_[static_cast<std::size_t>(sub)];
      // Name and tie were read first because the selection moves back to New Entry here.
      d_.set_selection(SUBTYPES, 0);
      take_flags(e);
      std::optional<std::string> value;
      // An empty field clears the value or the test instead of storing an empty string.
      if (!text.empty()) value = text;
      if (f == TEST)
        e->test = value;
      else if (f >= 0 && f < static_cast<int>(e->extra.size()))
        e->extra[static_cast<std::size_t>(f)].value = value;
      else
        cx_.ui.message_box(&d_, name, "Edit subdata, didnt find");
      return;
    }
    default: return;
  }
}

void MailcapEditor::select() {
  switch (view_) {
    // Select flips between paired views: type name and command, subtype name and value; in view 0
    // it does nothing.
    case 1: command_view(); break;
    case 2: type_view(); break;
    case 3: subtype_value_view(); break;
    case 4: subtype_name_view(); break;
    default: break;
  }
}

void MailcapEditor::save() {
  gui::FileRequest req;
  req.title = "Save";
  req.filter = std::string(SAVE_FILTER);
  req.name = std::string(SAVE_NAME);
  std::string path;
  if (!cx_.ui.choose_file(&d_, req, &path)) return;
  // Written beside the old file and renamed over it only when complete.
  std::string temp;
  platform::FileFailure f;
  // write_mailcap gets every entry of list_, comments included, in list order.
  if (platform::write_beside(path, write_mailcap(list_), MAILCAP_MODE, &temp, &f) != 0 ||
      platform::rename_over(temp, path, &f) != 0) {
    if (!temp.empty()) (void)platform::remove_file(temp);
    // The dialog stays open and list_ is kept, so the user can save again elsewhere.
    cx_.ui.message_box(&d_, path + ": " + std::strerror(f.error), std::string(SAVE_FAILED));
  }
}

}  // namespace vek::viewer
