/*
 * Covers the path helpers: expand_config_path_checked and expand_folder_name turn $ variables, ~
 * and folder shorthands into backslash paths from the Names fields, naming what they cannot
 * expand. It also covers get_domain_suffix, per_process_name and to_backslashes, the five-column
 * listing of list_folder_dir, and where make_private_temp_dir puts its directory. Tests that set
 * an environment variable mostly hold an EnvGuard for it, so the variable is restored when the
 * test ends.
 */
#include "env/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "env/dirlist.h"
#include "tests/support/temp_dir.h"

namespace vek {
namespace {

// Saves a variable's value when constructed. When destroyed, it puts that value back, or unsets
// the variable if it was unset. Only the name pointer is kept, so the name must outlive the guard.
struct EnvGuard {
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = ::getenv(name)) {
      had_ = true;
      old_ = v;
    }
  }
  ~EnvGuard() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// A null value removes the variable, which lets a table row say VEK is unset.
void set_or_unset(const char* name, const char* value) {
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}

TEST(ExpandConfigPath, Table) {
  EnvGuard g1("VEK"), g2("HOME"), g3("VEKTESTVAR");
  Names n;
  n.user = "joe";
  n.home = "c:\\home\\joe";
  struct Case {
    const char* vek;
    const char* in;
    const char* want;
  };
  // With VEK unset, $E becomes c:\vek and $D becomes c:. With VEK=d:\vek, $D\mail keeps only the
  // drive, giving d:\mail, and "\vek" without a drive gives c:. Slashes become backslashes and
  // doubled separators collapse, except that a leading // is kept as \\.
  const Case cases[] = {
      {nullptr, "$E\\bin", "c:\\vek\\bin"},
      {"d:/x", "$E\\bin", "d:\\x\\bin"},
      {"d:\\vek", "$E/bin", "d:\\vek\\bin"},
      {"d:\\vek", "$D\\mail", "d:\\mail"},
      {"e:\\vek", "$D", "e:"},
      {"\\vek", "$D", "c:"},
      {nullptr, "$D", "c:"},
      {nullptr, "/usr//mail/", "\\usr\\mail"},
      {nullptr, "//host/share", "\\\\host\\share"},
      {nullptr, "$E/$U/vek.rc", "c:\\vek\\joe\\vek.rc"},
      {nullptr, "~/mail", "c:\\home\\joe\\mail"},
      {nullptr, "$VEKTESTVAR/x", "c:\\set\\x"},
      {"d:/x y/z", "$E/bin", "d:\\x y/z\\bin"},  // only the first word
  };
  ::setenv("VEKTESTVAR", "  c:/set", 1);
  // VEKTESTVAR is set to "  c:/set" and the row expects c:\set, so substituted values also lose
  // leading blanks and get backslashes.
  for (const auto& c : cases) {
    set_or_unset("VEK", c.vek);
    std::string out, bad;
    ASSERT_TRUE(expand_config_path_checked(n, c.in, &out, &bad)) << c.in;
    EXPECT_EQ(out, c.want) << c.in << " with VEK=" << (c.vek ? c.vek : "(unset)");
  }
}

// HOME is unset, and Q is set but has a single-letter name. $U is used with Names::user left at
// its default. In each row the bad output names the first component that stays unexpanded,
// including its dollar sign.
TEST(ExpandConfigPath, UnexpandableComponentsAreNamed) {
  EnvGuard g1("HOME"), g2("Q");
  ::unsetenv("HOME");
  ::setenv("Q", "set-but-single-letter", 1);
  Names n;
  const char* cases[][2] = {{"$HOME\\x", "$HOME"}, {"$Q\\x", "$Q"}, {"a/$U", "$U"}};
  for (auto& c : cases) {
    std::string out, bad;
    EXPECT_FALSE(expand_config_path_checked(n, c[0], &out, &bad)) << c[0];
    EXPECT_EQ(bad, c[1]);
  }
}

TEST(ExpandFolderName, Table) {
  EnvGuard g("VEKFOLDERS");
  ::setenv("VEKFOLDERS", "c:\\f", 1);
  Names n;
  n.home = "c:\\home\\joe";
  n.folder_dir = "c:\\vek\\mail";
  n.incoming = "c:\\home\\joe\\joe";
  n.received = "c:\\vek\\mail\\received";
  n.sent = "c:\\vek\\mail\\sent";
  n.messagesep = "----";
  n.has_messagesep = true;
  struct Case {
    const char* in;
    const char* want;
    bool folder;
  };
  // The prefixes =, + and % each join folder_dir with a backslash, but =/inbox keeps its own
  // slash. ~fred/x drops the part after the user and gives \mail\fred, while !, > and < name
  // incoming, received and sent. Names without a shorthand, such as !x or a plain file, are not
  // folder_format and get has_separator instead. A trailing backslash and surrounding blanks are
  // stripped.
  const Case cases[] = {
      {"=inbox", "c:\\vek\\mail\\inbox", true},  {"=/inbox", "c:\\vek\\mail/inbox", true},
      {"+inbox", "c:\\vek\\mail\\inbox", true},  {"%inbox", "c:\\vek\\mail\\inbox", true},
      {"~/notes", "c:\\home\\joe\\notes", true}, {"~fred/x", "\\mail\\fred", true},
      {"!", "c:\\home\\joe\\joe", true},         {">", "c:\\vek\\mail\\received", true},
      {"<", "c:\\vek\\mail\\sent", true},        {"!x", "!x", false},
      {"letter.txt\\", "letter.txt", false},     {"  spaced\n", "spaced", false},
      {"$VEKFOLDERS/old", "c:\\f/old", true},    {"$VEKFOLDERS", "c:\\f\\", true},
  };
  for (const auto& c : cases) {
    FolderName r;
    std::string msg;
    ASSERT_TRUE(expand_folder_name(n, c.in, true, &r, &msg)) << c.in;
    EXPECT_EQ(r.path, c.want) << c.in;
    EXPECT_EQ(r.folder_format, c.folder) << c.in;
    EXPECT_EQ(r.has_separator, !c.folder) << c.in;
  }
}

// With the third argument false, the same message comes back framed in "\n\r" pairs.
TEST(ExpandFolderName, UnsetVariableFailsWithMessage) {
  EnvGuard g("VEKNOSUCH");
  ::unsetenv("VEKNOSUCH");
  Names n;
  FolderName r;
  std::string msg;
  EXPECT_FALSE(expand_folder_name(n, "$VEKNOSUCH/x", true, &r, &msg));
  EXPECT_EQ(msg, "Don't know what the value of $VEKNOSUCH is!");
  EXPECT_FALSE(expand_folder_name(n, "$VEKNOSUCH/x", false, &r, &msg));
  EXPECT_EQ(msg, "\n\rDon't know what the value of $VEKNOSUCH is!\n\r");
}

// VEK points at an empty directory, so the first lookup falls back to DEFAULT_DOMAIN_SUFFIX. Once
// a domain file exists, only its first line counts: a dot is added if missing, and CR and LF are
// dropped. The third argument is a size limit that leaves room for a terminator, so 5 yields
// ".alr" and 1 returns -1.
TEST(DomainSuffix, FromFileOrDefault) {
  EnvGuard g("VEK");
  test::TempDir dir("vekdom");
  ::setenv("VEK", dir.str().c_str(), 1);
  Names n;
  std::string out;
  EXPECT_EQ(get_domain_suffix(n, &out, 1), -1);
  ASSERT_EQ(get_domain_suffix(n, &out), 0);
  EXPECT_EQ(out, DEFAULT_DOMAIN_SUFFIX);
  test::write_file(dir / "domain", "example.org\nsecond line\n");
  ASSERT_EQ(get_domain_suffix(n, &out), 0);
  EXPECT_EQ(out, ".example.org");
  test::write_file(dir / "domain", ".already.org\r\n");
  ASSERT_EQ(get_domain_suffix(n, &out), 0);
  EXPECT_EQ(out, ".already.org");
  ASSERT_EQ(get_domain_suffix(n, &out, 5), 0);
  EXPECT_EQ(out, ".alr");
}

// per_process_name appends the process id to tmpdir plus the stem. to_backslashes converts every
// slash, a trailing one included.
TEST(TempNames, NumberedAndPerProcess) {
  Names n;
  n.tmpdir = "c:\\tmp\\";
  EXPECT_EQ(per_process_name(n, "snd"), "c:\\tmp\\snd" + std::to_string(::getpid()));
  EXPECT_EQ(to_backslashes("a/b\\c/"), "a\\b\\c\\");
}

// Names are sorted and printed five to a line, each as "=" plus the name, padded to 15 columns.
// The second line therefore starts at offset 76 (5 × 15 + newline). A plain-text file is listed
// without "=", and .hidden, ro and the sub directory do not appear. folders_only drops the
// unmarked entries.
TEST(ListFolderDir, FiveToALineFoldersMarked) {
  test::TempDir dir("veklist");
  std::filesystem::create_directories(dir / "sub");
  const char* names[] = {"b", "a", "c", "d", "e"};
  for (const char* name : names) test::write_file(dir / name, "From x Mon Jan  1 00:00:00 2026\n");
  auto list = [&](bool folders_only, std::string* text) {
    std::FILE* f = std::tmpfile();
    int lines = list_folder_dir(dir.str(), folders_only, f);
    *text = test::stream_text(f);
    std::fclose(f);
    return lines;
  };
  std::string text;
  EXPECT_EQ(list(false, &text), 1);
  EXPECT_EQ(text, "=a             =b             =c             =d             =e             \n");
  test::write_file(dir / "notes", "plain text\n");
  test::write_file(dir / ".hidden", "From x\n");
  test::write_file(dir / "ro", "From x\n");
  std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_read);
  EXPECT_EQ(list(false, &text), 2);
  EXPECT_EQ(text.substr(76), " notes         \n");
  EXPECT_EQ(list(true, &text), 1);
  // A Maildir is a folder too, named with its slash; a plain directory is not.
  for (const char* sub : {"cur", "new", "tmp"})
    std::filesystem::create_directories(dir / "md" / sub);
  std::filesystem::create_directories(dir / "half" / "cur");
  // md has cur, new and tmp and is listed. half has only cur and is not.
  EXPECT_EQ(list(true, &text), 2);
  EXPECT_EQ(text.substr(76), "=md/           \n");
}

}  // namespace
}  // namespace vek

