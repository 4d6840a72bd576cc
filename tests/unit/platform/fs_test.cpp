/*
 * Table-driven checks of three helpers. One maps drive-letter and backslash paths to host paths,
 * using a per-drive environment variable for each drive. One quotes text for the shell and leaves
 * plain words alone. One reads a whole file, accepting either only plain files or any file, and
 * reports failure as errno plus a "path: reason" message.
 */
#include "platform/fs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/system.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(HostPath, DrivesAndSeparators) {
  ::unsetenv("VEK_DRIVE_C");
  ::setenv("VEK_DRIVE_D", "/srv/d", 1);
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"c:\\vek\\bin", "/vek/bin"},
      {"C:/vek", "/vek"},
      {"d:\\mail\\in", "/srv/d/mail/in"},
      {"d:x", "/srv/d/x"},
      {"\\usr\\mail", "/usr/mail"},
      {"rel/x\\y", "rel/x/y"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::host_path(c.in), c.want) << c.in;
  ::unsetenv("VEK_DRIVE_D");
}

TEST(ShellQuote, SafeValuesStayAsTheyAre) {
  struct Case {
    const char* in;
    const char* want;
  };
  // The path of letters, digits, slashes and dots comes back unchanged; anything else is wrapped
  // in single quotes, an embedded quote becomes '\'' so "it's" yields 'it'\''s', and the empty
  // string becomes '' so it still counts as one word.
  const Case cases[] = {
      {"/vek/bin/whoami.123", "/vek/bin/whoami.123"},
      {"a b", "'a b'"},
      {"x;rm -rf /", "'x;rm -rf /'"},
      {"it's", "'it'\\''s'"},
      {"$(id)", "'$(id)'"},
      {"", "''"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::shell_quote(c.in), c.want) << c.in;
}

// The package's own files are read only when plain, so a FIFO put in one's
// place fails at once instead of blocking; what a user names may be any file.
TEST(ReadWholeFile, PlainFilesOrAnyFile) {
  vek::test::TempDir dir;
  vek::test::write_file(dir / "text", std::string(100000, 'a') + "end\n");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const std::string none = (dir / "none").string();
  struct Case {
    std::string path;
    platform::FileKinds kinds;
    // Zero means a successful read is expected; any other value is the errno and the message must
    // be "path: " plus its text.
    int want_errno;  // 0: read
    std::string want;
  };
  // A directory fails with EISDIR under either kind; the FIFO is refused with EINVAL only because
  // the kind is plain; /dev/null, which is not a regular file, is accepted under any and reads as
  // empty.
  const Case cases[] = {
      {(dir / "text").string(), platform::FileKinds::plain, 0, std::string(100000, 'a') + "end\n"},
      {none, platform::FileKinds::any, ENOENT, none + ": No such file or directory"},
      {dir.str(), platform::FileKinds::plain, EISDIR, dir.str() + ": Is a directory"},
      {dir.str(), platform::FileKinds::any, EISDIR, dir.str() + ": Is a directory"},
      {(dir / "fifo").string(), platform::FileKinds::plain, EINVAL,
       (dir / "fifo").string() + ": Invalid argument"},
      {"/dev/null", platform::FileKinds::any, 0, ""},
  };
  for (const Case& c : cases) {
    // out starts as "stale" so the success cases prove it is replaced, not appended to; errno is
    // zeroed so a leftover value cannot satisfy the errno check.
    std::string out = "stale", err;
    errno = 0;
    int r = platform::read_whole_file(c.path, &out, &err, c.kinds);
    if (c.want_errno == 0) {
      EXPECT_EQ(r, 0) << c.path << ": " << err;
      EXPECT_EQ(out, c.want) << c.path;
    } else {
      EXPECT_EQ(r, -1) << c.path;
      EXPECT_EQ(errno, c.want_errno) << c.path;
      EXPECT_EQ(err, c.want) << c.path;
    }
  }
}

}  // namespace
