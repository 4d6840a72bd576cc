/*
 * Drives the options editor through scripted key presses on a test terminal, then checks the
 * settings, the screen rows and the saved settings file. Each test builds an Editor, which loads
 * the default settings with date-sent sorting. The test queues keys with run() and reads back the
 * result, the options struct and the grid rows. A letter or digit selects a row. The row then
 * takes typed text ended by Return, or cycles with spaces until another key leaves it. '>' saves
 * and 'i' returns.
 */
#include "screen/options_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "config/settings.h"
#include "send/gateway.h"
#include "tests/support/session.h"

namespace vek {
namespace {

// Every Editor starts from the defaults, so each row's expected text below follows from those
// values unless a test sets one before run().
struct Editor {
  test::TestSession t;
  int result = 0;
  Editor() {
    set_default_settings(t.s.opts, t.s.names);
    t.s.opts.sortby = SORT_SENT;
    t.s.names.version = "IBM-PC v2.1 PL63";
  }
  // Queues all the keys before the editor starts; the editor reads them one by one, so the string
  // must end with a key that leaves the editor.
  Editor& run(std::string_view keys) {
    t.screen.type(keys);
    result = options_editor(t.s);
    return *this;
  }
  std::string row(int r) const { return t.screen.grid.row(r); }
};

TEST(OptionsEditor, Screen) {
  Editor e;
  e.t.s.opts.editor = "vi";
  e.t.s.opts.poptime = 300;
  // The form feed is drawn as the octal escape \014 and the newline as \n, so the row stays on one
  // screen line.
  e.t.s.opts.messagesep = "\f\n";
  // 'i' alone only draws the screen and returns 0.
  e.run("i");
  EXPECT_EQ(e.result, 0);
  EXPECT_EQ(e.row(1), "                            -- VEK Options Editor --");
  const std::pair<int, std::string_view> ROWS[] = {
      {4, "E)ditor              : vi"},
      {6, "S)orting criteria    : Date Mail Sent"},
      {11, "0) Pop time interval : 300              K)eep mail on server : OFF"},
      {12, "1) Print Separator   :"},
      {13, "2) Message Separator : \\014\\n"},
      {14, "A)rrow cursor        : OFF"},
      {15, "U)ser level          : Beginning User"},
      {16, "N)ames only          : ON"},
      {17, "3) SMTP Server name  :"},
      {18, "4) Password command  :"},
      {19, "5) TLS trust or pin  :"},
  };
  // The row number is streamed into the failure message so a mismatch names its row.
  for (const auto& [r, text] : ROWS) EXPECT_EQ(e.row(r), text) << r;
  EXPECT_NE(e.t.screen.out.find(
                "Select first letter of option line, '>' to save, or 'i' to return to index."),
            std::string::npos);
  EXPECT_EQ(e.row(22), "Command:");
}

TEST(OptionsEditor, SortCyclesAndResorts) {
  Editor e;
  // When the cycle ends on the criterion it began with, no resort happens and the editor returns
  // -1.
  e.run("s       .x");  // seven spaces come back to "Sent"; any key leaves the line
  EXPECT_EQ(e.t.s.opts.sortby, SORT_SENT);
  EXPECT_EQ(e.result, -1);
  EXPECT_EQ(e.t.screen.out.find("Resorting folder..."), std::string::npos);

  Editor r;
  // One space moves from Sent to Received and 'r' reverses it, stored as the negated constant; the
  // changed criterion resorts the folder and the result is 1.
  r.run("s rxq");  // received, then reversed
  EXPECT_EQ(r.t.s.opts.sortby, -SORT_RECEIVED);
  EXPECT_EQ(r.result, 1);
  EXPECT_NE(r.t.screen.out.find("Resorting folder..."), std::string::npos);
  EXPECT_EQ(r.row(6), "S)orting criteria    : Reverse Date Mail Rec'vd");
}

TEST(OptionsEditor, ArrowTwoIsOnAndOneSpaceTurnsItOff) {
  Editor e;
  // Any nonzero arrow value is shown as ON; here 2 is used.
  e.t.s.opts.arrow = 2;
  e.t.screen.type("i");
  e.result = options_editor(e.t.s);  // draw only
  EXPECT_EQ(e.row(14), "A)rrow cursor        : ON");
  Editor f;
  f.t.s.opts.arrow = 2;
  // A single space sets arrow to 0 and also turns on highlight_bar.
  f.run("a .i");
  EXPECT_EQ(f.t.s.opts.arrow, 0);
  EXPECT_EQ(f.row(14), "A)rrow cursor        : OFF");
  EXPECT_TRUE(f.t.s.highlight_bar);
}

TEST(OptionsEditor, EditsTakeEffect) {
  Editor e;
  // The separator is typed with literal backslash-n pairs that are stored as real newlines. "u"
  // followed by two spaces moves the user level from Beginning (0) to 2, and "n ." toggles
  // names-only off.
  e.run(std::string("2\\n--\\n\r") + "0" + "45\r" + "ynew name\r" + "eemacs\r" + "f~/Mail\r" +
        "u  .n .i");
  const RcOptions& o = e.t.s.opts;
  EXPECT_EQ(o.messagesep, "\n--\n");
  EXPECT_EQ(e.t.s.names.messagesep, "\n--\n");
  EXPECT_EQ(o.poptime, 45);
  EXPECT_EQ(o.fullname, "new name");
  EXPECT_EQ(o.editor, "emacs");
  EXPECT_EQ(o.editor_in_use, "emacs");
  // The folder row keeps the text as written, while names.folder_dir gets its expanded form.
  EXPECT_EQ(o.maildir.written, "~/Mail");
  EXPECT_EQ(e.t.s.names.folder_dir, expand_config_path(e.t.s.names, "~/Mail"));
  EXPECT_EQ(o.userlevel, 2);
  EXPECT_EQ(o.names, 0);
  EXPECT_EQ(e.row(13), "2) Message Separator : \\n--\\n");
}

TEST(OptionsEditor, EscapeKeepsTheValue) {
  Editor e;
  e.t.s.opts.fullname = "Joe";
  // Escape abandons the typed text and leaves the old value in place.
  e.run("yAnn\x1bi");
  EXPECT_EQ(e.t.s.opts.fullname, "Joe");
  EXPECT_EQ(e.row(9), "Y)our full name      : Joe");
}

TEST(OptionsEditor, DescriptionsAndUnknownKeys) {
  Editor e;
  e.t.screen.type("d");
  // The end-of-input key makes the editor return 0, so this test needs no 'i'.
  e.t.screen.keys.push_back(KEY_END_OF_INPUT);
  e.result = options_editor(e.t.s);
  EXPECT_NE(e.t.screen.out.find(
                "This is the program invoked to display individual messages (try 'builtin')"),
            std::string::npos);
  EXPECT_EQ(e.row(24), "                                Command unknown!");
  EXPECT_EQ(e.result, 0);  // the end of input leaves the editor
}

TEST(OptionsEditor, KeyHelp) {
  Editor e;
  // '?' followed by a key prints help for that key, or says that it is unused.
  e.run("?z.i");
  EXPECT_NE(e.t.screen.out.find("z isn't used in this section."), std::string::npos);
  Editor f;
  f.run("?y.i");
  EXPECT_NE(f.t.screen.out.find(
                "y = When mail is sent out, this is what your full name will be recorded as.."),
            std::string::npos);
}

TEST(OptionsEditor, SaveWritesTheSettingsFile) {
  Editor e;
  e.run("ySaved Name\r>i");
  const std::string rc = e.t.s.names.home + "/vek.rc";
  const std::string text = test::read_file(rc);
  EXPECT_NE(text.find("fullname = Saved Name\n"), std::string::npos);
  EXPECT_NE(e.t.screen.out.find("Save options in $E/$U/vek.rc"), std::string::npos);
  // Paths on screen are as Linux writes them, whatever the package's form.
  const std::string shown = expand_config_path(e.t.s.names, rc);
  // The expanded form must hold a backslash, so the next check proves the screen shows the path
  // unexpanded.
  ASSERT_NE(shown.find('\\'), std::string::npos);
  EXPECT_NE(e.t.screen.out.find("Options saved in file " + rc + "."), std::string::npos);
}

TEST(OptionsEditor, ServerPasswordAndTlsRows) {
  Editor e;
  e.t.s.submit_password = "old";
  // Setting the server row clears submit_password. 'k' followed by a space turns popkeep on, and
  // row 11 shows it beside the default pop time of 0.
  e.run(std::string("3smtps://joe@mail.example.org\r") + "4pass show mail\r" + "5~/ca.pem\r" +
        "k .i");
  const RcOptions& o = e.t.s.opts;
  EXPECT_EQ(o.smtpserver, "smtps://joe@mail.example.org");
  EXPECT_EQ(e.t.s.submit_password, "");  // another server, another password
  EXPECT_EQ(o.passwordcommand, "pass show mail");
  EXPECT_EQ(o.tlstrustfile.written, "~/ca.pem");
  EXPECT_EQ(o.popkeep, 1);
  EXPECT_EQ(e.row(11), "0) Pop time interval : 0                K)eep mail on server : ON");
  EXPECT_EQ(e.row(17), "3) SMTP Server name  : smtps://joe@mail.example.org");

  // A sha256: value pins the certificate in place of the trust file.
  Editor f;
  // A trust file is set first so the test can show the pin clearing its written form.
  f.t.s.opts.tlstrustfile = {"~/ca.pem", "x"};
  f.run("5sha256:ab:cd\ri");
  EXPECT_EQ(f.t.s.opts.tlsfingerprint, "sha256:ab:cd");
  EXPECT_EQ(f.t.s.opts.tlstrustfile.written, "");
  EXPECT_EQ(f.row(19), "5) TLS trust or pin  : sha256:ab:cd");
}

// A scrambled password read from the settings is not saved again; the
// save says so once and the password stays in memory for the run.
TEST(OptionsEditor, SaveDropsPopSignatureOnce) {
  Editor e;
  e.t.s.opts.popsignature = "abc";
  std::string plain = "abc";
  // The expected in-memory password is what scramble_pop_password makes of the signature text.
  scramble_pop_password(plain);
  // Two saves in a row; the dropped-signature note must appear only for the first.
  e.run(">>i");
  const std::string text = test::read_file(e.t.s.names.home + "/vek.rc");
  EXPECT_EQ(text.find("popsignature"), std::string::npos);
  EXPECT_EQ(e.t.s.pop_password, plain);
  const std::string note =
      "Saved. popsignature was dropped: passwordcommand keeps a password safely.";
  const std::size_t first = e.t.screen.out.find(note);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(e.t.screen.out.find(note, first + 1), std::string::npos);
  EXPECT_NE(e.t.screen.out.find("Options saved in file "), std::string::npos);
}

}  // namespace
}  // namespace vek
