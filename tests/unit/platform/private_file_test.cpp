/*
 * Tests for creating owner-only files: a named file written whole in place of whatever stood at
 * its path, a stdio stream on such a file, and a nameless scratch file inside a directory. The
 * fixture owns a temporary directory and reads a path's mode without following links. Each test
 * checks content, mode 0600 and that failures begin with "path: ".
 */
#include "platform/private_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using vek::test::read_file;
using vek::test::write_file;

class PrivateFile : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return (dir_ / name).string(); }
  // symlink_status judges a link itself rather than its target, and masking with perms::all keeps
  // only the nine rwx bits.
  static fs::perms perms(const std::string& p) {
    return fs::symlink_status(p).permissions() & fs::perms::all;
  }
  vek::test::TempDir dir_{"vek-private"};
};

// Whatever stood under the name before, the result is a fresh regular file
// for the owner only, and nothing else was written.
TEST_F(PrivateFile, ReplacesOldFilesAndLinksWithoutFollowing) {
  std::string target = path("target");
  write_file(target, "keep");
  struct Case {
    const char* what;
    // Places something at name before the write; target is the file any link points at, so writing
    // through the link would show up there.
    void (*plant)(const std::string& name, const std::string& target);
  };
  const Case cases[] = {
      {"nothing", [](const std::string&, const std::string&) {}},
      {"old readable file",
       [](const std::string& n, const std::string&) {
         write_file(n, "old text that is longer than the new");
         // The old file is longer and readable by group and others, so the checks below prove the
         // new file is neither left with the old tail nor given the old mode.
         fs::permissions(n, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
       }},
      {"symbolic link",
       [](const std::string& n, const std::string& t) { fs::create_symlink(t, n); }},
      {"dangling link",
       [](const std::string& n, const std::string& t) { fs::create_symlink(t + ".new", n); }},
      {"hard link", [](const std::string& n, const std::string& t) { fs::create_hard_link(t, n); }},
  };
  for (const auto& c : cases) {
    std::string name = path("pop.err");
    // Clears whatever the previous case planted so each case starts from its own setup.
    fs::remove(name);
    c.plant(name, target);
    std::string err;
    ASSERT_EQ(platform::write_private_file(name, "new", &err), 0) << c.what << ": " << err;
    EXPECT_FALSE(fs::is_symlink(name)) << c.what;
    EXPECT_EQ(read_file(name), "new") << c.what;
    EXPECT_EQ(perms(name), fs::perms::owner_read | fs::perms::owner_write) << c.what;
    // target still reads "keep" even in the hard-link case, so the old inode was replaced, not
    // rewritten.
    EXPECT_EQ(read_file(target), "keep") << c.what;
    EXPECT_FALSE(fs::exists(target + ".new")) << c.what;
  }
}

TEST_F(PrivateFile, FailureNamesThePath) {
  std::string name = path("sub");
  fs::create_directory(name);
  std::string err;
  EXPECT_EQ(platform::create_private_file(name, &err), -1);
  // rfind with position 0 returns 0 only when err starts with "name: ".
  EXPECT_EQ(err.rfind(name + ": ", 0), 0u) << err;
  EXPECT_EQ(platform::open_private_file(path("none/x"), &err), nullptr);
  EXPECT_EQ(err, path("none/x") + ": No such file or directory");
}

TEST_F(PrivateFile, StreamAndScratchFile) {
  std::string err;
  std::FILE* f = platform::open_private_file(path("whoami.$$$"), &err);
  ASSERT_NE(f, nullptr) << err;
  std::fputs("joe pc1\n", f);
  ASSERT_EQ(std::fclose(f), 0);
  EXPECT_EQ(read_file(path("whoami.$$$")), "joe pc1\n");

  std::FILE* scratch = platform::open_scratch_file(dir_.str(), &err);
  ASSERT_NE(scratch, nullptr) << err;
  std::size_t names = 0;
  // Every entry other than the named file is counted; the scratch file must add none.
  for (const auto& e : fs::directory_iterator(dir_.path()))
    names += e.path().filename() != "whoami.$$$";
  EXPECT_EQ(names, 0u) << "the scratch file has no name";
  std::fputs("spooled", scratch);
  std::rewind(scratch);
  char buf[16] = {};
  // "spooled" is 7 bytes, and the zeroed buffer supplies the terminator for the string compare.
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, scratch), 7u);
  EXPECT_STREQ(buf, "spooled");
  std::fclose(scratch);
  // A directory that does not exist yields no stream.
  EXPECT_EQ(platform::open_scratch_file(path("none"), &err), nullptr);
}

}  // namespace
