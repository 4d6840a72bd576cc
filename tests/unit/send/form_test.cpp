/*
 * Tests mail forms. form_fields splits a template line into prompts and widths, and filled_field
 * pads or cuts an answer to its width. count_form_fields and format_form wrap a message in a form
 * header and delimiters. find_form locates a received form in an open folder, and fill_form walks
 * its lines through a dialogue of callbacks, writing the filled copy.
 */
#include "send/form.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <string>

#include "folder/store.h"
#include "tests/support/temp_dir.h"

namespace vek {
namespace {

// A field's width runs from after its colon to the next prompt or to column 78. "Name:" followed
// by ten blanks gives 10, and a lone "Comment:" gives 78 minus 8, which is 70. A tab counts as
// reaching column 8.
TEST(FormFields, PromptsAndWidths) {
  struct Case {
    const char* line;
    std::vector<std::pair<std::string, int>> fields;
    const char* rest;
  } cases[] = {
      {"Name:          Age:   ", {{"Name", 10}, {"Age", 3}}, ""},
      {"Comment:", {{"Comment", 78 - 8}}, ""},
      {"Tab:\tX", {{"Tab", 4}}, "X"},  // the tab reaches column 8
      {"A:  (first) B: ", {{"A", 2}, {"(first) B", 1}}, ""},
      {"Time:12 pm", {{"Time", 78 - 5}}, "12 pm"},  // no blank: the rest of the line
      {"no fields here", {}, "no fields here"},
  };
  for (const Case& c : cases) {
    std::string rest;
    std::vector<FormField> got = form_fields(c.line, &rest);
    ASSERT_EQ(got.size(), c.fields.size()) << c.line;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].prompt, c.fields[i].first) << c.line;
      EXPECT_EQ(got[i].width, c.fields[i].second) << c.line;
    }
    EXPECT_EQ(rest, c.rest) << c.line;
  }
  // A line that is only a colon, possibly followed by blanks, marks a field that takes several
  // lines.
  EXPECT_TRUE(is_multiline_field(":"));
  EXPECT_TRUE(is_multiline_field(":  "));
  EXPECT_FALSE(is_multiline_field(":a:"));
  EXPECT_FALSE(is_multiline_field("a:"));
}

TEST(FormFields, AnswersArePaddedOrCut) {
  FormField f{"Name", 10};
  EXPECT_EQ(filled_field(f, "Smith"), "Name: Smith     ");
  EXPECT_EQ(filled_field(f, "abcdefghijkl"), "Name: abcdefghi ");  // 12 chars: 9 kept, padded
  // A ten-character answer exactly fills the width and is written whole, with no trailing blank.
  EXPECT_EQ(filled_field(f, "abcdefghij"), "Name: abcdefghij");
  EXPECT_EQ(filled_field(FormField{"Age", 3}, "42"), "Age: 42 ");
}

