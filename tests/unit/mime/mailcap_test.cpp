/*
 * Tests reading, writing, matching and loading of mailcap files, and the expansion of their
 * commands. read_text turns text into a MailcapList by calling parse_mailcap_entry until it
 * returns false. write_mailcap is checked as its inverse, including over the shared corpus files.
 * The expansion tests pass CommandValues through expand_mailcap_command and run_mailcap_entry and
 * check that inserted values carry no shell characters and that file names lose their path parts.
 * One test changes HOME and MAILCAPS to check the order of the terminal's mailcap files.
 */
#include "mime/mailcap.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "mime/viewer.h"
#include "platform/fs.h"
#include "platform/private_file.h"
#include "tests/support/corpus.h"
#include "tests/support/temp_dir.h"

namespace vek {
namespace {

// parse_mailcap_entry moves pos past each entry it reads. An invalid line is skipped with a note,
// and a false return ends the loop.
MailcapList read_text(std::string_view text, std::vector<std::string>* notes = nullptr) {
  MailcapList list;
  std::size_t pos = 0;
  MailcapEntry e;
  while (parse_mailcap_entry(text, &pos, &e, notes)) list.push_back(e);
  return list;
}

TEST(Mailcap, Reading) {
  std::vector<std::string> notes;
  MailcapList l = read_text(
      "# comment ; kept\n"
      "\n"
      "text/plain; notepad %s; needsterminal; x-opt=1; test=test -n \"$X\"\n"
      "image/*; view\\; more \\%s \\\\; copiousoutput\n"
      "app/x; one \\\n  two; file-extension=txt ; flag\n"
      "broken line\n",
      &notes);
  // Five non-empty lines give four entries. The comment becomes an entry of type "#" whose command
  // is the whole line, and the broken line is dropped with a note.
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0].type, "#");
  EXPECT_EQ(l[0].command, "# comment ; kept");
  EXPECT_EQ(l[1].type, "text/plain");
  EXPECT_EQ(l[1].command, "notepad %s");
  EXPECT_TRUE(l[1].needsterminal);
  EXPECT_EQ(*l[1].test, "test -n \"$X\"");
  ASSERT_EQ(l[1].extra.size(), 1u);
  EXPECT_EQ(l[1].extra[0].name, "x-opt");
  EXPECT_EQ(*l[1].extra[0].value, "1");
  // In commands "\;" becomes ";", "\%s" becomes "%%s" so it is not expanded later, and "\\"
  // becomes "\".
  EXPECT_EQ(l[2].command, "view; more %%s \\");
  EXPECT_TRUE(l[2].copiousoutput);
  // A backslash line end joins the next line: "one " plus "  two" gives "one   two", with three
  // blanks.
  EXPECT_EQ(l[3].command, "one   two");
  EXPECT_EQ(*mailcap_field(l[3], "file-extension"), "txt");
  EXPECT_EQ(l[3].extra[1].name, "flag");  // file order kept
  EXPECT_FALSE(l[3].extra[1].value);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "partshow: Ignoring invalid mailcap entry: broken line");
}

// Fields after the command are written with " ; " between them and ';' escaped again. The
// command-less image/gif entry is written as a "#missing command for" comment, so the reread list
// has 3 entries. Writing a second time must give the same text.
TEST(Mailcap, WritingIsTheInverseOfReading) {
  MailcapList l = read_text(
      "#c\ntext/plain; a\\;b \\\\ %s; test=x\\;y; needsterminal; copiousoutput; z=1; w\n");
  l.push_back({"image/gif", "", std::nullopt, false, false, {}});
  std::string text = write_mailcap(l);
  EXPECT_EQ(text,
            "#c\ntext/plain; a\\;b \\\\ %s; test=x\\;y ; needsterminal ; copiousoutput ; z=1 ; w\n"
            "#missing command for image/gif\n");
  MailcapList again = read_text(text);
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[1].command, l[1].command);
  EXPECT_EQ(write_mailcap(read_text(write_mailcap(again))), write_mailcap(again));
}

TEST(Mailcap, Matching) {
  MailcapList l = read_text("Image/GIF; a\nimage/*; view %s\nimage/gif; gifview %s\n*; any\n");
  EXPECT_EQ(find_mailcap_entry(l, "image/gif")->command, "view %s");
  EXPECT_EQ(find_mailcap_entry(l, "image"), nullptr);
  EXPECT_EQ(find_mailcap_entry(l, "text/plain"), nullptr);
  // find_mailcap_type skips the wildcard and returns the exact "image/gif" entry.
  EXPECT_EQ(find_mailcap_type(l, "image/gif")->command, "gifview %s");
}

