// The mailcap editor ("Mailcap Config"): a copy of the loaded mailcap list,
// edited type by type, saved to a file of the user's choice.  The running
// program keeps the list it loaded; a saved file counts from the next start.
//
// Views: 0 at first, 1 a type's name, 2 its command and flags, 3 a field's
// name, 4 a field's value.  "Update" stores what the edit field holds into
// what the view shows; "Select" switches between a name and what it names.
// Each line of the type and field lists is tied to its own entry and field,
// so two entries of one type are edited apart.
#pragma once
#include <string>
#include <vector>

#include "mime/mailcap.h"
#include "platform/gui/dialog.h"
#include "viewer/context.h"

namespace vek::viewer {

inline constexpr std::string_view NEW_ENTRY = "New Entry";
inline constexpr std::string_view TEST_LINE = "test";

class MailcapEditor {
 public:
  MailcapEditor(ViewerContext& cx, const MailcapList& list);
  gui::Dialog& dialog() { return d_; }
  const MailcapList& working() const { return list_; }
  int view() const { return view_; }
  // Opens it (modal); returns 1 for "Ok", 2 for "Cancel".
  int run(gui::Dialog* owner);

  void type_view();
  void command_view();
  void subtype_name_view();
  void subtype_value_view();
  void update();
  void select();
  void save();

 private:
  static constexpr int NONE = -1;
  static constexpr int TEST = -2;
  MailcapEntry* selected_entry();
  std::string edit_text() const;
  void help(std::string_view text);
  // Adds a line in order below "New Entry", tied to `target`, and selects it.
  int add_tied(int list, std::vector<int>* ties, const std::string& text, int target);
  void remove_tied(int list, std::vector<int>* ties, int line);
  void fill_types();
  void take_flags(MailcapEntry* e);

  ViewerContext& cx_;
  MailcapList list_;
  gui::Dialog d_;
  int view_ = 0;
  std::vector<int> type_entry_;   // per type line: the entry's index, NONE for "New Entry"
  std::vector<int> field_index_;  // per field line: the field's index, TEST, or NONE
};

}  // namespace vek::viewer
