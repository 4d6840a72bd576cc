// A scratch directory for alias tests and a hand-made database writer, for
// cases the text reader would refuse (long records, odd spacing).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "alias/aliasdb.h"
#include "platform/system.h"

namespace vek {

class AliasDir : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("vek-alias-" + std::to_string(platform::process_number()) + "-" +
            info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir() const { return dir_.string(); }
  std::string path(const std::string& file) const { return (dir_ / file).string(); }
  void write(const std::string& file, const std::string& bytes) const {
    std::ofstream(path(file), std::ios::binary) << bytes;
  }
  std::string read(const std::string& file) const {
    std::ifstream in(path(file), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // aliashsh and aliasdat from (name, record) pairs, records in that order.
  void write_db(const std::vector<std::pair<std::string, std::string>>& aliases,
                int slots = USER_ALIAS_SLOTS) const {
    std::vector<AliasSlot> table(static_cast<std::size_t>(slots));
    std::string data;
    for (const auto& [name, record] : aliases) {
      EXPECT_GE(place_alias(table, name, static_cast<std::int32_t>(data.size())), 0) << name;
      data += record + "\n";
    }
    write("aliasdat", data);
    write("aliashsh", encode_alias_table(table));
  }

  std::filesystem::path dir_;
};

}  // namespace vek
