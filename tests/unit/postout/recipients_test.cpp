/*
 * Checks how recipient names are unquoted and read. unquote_recipient strips double quotes and
 * backslash escapes. read_recipient_file reads one name per line and refuses the whole list once
 * it passes its limits. gather_recipients takes the names as given, or, when the first argument
 * begins with '-', reads the file named after the dash and unquotes each name. Each file test
 * writes its text to one fixed path inside a fresh temporary directory through the RecipientFile
 * fixture.
 */
#include "postout/recipients.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace vek {
namespace {

TEST(UnquoteRecipient, QuotesAndBackslashes) {
  struct Case {
    std::string_view in, want;
  };
  // A backslash keeps the next character literally, and a lone trailing backslash is dropped. An
  // unclosed opening quote is still removed, so "\"open quote" gives "open quote".
  const Case cases[] = {
      {"ann@x.org", "ann@x.org"},
      {"\"Jo Smith\"@x.org", "Jo Smith@x.org"},
      {"\"a\\\"b\"@x", "a\"b@x"},
      {"a\\ b", "a b"},
      {"a\\\\b", "a\\b"},
      {"trailing\\", "trailing"},
      {"\"open quote", "open quote"},
      {"\"\"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(unquote_recipient(c.in), c.want) << c.in;
}

class RecipientFile : public ::testing::Test {
 protected:
  // Always writes to the same name, rcpts, so each call replaces the previous text; the limit test
  // relies on this to reuse one path across its cases.
  std::string write(const std::string& text) {
    std::string p = (dir_ / "rcpts").string();
    test::write_file(p, text);
    return p;
  }
  test::TempDir dir_{"vek-rcpt"};
};

TEST_F(RecipientFile, LinesWithoutLineEndsBlankLinesSkipped) {
  std::vector<std::string> got;
  std::string err;
  // Both CRLF and LF end a line, the CR is not kept, empty lines yield no name, and the last line
  // needs no line end. Quotes survive here because unquoting is done by gather_recipients.
  ASSERT_EQ(read_recipient_file(write("\"ann\"\r\n\nbob\r\n\r\ncarl"), &got, &err), 0);
  EXPECT_EQ(got, (std::vector<std::string>{"\"ann\"", "bob", "carl"}));
}

// A long line is one recipient, and a list past the limits is refused whole:
// never cut to a part that would then be sent as if it were all.
TEST_F(RecipientFile, WholeLinesAndRefusalPastTheLimits) {
  // Each line is exactly `size` characters before its newline: "r<i>@" padded with x. So names(64,
  // 127) is 64 lines of 128 bytes, exactly 8192 bytes with line ends counted; adding "y" makes
  // 8193, which is refused.
  auto names = [](int n, std::size_t size) {
    std::string text;
    for (int i = 0; i < n; ++i) {
      std::string name = "r" + std::to_string(i) + "@";
      text += name + std::string(size - name.size(), 'x') + "\n";
    }
    return text;
  };
  struct Case {
    const char* what;
    std::string text;
    std::size_t want;  // names read, or 0 when refused
  };
  const Case cases[] = {
      {"one line of 264 characters", names(1, 264), 1},
      {"one line of 8191 characters", names(1, 8191), 1},
      {"one line of 8192 characters", names(1, 8192), 0},
      {"255 names", names(255, 5), 255},
      {"255 names without the last line end", names(255, 5).substr(0, 255 * 6 - 1), 255},
      {"256 names", names(256, 5), 0},
      {"300 names", names(300, 5), 0},
      {"8192 bytes of names", names(64, 127), 64},
      {"8193 bytes of names", names(64, 127) + "y", 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    std::string err;
    std::string p = write(c.text);
    int rc = read_recipient_file(p, &got, &err);
    EXPECT_EQ(rc, c.want ? 0 : -1) << c.what;
    EXPECT_EQ(got.size(), c.want) << c.what;
    if (c.want) {
      // The first name must be the first line, and the last name must be as long as a whole line,
      // which shows no name was cut short.
      EXPECT_EQ(got.front().rfind("r0@", 0), 0u) << c.what;
      EXPECT_EQ(got.back().size(),
                c.text.find('\n') == std::string::npos ? c.text.size() : c.text.find('\n'))
          << c.what;
    } else {
      EXPECT_EQ(err, "Too many recipients in " + p + ": at most 255 names and 8192 bytes of names")
          << c.what;
    }
  }
}

TEST_F(RecipientFile, MissingFileAndDashForm) {
  std::vector<std::string> got;
  std::string err;
  EXPECT_EQ(read_recipient_file((dir_ / "none").string(), &got, &err), -1);
  EXPECT_EQ(err, "Cannot open file of recipient names");
  EXPECT_EQ(gather_recipients({"-" + (dir_ / "none").string()}, &got, &err), -1);

  std::string p = write("\"Jo Smith\"@x\n");
  ASSERT_EQ(gather_recipients({"-" + p, "ignored@x"}, &got, &err), 0);
  EXPECT_EQ(got, (std::vector<std::string>{"Jo Smith@x"}));
  ASSERT_EQ(gather_recipients({"a@x", "-b\\@x"}, &got, &err), 0);
  EXPECT_EQ(got, (std::vector<std::string>{"a@x", "-b@x"}));
}

}  // namespace
}  // namespace vek