// While a is missing, b is used. Once a exists, even holding only a comment, a alone is used. The
// size of 1 after the second call also shows that load_mailcap replaces the list's contents.
TEST(Mailcap, SearchPathTakesTheFirstFileWithEntries) {
  test::TempDir dir;
  std::string a = dir.path().string() + "/a", b = dir.path().string() + "/b";
  std::string err;
  ASSERT_EQ(platform::write_private_file(b, "text/plain; bview %s\n", &err), 0);
  MailcapList l;
  ASSERT_EQ(load_mailcap(&l, {a, b}, nullptr), 0);
  EXPECT_EQ(l[0].command, "bview %s");
  ASSERT_EQ(platform::write_private_file(a, "# only a comment\n", &err), 0);
  ASSERT_EQ(load_mailcap(&l, {a, b}, nullptr), 0);
  EXPECT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].type, "#");
}

// Each corpus file must yield entries, survive a write and reread with the same types, commands,
// tests and extra-field counts, and write to the same text again.
TEST(Mailcap, CorporaReadAndWrittenBackUnchangedInMeaning) {
  VEK_NEEDS_SHARED();
  for (const auto& f : std::filesystem::directory_iterator(test::corpus("mailcap"))) {
    MailcapList l;
    std::string err;
    ASSERT_GT(read_mailcap_file(f.path().string(), &l, nullptr, &err), 0) << f.path();
    std::string once = write_mailcap(l);
    MailcapList back = read_text(once);
    ASSERT_EQ(back.size(), l.size()) << f.path();
    for (std::size_t i = 0; i < l.size(); ++i) {
      EXPECT_EQ(back[i].type, l[i].type) << f.path() << " " << i;
      EXPECT_EQ(back[i].command, l[i].command) << f.path() << " " << i;
      EXPECT_EQ(back[i].test, l[i].test) << f.path() << " " << i;
      EXPECT_EQ(back[i].extra.size(), l[i].extra.size()) << f.path() << " " << i;
    }
    EXPECT_EQ(write_mailcap(back), once) << f.path();
  }
}

