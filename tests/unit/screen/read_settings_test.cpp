// The whole start-up path of the settings: first-run dialogue and set-up,
// reading a real file with an error line, the folder directory question.
#include "screen/read_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/settings.h"
#include "tests/support/session.h"

namespace vek {
namespace {

namespace fs = std::filesystem;

class ReadSettings : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "inst");
    setenv("VEK", (root_ / "inst").c_str(), 1);
    unsetenv("TMPDIR");
    s_.names = Names{};  // start-up finds every name itself
    s_.names.home = (root_ / "a" / "home").string();
    s_.names.incoming = (root_ / "a" / "home" / "incoming").string();
  }
  void TearDown() override { unsetenv("VEK"); }
  // Terminal output as text: escape sequences the driver adds removed.
  std::string text() const {
    const std::string& out = c_.screen.out;
    std::string t;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (out[i] == '\033') {
        while (i < out.size() && !std::isalpha(static_cast<unsigned char>(out[i]))) ++i;
        continue;
      }
      t += out[i];
    }
    return t;
  }

  test::TestSession c_;
  const test::TempDir& root_ = c_.dir;
  Session& s_ = c_.s;
  const std::string& out_ = c_.screen.out;
  std::size_t keys_taken() const { return c_.screen.next; }
};

TEST_F(ReadSettings, FirstRunCreatesHomeFileAndMailbox) {
  test::write_file(root_ / "inst" / "vekrc.def", "# defaults\r\nuserlevel = 2\r\nweed = off\n");
  const fs::path home = root_ / "a" / "home";
  c_.screen.type("yy");  // create the home, then the folder directory
  read_settings(s_);
  const std::string want_start =
      "\n\rNotice:\n\rThis version of VEK requires the use of a vek.rc file in (" + home.string() +
      ")\n\r" + "directory to store your vek.rc and alias files. Shall I create the\n\r";
  EXPECT_EQ(out_.substr(0, want_start.size()), want_start);
  EXPECT_NE(out_.find("for you and set it up (y/n)? y\bYes.\n\rGreat! I'll do it now.\n\r"),
            std::string::npos);
  EXPECT_EQ(test::read_file(home / "vek.rc"), "# defaults\nuserlevel = 2\nweed = off\n");
  EXPECT_EQ(fs::status(home / "vek.rc").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::exists(home / "incoming"));
  EXPECT_EQ(fs::file_size(home / "incoming"), 0u);
  EXPECT_EQ(s_.opts.userlevel, 2);
  EXPECT_EQ(s_.opts.weed, 0);
  EXPECT_TRUE(fs::is_directory(home / "folders"));
  EXPECT_TRUE(fs::is_directory(root_ / "inst" / "tmp"));
  EXPECT_EQ(s_.names.folder_dir, s_.opts.maildir.expanded);
  EXPECT_EQ(s_.names.received, s_.opts.receivedmail.expanded);
  EXPECT_EQ(s_.term.menu_colour, "\033[1;32m\033[40m");
}

TEST_F(ReadSettings, FirstRunWithoutDefaultsWritesTwoLines) {
  const fs::path home = root_ / "a" / "home";
  c_.screen.type("Yn");
  read_settings(s_);
  EXPECT_EQ(test::read_file(home / "vek.rc"), "# init vek.rc file\neditor=edit\n\n");
  EXPECT_EQ(s_.opts.editor, "edit");
  EXPECT_NE(out_.find("(y/n)? y\bNo.\n\rVery well. I won't create it.\n\rBut, you may run into "
                      "difficulties later.\n\r"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(home / "folders"));
}

TEST_F(ReadSettings, DeclinedFirstRunFallsBackToDefaults) {
  c_.screen.type("nn");
  read_settings(s_);
  EXPECT_FALSE(fs::exists(root_ / "a"));
  const std::string t = text();
  EXPECT_NE(t.find("No.\n\rVery well. I won't create it."), std::string::npos);
  EXPECT_NE(t.find("Warning: could not open new \""), std::string::npos);
  EXPECT_NE(t.find("\nWarning: could not open \""), std::string::npos);
  EXPECT_NE(t.find("\nUsing default parameters.\n\r"), std::string::npos) << t;
}

TEST_F(ReadSettings, BadLineWaitsForAKey) {
  const fs::path home = root_ / "a" / "home";
  fs::create_directories(home / "folders");
  test::write_file(home / "vek.rc", "userlevel = 1\nnonsense line\nmonochrome = on\n");
  c_.screen.type("xq");
  read_settings(s_);
  EXPECT_NE(text().find("I can't understand line 2 in your \"vek.rc\" file:\n> nonsense "
                        "line\nPress a key to continue:\n"),
            std::string::npos);
  EXPECT_EQ(keys_taken(), 1u);  // exactly one key taken
  EXPECT_TRUE(s_.term.monochrome);
  EXPECT_EQ(s_.opts.userlevel, 1);
}

TEST_F(ReadSettings, BadLineWithoutTerminalTakesNoInput) {
  const fs::path home = root_ / "a" / "home";
  fs::create_directories(home / "folders");
  test::write_file(home / "vek.rc", "nonsense line\n");
  s_.term.has_terminal = false;
  c_.screen.type("message body");
  read_settings(s_);
  EXPECT_EQ(keys_taken(), 0u);
}

TEST_F(ReadSettings, BatchModeWithoutSettingsFileEnds) {
  s_.flags.batch_input = 1;
  EXPECT_EXIT(read_settings(s_), testing::ExitedWithCode(1), "");
  EXPECT_FALSE(fs::exists(root_ / "a"));
}

}  // namespace
}  // namespace vek