namespace vek {
namespace {

// make_private_temp_dir first makes tmpdir plus vek-<euid> with mode 0700. When that name is a
// symlink, the directory is made under TMPDIR instead, joined with a backslash. As root, a TMPDIR
// entry owned by uid 65534 is also passed over in favour of .vek-tmp in home, and with no home the
// call returns -1 with an error. TMPDIR is set here without a guard and unset at the end.
TEST(PrivateTempDir, OwnDirectoryOrTheSystemOne) {
  test::TempDir tmp, system_tmp;
  ::setenv("TMPDIR", system_tmp.str().c_str(), 1);
  const std::string leaf = "vek-" + std::to_string(::geteuid());
  Names n;
  n.tmpdir = tmp.str() + "/";
  std::string err;
  ASSERT_EQ(make_private_temp_dir(n, &err), 0) << err;
  EXPECT_EQ(n.private_dir, tmp.str() + "/" + leaf);
  struct stat st;
  ASSERT_EQ(::lstat((tmp / leaf).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Something planted under the name in the shared directory is never used.
  std::filesystem::remove_all(tmp / leaf);
  std::filesystem::create_directories(tmp / "elsewhere");
  std::filesystem::create_symlink(tmp / "elsewhere", tmp / leaf);
  ASSERT_EQ(make_private_temp_dir(n, &err), 0) << err;
  EXPECT_EQ(n.private_dir, system_tmp.str() + "\\" + leaf);
  if (::geteuid() == 0) {  // a directory of another user's
    std::filesystem::remove(system_tmp / leaf);
    std::filesystem::create_directories(system_tmp / leaf);
    ASSERT_EQ(::chown((system_tmp / leaf).c_str(), 65534, 65534), 0);
    n.home = tmp.str();
    ASSERT_EQ(make_private_temp_dir(n, &err), 0) << err;
    EXPECT_EQ(n.private_dir, tmp.str() + "\\.vek-tmp");
    n.home.clear();
    EXPECT_EQ(make_private_temp_dir(n, &err), -1);
    EXPECT_NE(err.find("not a directory of your own"), std::string::npos) << err;
  }
  ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace vek
