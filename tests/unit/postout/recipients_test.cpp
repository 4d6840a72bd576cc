#include "postout/recipients.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace vek {
namespace {

TEST(UnquoteRecipient, QuotesAndBackslashes) {
  struct Case {
    std::string_view in, want;
  };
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
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vek-rcpt-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& text) {
    std::string p = (dir_ / "rcpts").string();
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::filesystem::path dir_;
};

TEST_F(RecipientFile, LinesWithoutLineEndsBlankLinesSkipped) {
  std::vector<std::string> got;
  ASSERT_EQ(read_recipient_file(write("\"ann\"\r\n\nbob\r\n\r\ncarl"), &got), 0);
  EXPECT_EQ(got, (std::vector<std::string>{"\"ann\"", "bob", "carl"}));
}

TEST_F(RecipientFile, LongLineContinuesAsTheNextRecipient) {
  std::vector<std::string> got;
  ASSERT_EQ(read_recipient_file(write(std::string(300, 'a') + "\n"), &got), 0);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].size(), RECIPIENT_PIECE);
  EXPECT_EQ(got[1].size(), 300 - RECIPIENT_PIECE);
}

TEST_F(RecipientFile, CutAtTheCountAndPoolLimits) {
  std::string many;
  for (int i = 0; i < 300; ++i) many += "r" + std::to_string(i) + "\n";
  std::vector<std::string> got;
  ASSERT_EQ(read_recipient_file(write(many), &got), 0);
  EXPECT_EQ(got.size(), MAX_RECIPIENTS);
  EXPECT_EQ(got.back(), "r254");

  std::string big;
  for (int i = 0; i < 100; ++i) big += std::string(99, 'a' + i % 26) + "\n";  // 100 bytes each
  got.clear();
  ASSERT_EQ(read_recipient_file(write(big), &got), 0);
  EXPECT_EQ(got.size(), RECIPIENT_POOL_BYTES / 100);
}

TEST_F(RecipientFile, MissingFileAndDashForm) {
  std::vector<std::string> got;
  EXPECT_EQ(read_recipient_file((dir_ / "none").string(), &got), -1);
  EXPECT_EQ(gather_recipients({"-" + (dir_ / "none").string()}, &got), -1);

  std::string p = write("\"Jo Smith\"@x\n");
  ASSERT_EQ(gather_recipients({"-" + p, "ignored@x"}, &got), 0);
  EXPECT_EQ(got, (std::vector<std::string>{"Jo Smith@x"}));
  ASSERT_EQ(gather_recipients({"a@x", "-b\\@x"}, &got), 0);
  EXPECT_EQ(got, (std::vector<std::string>{"a@x", "-b@x"}));
}

}  // namespace
}  // namespace vek
