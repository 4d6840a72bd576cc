// The mailcap editor driven headless: its views, Update in each, and Save
// read back.
#include <gtest/gtest.h>

#include "mime/mailcap.h"
#include "platform/gui/headless.h"
#include "tests/support/temp_dir.h"
#include "viewer/mailcap_editor.h"
#include "viewer/templates.h"

namespace vek::viewer {
namespace {

// Parsed into four entries in this order, the comment line included, so working() holds the
// comment at 0, the two text/plain entries at 1 and 3, and image/gif at 2. The type list shows
// only the last three.
constexpr std::string_view MAILCAP =
    "# my viewers\n"
    "text/plain; more %s; needsterminal\n"
    "image/gif; gifview %s; test=test -n \"$DISPLAY\"; x-opt=1; file-extension=gif\n"
    "text/plain; second %s; copiousoutput\n";

// Each test builds its own context, whose mailcap is filled by parsing MAILCAP entry by entry
// until the parser reports no more.
struct Rig {
  gui::Headless ui;
  gui::FakeProcesses procs;
  ViewerContext cx{ui, procs};
  Rig() {
    std::size_t pos = 0;
    MailcapEntry e;
    while (parse_mailcap_entry(MAILCAP, &pos, &e, nullptr)) cx.mailcap.push_back(e);
  }
};

TEST(Editor, OpensOnTheTypesWithNewEntryFirst) {
  Rig r;
  MailcapEditor ed(r.cx, r.cx.mailcap);
  gui::Dialog& d = ed.dialog();
  EXPECT_EQ(d.lines(TYPES),
            (std::vector<std::string>{"New Entry", "image/gif", "text/plain", "text/plain"}));
  EXPECT_EQ(d.selection(TYPES), 0);
  EXPECT_EQ(d.text(HELP_LINE), "Select Media Type");
  EXPECT_EQ(ed.view(), 0);
  EXPECT_FALSE(d.control_enabled(DELETE));
}

TEST(Editor, ViewsOfAnEntryAndItsFields) {
  Rig r;
  MailcapEditor ed(r.cx, r.cx.mailcap);
  gui::Dialog& d = ed.dialog();
  r.ui.show(d);
  d.choose(TYPES, 1);
  EXPECT_EQ(d.text(EDIT_FIELD), "image/gif");
  EXPECT_EQ(d.text(HELP_LINE), "Edit type name, double click to edit commands");
  // A double click switches to the command view; the subtype list then holds the test line and
  // each extra field, sorted, under New Entry.
  d.double_click(TYPES, 1);
  EXPECT_EQ(d.text(EDIT_FIELD), "gifview %s");
  EXPECT_EQ(d.lines(SUBTYPES),
            (std::vector<std::string>{"New Entry", "file-extension", "test", "x-opt"}));
  d.choose(SUBTYPES, 3);
  EXPECT_EQ(d.text(EDIT_FIELD), "x-opt");
  EXPECT_EQ(ed.view(), 3);
  d.double_click(SUBTYPES, 2);
  EXPECT_EQ(d.text(EDIT_FIELD), "test -n \"$DISPLAY\"");
  EXPECT_EQ(d.text(HELP_LINE), "Enter command line for subtype test");
  // In the value view Select goes back to the name view of the same subtype line, which is still
  // selected.
  d.press(SELECT);
  EXPECT_EQ(ed.view(), 3);
  EXPECT_EQ(d.text(EDIT_FIELD), "test");
}

TEST(Editor, EditsTheEntryTheLineBelongsTo) {
  Rig r;
  MailcapEditor ed(r.cx, r.cx.mailcap);
  gui::Dialog& d = ed.dialog();
  r.ui.show(d);
  // The second text/plain line is the second entry of that type.
  d.double_click(TYPES, 3);
  EXPECT_EQ(d.text(EDIT_FIELD), "second %s");
  EXPECT_TRUE(d.checked(COPIOUS_OUTPUT));
  std::string longer(300, 'x');
  // The 300 x's check that no length limit cuts the command; only the trailing blanks and tab are
  // dropped.
  d.type(EDIT_FIELD, "new " + longer + " %s  \t");
  d.press(UPDATE);
  // changed stays valid for the rename below, because renaming edits the entry in place and
  // inserts nothing into the list.
  const MailcapEntry& changed = ed.working()[3];
  EXPECT_EQ(changed.command, "new " + longer + " %s") << "whole, trailing blanks off";
  EXPECT_EQ(ed.working()[1].command, "more %s");
  EXPECT_EQ(r.cx.mailcap[1].command, "more %s") << "the loaded list is never touched";

  // Renaming a type keeps its flags.
  d.choose(TYPES, 3);
  d.type(EDIT_FIELD, "text/x-renamed");
  d.press(UPDATE);
  EXPECT_EQ(changed.type, "text/x-renamed");
  EXPECT_TRUE(changed.copiousoutput);
  EXPECT_EQ(d.line(TYPES, d.selection(TYPES)), "text/x-renamed");
}

TEST(Editor, UpdateInTheTypeViewWithABoxCheckedOnlyHelps) {
  Rig r;
  MailcapEditor ed(r.cx, r.cx.mailcap);
  gui::Dialog& d = ed.dialog();
  r.ui.show(d);
  d.choose(TYPES, 1);
  // The type view always clears both boxes, so a checked box here can only come from the user.
  d.click(NEEDS_TERMINAL);
  d.type(EDIT_FIELD, "image/other");
  d.press(UPDATE);
  EXPECT_EQ(d.text(HELP_LINE), "Select type before 'needs terminal' or 'copious output'");
  EXPECT_EQ(ed.working()[2].type, "image/gif");
}

TEST(Editor, NewEntryWithAFieldSavedAheadOfTheRest) {
  test::TempDir tmp("viewer-editor");
  Rig r;
  MailcapEditor ed(r.cx, r.cx.mailcap);
  gui::Dialog& d = ed.dialog();
  r.ui.show(d);
  d.choose(TYPES, 0);
  EXPECT_EQ(d.text(HELP_LINE), "Enter new type name");
  d.type(EDIT_FIELD, "application/x-new");
  d.press(UPDATE);
  // Adding a type goes straight to its command view, with an empty command field and the new line
  // selected.
  EXPECT_EQ(ed.view(), 2);
  EXPECT_EQ(d.text(EDIT_FIELD), "");
  EXPECT_EQ(d.line(TYPES, d.selection(TYPES)), "application/x-new");
  d.type(EDIT_FIELD, "newview %s");
  d.click(COPIOUS_OUTPUT);
  d.press(UPDATE);
  d.choose(SUBTYPES, 0);
  d.type(EDIT_FIELD, "file-extension");
  d.press(UPDATE);
  // A new subtype goes straight to its value view, so the next Update sets file-extension's value;
  // that Update then reselects New Entry.
  EXPECT_EQ(ed.view(), 4);
  d.type(EDIT_FIELD, "nw");
  d.press(UPDATE);
  EXPECT_EQ(d.selection(SUBTYPES), 0);

  const std::string path = (tmp / "mailcap").string();
  test::write_file(path, "old\n");
  r.ui.file_answers = {path};
  d.press(SAVE);
  ASSERT_EQ(r.ui.file_requests.size(), 1u);
  EXPECT_EQ(r.ui.file_requests[0].name, "mailcap");
  EXPECT_EQ(r.ui.file_requests[0].filter, "Mailcap file (*.*)|*.*||");
  MailcapList back;
  std::string err;
  // Five entries: the new one first, then the comment entry and the three loaded ones.
  ASSERT_EQ(read_mailcap_file(path, &back, nullptr, &err), 5) << err;
  EXPECT_EQ(back[0].type, "application/x-new");
  EXPECT_EQ(back[0].command, "newview %s");
  EXPECT_TRUE(back[0].copiousoutput);
  EXPECT_EQ(mailcap_field(back[0], "file-extension"), "nw");
  EXPECT_EQ(back[1].type, "#");

  // A save that cannot be written: the box, and the editor stays.
  r.ui.file_answers = {(tmp / "no" / "mailcap").string()};
  d.press(SAVE);
  ASSERT_EQ(r.ui.boxes.size(), 1u);
  EXPECT_EQ(r.ui.boxes[0].caption, "Failed to open file!");
  EXPECT_TRUE(d.open());
  d.press(EDITOR_OK);
  EXPECT_FALSE(d.open());
  EXPECT_EQ(d.result(), 1);
}

}  // namespace
}  // namespace vek::viewer
