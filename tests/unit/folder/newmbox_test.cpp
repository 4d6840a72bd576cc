// Folder kinds and copy names, and the whole-file helpers.
#include "folder/newmbox.h"

#include <gtest/gtest.h>

#include <tuple>

#include "tests/support/temp_dir.h"

namespace vek {
namespace {

// Only the path decides. An empty name is no folder, any name directly inside mail_dir is a spool
// folder, and mail_dir itself or anything deeper is ordinary.
TEST(FolderKind, FromTheNameAlone) {
  Names n;
  n.incoming = "/var/mail/joe";
  n.mail_dir = "/var/mail/";
  const std::pair<const char*, int> cases[] = {
      {"", NO_FOLDER},
      {"/var/mail/joe", SPOOL_FOLDER},
      {"/var/mail/ann", SPOOL_FOLDER},
      {"/var/mail/", ORDINARY_FOLDER},
      {"/var/mail/sub/ann", ORDINARY_FOLDER},
      {"/home/joe/folders/work", ORDINARY_FOLDER},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(folder_kind(n, name), kind) << name;
}

// The copy name is tmpdir, then "mb", then a base. The user name becomes the base when the last
// component equals the user or is mbox, inbox or .mail. "Mailbox" is kept as written, and a bare
// name with no directory gives an empty base.
TEST(TempCopyName, Table) {
  Names n;
  n.user = "joe";
  n.tmpdir = "c:\\vek\\tmp\\";
  const std::pair<const char*, const char*> cases[] = {
      {"c:\\home\\joe\\joe", "c:\\vek\\tmp\\mbjoe"},
      {"/var/mail/ann", "c:\\vek\\tmp\\mbann"},
      {"/home/joe/mbox", "c:\\vek\\tmp\\mbjoe"},
      {"/home/joe/Mailbox", "c:\\vek\\tmp\\mbMailbox"},
      {"/home/joe/inbox", "c:\\vek\\tmp\\mbjoe"},
      {"/home/joe/.mail", "c:\\vek\\tmp\\mbjoe"},
      {"joe", "c:\\vek\\tmp\\mb"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(temp_copy_name(n, name), want) << name;
  n.tmpdir = "/tmp/";
  // Forward slashes in tmpdir come out as backslashes.
  EXPECT_EQ(temp_copy_name(n, "/var/mail/joe"), "\\tmp\\mbjoe");
}

// A single backslash joins the parts however many separators surround them, and forward slashes
// become backslashes. An empty directory gives the name alone.
TEST(JoinPath, Table) {
  Names n;
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"c:\\vek", "bin", "c:\\vek\\bin"},
      {"c:\\vek\\", "\\bin", "c:\\vek\\bin"},
      {"/home/joe/", "/mail", "\\home\\joe\\mail"},
      {"", "name", "name"},
      {"", "", ""},
  };
  for (const auto& [d, name, want] : cases) EXPECT_EQ(join_path(n, d, name), want) << d;
}

TEST(FileHelpers, StatusAndText) {
  test::TempDir dir;
  test::write_file(dir / "a", "first\n");
  test::write_file(dir / "b", "second\n");
  std::string err;
  // can_open gives 0 for a path that opens and 1 otherwise.
  EXPECT_EQ(can_open((dir / "a").string(), "r"), 0);
  EXPECT_EQ(can_open((dir / "none").string(), "r"), 1);
  test::write_file(dir / "c", "first\n");
  std::FILE* out = std::fopen((dir / "c").c_str(), "ab");
  EXPECT_EQ(append_file(out, (dir / "b").string(), &err), 0);
  // A missing source returns 1 and adds nothing, so the file ends with just the two lines.
  EXPECT_EQ(append_file(out, (dir / "none").string(), &err), 1);
  std::fclose(out);
  EXPECT_EQ(test::read_file(dir / "c"), "first\nsecond\n");
}

}  // namespace
}  // namespace vek