TEST(FormFile, CountAndFormat) {
  test::TempDir dir;
  std::string msg = (dir / "tmpmail").string(), scratch = (dir / "frm1").string();
  std::string err;
  // Two of the three lines hold a colon, so the count is 2. format_form adds the WIDTH, TYPE and
  // OUTPUT header, puts a *** line around the body, ends the last line, sets mode 0600 and leaves
  // no scratch file.
  test::write_file(msg, "Name:    \nAge:  \nno colon");
  EXPECT_EQ(count_form_fields(msg, &err), 2);
  EXPECT_EQ(format_form(msg, scratch, &err), 2) << err;
  EXPECT_EQ(test::read_file(msg),
            "WIDTH=78\nTYPE=SIMPLE\nOUTPUT=TEXT\n***\nName:    \nAge:  \nno colon\n***\n");
  struct stat st {};
  ASSERT_EQ(::stat(msg.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(scratch));

  // No field: nothing changes and no scratch file is left.
  test::write_file(msg, "plain text\n");
  EXPECT_EQ(format_form(msg, scratch, &err), 0);
  EXPECT_EQ(test::read_file(msg), "plain text\n");
  EXPECT_FALSE(std::filesystem::exists(scratch));

  // A missing file gives -1. The counter reports the errno name, while format_form reports its own
  // message.
  EXPECT_EQ(count_form_fields((dir / "missing").string(), &err), -1);
  EXPECT_NE(err.find("Error ENOENT trying to open"), std::string::npos) << err;
  EXPECT_EQ(format_form((dir / "missing").string(), scratch, &err), -1);
  EXPECT_EQ(err, "Can't read the message to validate the form!");
}

// A folder file open in its store whose one index entry spans all of `text`.
struct FormFolder {
  // The index entry's line count is the number of newlines, so the one header covers the whole
  // file.
  test::TempDir dir{"vekform"};
  FolderState f;
  MessageHeader h;
  explicit FormFolder(const std::string& text) {
    test::write_file(dir / "folder", text);
    f.folder_path = (dir / "folder").string();
    f.store = make_store(f.folder_path);
    int error = 0;
    EXPECT_EQ(f.store->open(f, false, &error), OpenStatus::OPENED);
    h.lines = static_cast<std::int32_t>(std::count(text.begin(), text.end(), '\n'));
  }
};

// A form is found only in a body after the blank line. Headers with no blank line, or a second
// From line before any body, give no_form. A body without a *** line, or one cut off by the next
// message's From line, counts as badly built.
TEST(FormFill, FindsTheForm) {
  const std::string head = "From a@b Sat Jan  1 00:00:00 1994\nSubject: x\n\n";
  struct Case {
    std::string text;
    FormStart want;
  } cases[] = {
      {head + "WIDTH=78\n***\nA:\n***\n", FormStart::found},
      {"From a@b Sat Jan  1 00:00:00 1994\nSubject: x\n", FormStart::no_form},
      {"From a@b Sat Jan  1 00:00:00 1994\nSubject: x\nFrom c@d Sat Jan  1 00:00:00 1994\n\n",
       FormStart::no_form},
      {head + "just text\n", FormStart::badly_built},
      {head + "text\nFrom c@d Sat Jan  1 00:00:00 1994\n\n***\n", FormStart::badly_built},
  };
  for (const Case& c : cases) {
    FormFolder folder(c.text);
    std::vector<std::string> lines;
    EXPECT_EQ(find_form(folder.f, folder.h, &lines), c.want) << c.text;
    if (c.want == FormStart::found) {
      // Only the lines after the first *** are returned, through the closing ***. The WIDTH line
      // before it is not among them.
      EXPECT_EQ(lines, (std::vector<std::string>{"A:", "***"}));
    }
  }
}

// The plain first line is shown and copied. The two-field line takes two answers. The lone colon
// reads lines up to the "." and calls many_lines once. "Comment:" takes the third answer, and ***
// ends the form, so neither "ignored" nor "after the form" is used.
TEST(FormFill, WritesTheFilledCopy) {
  const std::vector<std::string> in = {
      "Order form", "Name:          Age:   ", ":", "Comment:", "***", "after the form"};
  std::FILE* out = std::tmpfile();
  std::deque<std::string> answers = {"Smith", "42", "looks good"};
  std::deque<std::string> lines = {"first", "second", ".", "ignored"};
  std::vector<std::string> shown;
  int many = 0;
  FormDialogue d;
  d.show = [&](std::string_view l) { shown.emplace_back(l); };
  d.ask = [&](const FormField&, std::string* a) {
    if (answers.empty()) return false;
    *a = answers.front();
    answers.pop_front();
    return true;
  };
  d.many_lines = [&] { ++many; };
  d.read_line = [&](std::string* l) {
    if (lines.empty()) return false;
    *l = lines.front();
    lines.pop_front();
    return true;
  };
  std::string err;
  ASSERT_EQ(fill_form(in, out, d, &err), 0);
  std::rewind(out);
  std::string got(4096, '\0');
  got.resize(std::fread(got.data(), 1, got.size(), out));
  // "looks good" is 10 characters in a field 70 wide, so 60 blanks follow it.
  EXPECT_EQ(got, "Order form\nName: Smith     Age: 42 \nfirst\nsecond\nComment: looks good" +
                     std::string(70 - 10, ' ') + "\n");
  EXPECT_EQ(shown, std::vector<std::string>{"Order form"});
  EXPECT_EQ(many, 1);
  std::fclose(out);
}

}  // namespace
}  // namespace vek