// Hostile Content-Type values through every command of the corpora's
// mailcap files and the quoting forms: the expansion holds none of the
// shell's special characters, and running the tests creates nothing.
TEST(Mailcap, HostileValuesNeverReachTheShell) {
  VEK_NEEDS_SHARED();
  test::TempDir dir;
  // A command run by a shell on a hostile value would create this marker, which 553 checks is
  // absent.
  const std::string marker = dir.path().string() + "/ran";
  const std::vector<std::string> hostile = {
      "$(touch " + marker + ")",     "`touch " + marker + "`",        "x;touch " + marker,
      "x'; touch " + marker + "; '", "x\"; touch " + marker + "; \"", "a|b&c>d<e\\f\n"};
  MailcapList l;
  for (const auto& f : std::filesystem::directory_iterator(test::corpus("mailcap"))) {
    std::string err;
    (void)read_mailcap_file(f.path().string(), &l, nullptr, &err);
  }
  // These two entries put every placeholder inside single quotes and inside double quotes, in both
  // the command and the test.
  l.push_back(
      {"text/html", "show '%s' '%t' '%{charset}'", "test '%{charset}' = x", false, false, {}});
  l.push_back(
      {"text/html", "show \"%s\" \"%t\" \"%{name}\"", "test \"%{name}\" = x", false, false, {}});
  for (const auto& h : hostile) {
    std::vector<MimeParam> params = {{"charset", h}, {"name", h}, {"boundary", h}};
    CommandValues v;
    v.part_file = "/tmp/vek-parts-x/pshwt000";
    v.content_type = "text/" + h;
    v.params = &params;
    for (const auto& e : l) {
      if (e.type == "#") continue;
      std::string cmd = expand_mailcap_command(e.command, v, false, nullptr, nullptr);
      // The bare placeholders are expanded on their own so that the inserted values alone are
      // checked for shell characters.
      std::string inserted =
          expand_mailcap_command("%t %{charset} %{name}", v, false, nullptr, nullptr);
      EXPECT_EQ(inserted.find_first_of("$`;'\"|&<>\\\n()"), std::string::npos) << inserted;
      // Test lines with placeholders are evaluated through mailcap_test_passes, so a test that
      // reached a shell would leave the marker behind.
      if (e.test && e.test->find('%') != std::string::npos) (void)mailcap_test_passes(e, v);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// %s gives part_file, %t the type, and %{Charset} the charset parameter, matched regardless of
// case and without its quotes. A missing parameter gives "" and %% gives %. The unknown %x is
// dropped with a note, and files counts the single %s.
TEST(Viewer, Expansion) {
  std::vector<MimeParam> params = {{"charset", "\"UTF-8\""}};
  CommandValues v;
  v.part_file = "/d/pshwt001";
  v.filter_input = "/d/pshwt000.foo";
  v.content_type = "text/html";
  v.params = &params;
  std::vector<std::string> notes;
  int files = 0;
  EXPECT_EQ(expand_mailcap_command("v %s %t %{Charset} %{none} 100%% %x", v, false, &files, &notes),
            "v /d/pshwt001 text/html UTF-8 \"\" 100% ");
  EXPECT_EQ(files, 1);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "Ignoring unrecognized format code in mailcap file: %x");
  // With the filter flag, the first %s gives filter_input and the second gives part_file.
  EXPECT_EQ(expand_mailcap_command("conv %s %s", v, true, &files, nullptr),
            "conv /d/pshwt000.foo /d/pshwt001");
  EXPECT_EQ(expand_mailcap_command("a %{open", v, false, &files, &notes), "a open");
  // The leading dashes and the blank are removed, so "--rf /" becomes "rf/".
  EXPECT_EQ(safe_command_value("--rf /"), "rf/");
  // A file name parameter keeps only its last component.
  std::vector<MimeParam> named = {{"name", "../../.ssh/-authorized_keys"}};
  v.params = &named;
  EXPECT_EQ(expand_mailcap_command("cp %s ~/%{name}", v, false, &files, nullptr),
            "cp /d/pshwt001 ~/authorized_keys");
}

// Only the last component after '/' or '\' is kept, and leading dots and dashes are removed. Each
// run of other characters becomes one '_', as in " (" and ")" in "my report (final).pdf". A name
// left empty gets the fallback "part1".
TEST(Viewer, SaveNames) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {"../../etc/passwd", "passwd"},
      {"c:\\x\\y.doc", "y.doc"},
      {"..", "part1"},
      {".hidden", "hidden"},
      {"a\x1b[2Jb", "a_2Jb"},
      {"", "part1"},
      {"/", "part1"},
      {"caf\xc3\xa9.txt", "caf_.txt"},
      {"-rf", "rf"},
      {"../-x", "x"},
      {"..\\..\\.-.profile", "profile"},
      {"my report (final).pdf", "my_report_final_.pdf"},
      {"a'$(touch x)`y`.txt", "a_touch_x_y_.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_save_name(c.in, "part1"), c.want) << c.in;
}

// The part is decoded, passed through the out-filter, which upper-cases it, and then shown with
// cat into output_file. Afterward the part directory is empty and open to its owner only, and
// close_part_files removes it.
TEST(Viewer, OutFilterThenViewerAndPartFilesGone) {
  test::TempDir dir;
  PartShow show;
  show.text = "Content-Type: application/x-foo\nContent-Transfer-Encoding: base64\n\naGVsbG8=\n";
  parse_message(&show);
  MailcapEntry e{"application/x-foo",
                 "cat %s",
                 std::nullopt,
                 false,
                 false,
                 {{"out-filter", std::string("tr a-z A-Z <%s >%s")},
                  {"of-ext", std::string("foo")},
                  {"file-extension", std::string("txt")}}};
  PartFiles files;
  ViewerRun how;
  how.output_file = dir.path().string() + "/out";
  std::string err;
  ASSERT_EQ(run_mailcap_entry(e, show, show.parts[0], &files, how, nullptr, &err), 0) << err;
  std::string out;
  ASSERT_EQ(platform::read_whole_file(how.output_file, &out, &err), 0);
  EXPECT_EQ(out, "HELLO");
  EXPECT_TRUE(std::filesystem::is_empty(files.dir));
  EXPECT_EQ(std::filesystem::status(files.dir).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  std::string gone = files.dir;
  close_part_files(&files);
  EXPECT_FALSE(std::filesystem::exists(gone));
}

// A terminal reads the user's ~/.mailcap first (with the system's after
// it), or what MAILCAPS names; the package's own file always comes last.
TEST(TerminalMailcaps, UserFirstPackageLast) {
  // With HOME at the temp directory and MAILCAPS unset, ~/.mailcap comes first and the package
  // file last; other files may lie between them. With MAILCAPS set, exactly the named file and the
  // package file remain, which also shows that the list is rebuilt on each call.
  test::TempDir dir("vekcaps");
  test::write_file(dir / ".mailcap", "text/html; mine %s; copiousoutput\n");
  test::write_file(dir / "named", "text/html; named %s; copiousoutput\n");
  test::write_file(dir / "package", "text/html; package %s; copiousoutput\n");
  std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", dir.str().c_str(), 1);
  ::unsetenv("MAILCAPS");
  MailcapList list;
  std::vector<std::string> notes;
  load_terminal_mailcaps(&list, (dir / "package").string(), &notes);
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list.front().command, "mine %s");
  EXPECT_EQ(list.back().command, "package %s");
  ::setenv("MAILCAPS", (dir / "named").string().c_str(), 1);
  load_terminal_mailcaps(&list, (dir / "package").string(), &notes);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.front().command, "named %s");
  EXPECT_EQ(list.back().command, "package %s");
  ::unsetenv("MAILCAPS");
  ::setenv("HOME", old_home.c_str(), 1);
}

}  // namespace
}  // namespace vek
