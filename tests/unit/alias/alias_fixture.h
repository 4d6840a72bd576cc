// A scratch directory for alias tests and a hand-made database writer, for
// cases the text reader would refuse (long records, odd spacing).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "alias/aliasdb.h"
#include "tests/support/temp_dir.h"

namespace vek {

class AliasDir : public ::testing::Test {
 protected:
  std::string dir() const { return dir_.str(); }
  std::string path(const std::string& file) const { return (dir_ / file).string(); }
  void write(const std::string& file, const std::string& bytes) const {
    test::write_file(dir_ / file, bytes);
  }
  std::string read(const std::string& file) const { return test::read_file(dir_ / file); }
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

  test::TempDir dir_{"vek-alias"};
};

}  // namespace vek
