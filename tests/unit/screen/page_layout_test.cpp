// The pager's pure parts: rows of a line, weeding, the status line.
#include "screen/page_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/settings.h"
#include "env/paths.h"

namespace vek {
namespace {

// Joins each laid-out row with a visible <FF> marker when that row ends the page, so a case can
// state a form feed as plain text.
std::vector<std::string> rows_of(std::string_view line, int columns = 80, bool utf8 = false) {
  std::vector<std::string> out;
  for (const auto& r : layout_line(line, columns, utf8))
    out.push_back(r.text + (r.form_feed ? "<FF>" : ""));
  return out;
}

using Rows = std::vector<std::string>;

// Each case gives a raw line, a width and a UTF-8 flag, with the rows expected. For example, 80
// 'a's plus "b" at 80 columns fills one row and puts "b" on a second. A tab at column 12 of 16
// pads to the stop at 16, so "z" wraps. A caret pair that would not fit whole moves to the next
// row.
TEST(PageLine, Layout) {
  const std::string eighty(80, 'a');
  struct Case {
    const char* name;
    std::string line;
    int columns;
    bool utf8;
    Rows want;
  } cases[] = {
      {"plain", "hello\n", 80, false, {"hello"}},
      {"empty line", "\n", 80, false, {""}},
      {"exactly COLUMNS: one row", eighty + "\n", 80, false, {eighty}},
      {"one more wraps", eighty + "b\n", 80, false, {eighty, "b"}},
      {"CR after a full row absorbed", eighty + "\r\n", 80, false, {eighty}},
      {"tab to the next stop", "ab\tc\n", 80, false, {"ab      c"}},
      {"tab filling the row", "abcdefghijkl\tz\n", 16, false, {"abcdefghijkl    ", "z"}},
      {"control chars as caret",
       "a\x01"
       "b\x1b[2Jc\x7f\n",
       80,
       false,
       {"a^Ab^[[2Jc^?"}},
      {"caret pair moves to the next row", "abc\x02\n", 4, false, {"abc", "^B"}},
      {"CR inside ends the row", "ab\rcd\n", 80, false, {"ab", "cd"}},
      {"form feed ends the page", "ab\fcd\n", 80, false, {"ab<FF>", "cd"}},
      {"newline after a form feed absorbed", "ab\f\n", 80, false, {"ab<FF>"}},
      {"From_ line as a space", "From joe Mon Jan 1 00:00:00 2024\n", 80, false, {" "}},
      {"control-A line as a space", "\x01\x01junk\n", 80, false, {" "}},
      {"8-bit CSI visible",
       "a\x9b"
       "31mb\n",
       80,
       false,
       {"a<9B>31mb"}},
      {"latin-1 letter kept on an 8-bit terminal", "caf\xe9\n", 80, false, {"caf\xe9"}},
      {"UTF-8 character is one column",
       std::string(79, 'a') + "\xc3\xa9\n",
       80,
       true,
       {std::string(79, 'a') + "\xc3\xa9"}},
      {"UTF-8 character never split",
       std::string(79, 'a') + "\xe4\xb8\xad\n",
       80,
       true,
       {std::string(79, 'a'), "\xe4\xb8\xad"}},
      {"invalid UTF-8 visible", "a\xc3(\xff\n", 80, true, {"a<C3>(<FF>"}},
      {"encoded C1 visible",
       "a\xc2\x9b"
       "1m\n",
       80,
       true,
       {"a<9B>1m"}},
      {"overlong form refused", "\xc0\xaf\n", 80, true, {"<C0><AF>"}},
  };
  // The case name is streamed into the failure message to identify a failing case.
  for (const auto& c : cases) EXPECT_EQ(rows_of(c.line, c.columns, c.utf8), c.want) << c.name;
}

// On both terminal kinds, no laid-out byte may be below 32 or equal to 127. On an 8-bit terminal
// no byte may fall in 0x80 to 0x9F either, since those are drawn as <XX> while bytes from 0xA0 up
// are kept.
TEST(PageLine, NoRowHoldsAControlByte) {
  std::string hostile =
      "\x1b]0;owned\x07\x9b"
      "2J\xc2\x9d\x1bP\x1b\\\x0e\x0f\x90\x8d";
  for (bool utf8 : {false, true})
    for (const auto& r : layout_line(hostile + "\n", 80, utf8))
      for (unsigned char c : r.text) {
        EXPECT_GE(c, 32) << utf8;
        EXPECT_NE(c, 127);
        EXPECT_FALSE(!utf8 && c >= 0x80 && c < 0xA0);
      }
}

// fit_columns pads with spaces or cuts to exactly the given width. A wide character counts two
// columns, so one of them in 3 columns leaves one space. A caret or hex form that would not fit
// whole is replaced by padding.
TEST(VisibleText, FitsColumns) {
  EXPECT_EQ(fit_columns("abc", 5, false), "abc  ");
  EXPECT_EQ(fit_columns("abcdef", 4, false), "abcd");
  EXPECT_EQ(fit_columns("a\x1b"
                        "b",
                        4, false),
            "a^[b");
  EXPECT_EQ(fit_columns("\xe4\xb8\xad\xe4\xb8\xad", 3, true), "\xe4\xb8\xad ");  // wide: 2 columns
  EXPECT_EQ(fit_columns("a\x1b", 2, false), "a ");    // "^[" is never cut in half
  EXPECT_EQ(fit_columns("a\x9b", 4, false), "a   ");  // nor "<9B>"
  int w = 0;
  // Unlike layout_line, visible_text turns a tab into a single space, and w gets the width in
  // columns, 3 here.
  EXPECT_EQ(visible_text("a\tb", false, &w), "a b");
  EXPECT_EQ(w, 3);
}

// The first argument picks the wording by user level: level 0 gives a full sentence with singular
// or plural, level 1 is shorter, and level 2 drops the key hints.
TEST(StatusLine, ByUserLevel) {
  EXPECT_EQ(pager_status_text(0, 1, 97),
            " There is 1 line left (97%). space - more, i) back to index. ");
  EXPECT_EQ(pager_status_text(0, 12, 50),
            " There are 12 lines left (50%). space - more, i) back to index. ");
  EXPECT_EQ(pager_status_text(1, 12, 50), " 12 lines more (50%). space - more, i) back to index. ");
  EXPECT_EQ(pager_status_text(2, 1, 99), " 1 line more (you've seen 99%) ");
}

// One LineFilter is built per message and fed lines in order, since its verdict depends on the
// lines before. Decrypted lines get a "dec:" prefix, form rules become "----" and skipped lines
// are dropped.
std::vector<std::string> shown(const RcOptions& o, bool weed, bool form,
                               const std::vector<std::string>& lines) {
  LineFilter f(o, weed, form);
  std::vector<std::string> out;
  for (const auto& l : lines) {
    switch (f.next(l)) {
      case LineFilter::SHOW: out.push_back(l); break;
      case LineFilter::SHOW_DECRYPTED: out.push_back("dec:" + l); break;
      case LineFilter::FORM_RULE: out.push_back("----"); break;
      case LineFilter::SKIP: break;
    }
  }
  return out;
}

TEST(Weeding, DefaultListWithContinuationLines) {
  RcOptions o;
  set_default_settings(o, Names{});
  // Received has continuation lines that start with a tab or a space, and all of them are hidden
  // with it. After the blank line, the body's "Received:" line is shown because weeding stops at
  // the headers.
  const std::vector<std::string> msg = {"From joe Mon Jan  1 00:00:00 2024",
                                        "Received: by a",
                                        "\tby b",
                                        " by c",
                                        "\tby d",
                                        "Subject: hi",
                                        "From: Joe <joe@x>",
                                        "To: me",
                                        "Status: RO",
                                        "",
                                        "Received: in the body",
                                        "body"};
  EXPECT_EQ(
      shown(o, true, false, msg),
      (std::vector<std::string>{"Subject: hi", "To: me", "", "Received: in the body", "body"}));
  // Weed off: everything, the From_ line and Status: included.
  EXPECT_EQ(shown(o, false, false, msg).size(), msg.size());
}

TEST(Weeding, EncodedStretchesAndForms) {
  RcOptions o;
  set_default_settings(o, Names{});
  // The [encode] and [clear] marker lines are skipped, and only the line between them is marked as
  // decrypted.
  EXPECT_EQ(shown(o, true, false, {"Subject: s", "", "a", "[encode]", "xyz", "[clear]", "b"}),
            (std::vector<std::string>{"Subject: s", "", "a", "dec:xyz", "b"}));
  // A form with weed on: headers hidden; the body between the first and
  // second "***" line and from the third on.
  EXPECT_EQ(shown(o, true, true,
                  {"Subject: f", "", "before", "*** one", "field", "*** two", "hidden", "*** three",
                   "rest"}),
            (std::vector<std::string>{"----", "field", "----", "----", "rest"}));
  // With weeding off, every one of the four lines comes back in some form.
  EXPECT_EQ(shown(o, false, true, {"Subject: f", "", "before", "*** one"}).size(), 4u);
}

}  // namespace
}  // namespace vek
