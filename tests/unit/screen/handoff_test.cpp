// The hand-off to the outside display programs: classification and the
// multi-media question, the kind marks, the hand-off file, the de-enhance
// command and partread's answer, with stand-in programs in a bin directory.
#include "screen/handoff.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "config/settings.h"
#include "folder/content_type.h"
#include "platform/system.h"
#include "screen/open_folder.h"
#include "tests/support/session.h"

namespace vek {
namespace {

// Builds one folder entry: a From_ separator line, fixed From and Subject headers, the caller's
// extra headers, a blank line, then the body, all with CRLF line ends. Tests concatenate several
// results to make a folder of several messages, and the hand-off file checks expect every CRLF to
// come out as a plain newline.
std::string message(std::string_view headers, std::string_view body) {
  return "From joe@x.org Mon Nov  2 10:02:00 2026\r\nFrom: Ada <ada@x.org>\r\nSubject: s\r\n" +
         std::string(headers) + "\r\n" + std::string(body);
}

// Each test gets a fresh session in its own temporary directory, with default settings, mailbox
// sort order, and private and bin directories created inside it. Scripts written by program()
// therefore sit in the session's bin directory, and the hand-off file lands in the private one.
struct HandoffTest : ::testing::Test {
  test::TestSession t;
  Session& s = t.s;
  std::filesystem::path bin = t.dir / "bin";

  HandoffTest() {
    ::unsetenv("NOPARTSHOW");
    set_default_settings(s.opts, s.names);
    s.opts.sortby = SORT_MAILBOX;
    s.folder.headers_per_page = 11;
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(t.dir / "private");
    s.names.private_dir = (t.dir / "private").string();
    s.names.bin_dir = bin.string();
  }
  ~HandoffTest() override { ::unsetenv("NOPARTSHOW"); }

  // Writes the folder text and opens it with newmbox, then makes message 1 (1-based) current. The
  // ASSERTs inside this void helper only return from the helper, so a failed open does not stop
  // the calling test body.
  void open(const std::string& folder_text) {
    test::write_file(t.dir / "folder", folder_text);
    ASSERT_EQ(newmbox(s, (t.dir / "folder").string(), false), 0);
    ASSERT_GE(s.folder.message_count, 1);
    s.folder.current = 1;
  }
  // A stand-in program: a shell script in the bin directory.
  void program(const std::string& name, const std::string& script) {
    // The script's output and arguments are what the tests inspect. It must be executable, hence
    // the chmod to 0755.
    test::write_file(bin / name, "#!/bin/sh\n" + script);
    ::chmod((bin / name).c_str(), 0755);
  }
  // Queues the keys as terminal input before classifying, so any Multi-Media question is answered
  // from them. The message number is 1-based and indexes headers[message - 1].
  int kind_of(int message, std::string_view keys) {
    t.screen.type(keys);
    return display_kind(s, *s.folder.headers[message - 1]);
  }
  // The hand-off file is expected as partshow.tmp in the private directory.
  // EnhanceRunsTheProgramOfTheKind checks that each program receives exactly this path.
  std::string handoff_path() const { return (t.dir / "private" / "partshow.tmp").string(); }
};

// As the cases show, leading spaces, letter case and parameters after ';' are ignored. Only
// text/plain, or a bare "text", counts as plain: "  TEXT/PLAIN ; charset=x" needs no partshow,
// while empty, blank and "texts" all do.
TEST(NeedsPartshow, ParametersAndCaseAreIgnored) {
  struct Case {
    const char* value;
    bool needs;
  } cases[] = {
      {"Text", false},
      {"text/plain", false},
      {"  TEXT/PLAIN ; charset=x", false},
      {"text/plain; charset=utf-8", false},
      {"text/html", true},
      {"multipart/mixed; boundary=x", true},
      {"", true},
      {"   ", true},
      {"texts", true},
      {"application/pgp-signature", true},
  };
  for (const Case& c : cases) EXPECT_EQ(needs_partshow(c.value), c.needs) << c.value;
}

// Each content class maps to one index letter, and plain content maps to a blank.
TEST(KindMark, OneLetterPerContent) {
  MessageHeader h;
  const std::pair<int, char> cases[] = {
      {CONTENT_PLAIN, ' '}, {CONTENT_MIME, 'M'}, {CONTENT_PGP, 'P'}, {CONTENT_PRIVACY, 'S'}};
  for (auto [content, mark] : cases) {
    h.content = content;
    EXPECT_EQ(kind_mark(h), mark) << content;
  }
}

TEST_F(HandoffTest, PlainTextNeedsNoQuestionWhateverItsEncoding) {
  open(
      message("Content-Type: text/plain; charset=utf-8\r\n"
              "Content-Transfer-Encoding: quoted-printable\r\n",
              "caf=C3=A9\r\n"));
  EXPECT_EQ(s.folder.headers[0]->content, CONTENT_PLAIN);
  // No keys are queued, so DISPLAY_PLAIN here also proves no question waited for an answer. The
  // grid check confirms nothing about Multi-Media was drawn.
  EXPECT_EQ(kind_of(1, ""), DISPLAY_PLAIN);
  EXPECT_EQ(t.screen.grid.find_row("Multi-Media"), -1);
}

TEST_F(HandoffTest, MultiMediaQuestionAnswers) {
  const std::string mime = message(
      "MIME-Version: 1.0\r\nContent-Type: Multipart/Mixed;\r\n"
      "\tboundary=\"b\"\r\n",
      "--b\r\nContent-Type: image/png\r\n\r\nx\r\n--b--\r\n");
  open(mime);
  // The Content-Type header is folded onto a tab-led continuation line, and the message is still
  // classed as CONTENT_MIME.
  EXPECT_EQ(s.folder.headers[0]->content, CONTENT_MIME);
  struct Case {
    const char* keys;
    int kind;
  } cases[] = {
      {"y", DISPLAY_MIME},       {"Y", DISPLAY_MIME},   {"n", DISPLAY_PLAIN},
      {"q", DISPLAY_PLAIN},      {"\r", DISPLAY_PLAIN}, {" ", DISPLAY_PLAIN},
      {"xz\033y", DISPLAY_MIME},  // other keys ignored
      {"", DISPLAY_PLAIN},        // end of input
      {"\033[A", DISPLAY_MIME},   // an extended key
  };
  // Only y, Y or an extended key choose DISPLAY_MIME. n, q, return, space and end of input choose
  // plain, and keys such as x, z or a lone ESC are skipped until an answer arrives. The second
  // check requires every queued key to be read, so nothing is left over for the next case.
  for (const Case& c : cases) {
    EXPECT_EQ(kind_of(1, c.keys), c.kind) << c.keys;
    EXPECT_EQ(t.screen.next, t.screen.keys.size()) << c.keys;
  }
  // These rows hold the question from the last case. The type line shows the first line of the
  // folded header in lower case, and the prompt row ends with the echoed answer.
  EXPECT_EQ(t.screen.grid.row(17), "This message contains a Multi-Media Document of type");
  EXPECT_EQ(t.screen.grid.row(18), "multipart/mixed;");
  EXPECT_EQ(t.screen.grid.row(21), "Do you want to display it as Multi-Media? y/n (n)Yes");

  // NOPARTSHOW: shown as text without a question.
  ::setenv("NOPARTSHOW", "", 1);
  t.screen.out.clear();
  // With NOPARTSHOW set, even to an empty value, the question is skipped. The queued 'y' has no
  // effect, and nothing about Multi-Media is written.
  EXPECT_EQ(kind_of(1, "y"), DISPLAY_PLAIN);
  EXPECT_EQ(t.screen.out.find("Multi-Media"), std::string::npos);
}

// Mail whose main body is text is shown decoded at once; the question is
// for a body the terminal cannot show.
TEST_F(HandoffTest, OnlyABodyThatIsNotTextIsAskedAbout) {
  const std::string mixed = "Content-Type: multipart/mixed; boundary=b\r\n";
  const std::string png = "--b\r\nContent-Type: image/png\r\n\r\nx\r\n";
  const std::string text = "--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n";
  const std::string attached =
      "--b\r\nContent-Type: text/plain\r\nContent-Disposition: attachment\r\n\r\nhi\r\n";
  struct Case {
    const char* name;
    std::string headers, body;
    bool asked;
  } cases[] = {
      {"alternative", "Content-Type: multipart/alternative; boundary=b\r\n",
       "--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n--b\r\nContent-Type: "
       "text/html\r\n\r\n<p>hi</p>\r\n--b--\r\n",
       false},
      {"HTML only", "Content-Type: text/html; charset=utf-8\r\n", "<p>hi</p>\r\n", false},
      {"text, then two attachments", mixed, text + png + png + "--b--\r\n", false},
      {"related, its first part an alternative", "Content-Type: multipart/related; boundary=b\r\n",
       "--b\r\nContent-Type: multipart/alternative; boundary=c\r\n\r\n--c\r\nContent-Type: "
       "text/html\r\n\r\n<p>x</p>\r\n--c--\r\n" +
           png + "--b--\r\n",
       false},
      {"an image first", mixed, png + text + "--b--\r\n", true},
      {"a text attachment first", mixed, attached + "--b--\r\n", true},
      {"a PDF alone", "Content-Type: application/pdf\r\n", "x\r\n", true},
      {"signed", "Content-Type: multipart/signed; boundary=b\r\n", text + "--b--\r\n", true},
  };
  // Each case reopens the folder and clears the output so that only this case's output is checked.
  // Keys and the read position are reset afterwards because an unasked case may leave its 'y'
  // unread for the next question.
  for (const Case& c : cases) {
    open(message("MIME-Version: 1.0\r\n" + c.headers, c.body));
    t.screen.out.clear();
    EXPECT_EQ(kind_of(1, "y"), c.asked ? DISPLAY_MIME : DISPLAY_PLAIN) << c.name;
    EXPECT_EQ(t.screen.out.find("Multi-Media") != std::string::npos, c.asked) << c.name;
    t.screen.keys.clear();
    t.screen.next = 0;
  }
  // askmime: every MIME message is asked about.
  s.opts.askmime = 1;
  open(message("MIME-Version: 1.0\r\nContent-Type: text/html\r\n", "<p>hi</p>\r\n"));
  EXPECT_EQ(kind_of(1, "y"), DISPLAY_MIME);
}

TEST_F(HandoffTest, PgpAndPemNeedNoQuestionEvenWithNoPartshow) {
  open(
      message("", "-----BEGIN PGP SIGNED MESSAGE-----\r\nhi\r\n") + "\r\n" +
      message("Content-Type: multipart/signed; boundary=b\r\n", "-----BEGIN PGP MESSAGE-----\r\n") +
      "\r\n" + message("", "-----BEGIN PRIVACY-ENHANCED MESSAGE-----\r\n"));
  // The three messages are: an inline PGP-signed body, a multipart/signed message with a PGP body,
  // and a PEM body.
  ASSERT_EQ(s.folder.message_count, 3);
  EXPECT_EQ(kind_of(1, ""), DISPLAY_PGP);
  // Message 2 is multipart, so the question is shown and the 'n' is read, yet the PGP content
  // still sets the kind. After NOPARTSHOW is set, no key is needed and both kinds stay the same.
  EXPECT_EQ(kind_of(2, "n"), DISPLAY_PGP);  // the question is asked, but PGP decides
  EXPECT_EQ(kind_of(3, ""), DISPLAY_PEM);
  ::setenv("NOPARTSHOW", "1", 1);
  EXPECT_EQ(kind_of(2, ""), DISPLAY_PGP);
  EXPECT_EQ(kind_of(3, ""), DISPLAY_PEM);
}

TEST_F(HandoffTest, HandoffFileIsTheMessageExactly) {
  std::string long_line(1500, 'x');
  open(message("Content-Type: text/html\r\n",
               "a\r\r\nFrom the start\r\n" + long_line + "\r\n\r\n\r\n") +
       message("", "next message\r\n"));
  ASSERT_EQ(s.folder.message_count, 2);
  std::string err;
  // The expected text shows the hand-off file starts after the From_ line and that CRLF and
  // "\r\r\n" each become one newline. A body line starting with "From " is kept as is, the
  // 1500-character line stays whole, trailing blank lines are kept, and writing stops before the
  // next message.
  ASSERT_EQ(write_handoff_file(s, *s.folder.headers[0], handoff_path(), &err), 0) << err;
  EXPECT_EQ(test::read_file(handoff_path()),
            "From: Ada <ada@x.org>\nSubject: s\nContent-Type: text/html\n\na\nFrom the start\n" +
                long_line + "\n\n\n");
  struct stat st {};
  ASSERT_EQ(::stat(handoff_path().c_str(), &st), 0);
  // Only owner read and write may be set, checked under the 0777 permission mask.
  EXPECT_EQ(st.st_mode & 0777, 0600);

  // A link planted under the name is replaced, never written through.
  std::string target = (t.dir / "victim").string();
  test::write_file(target, "keep");
  std::filesystem::remove(handoff_path());
  std::filesystem::create_symlink(target, handoff_path());
  ASSERT_EQ(write_handoff_file(s, *s.folder.headers[1], handoff_path(), &err), 0) << err;
  // The link's target keeps its text while the path now holds message 2. That message has no
  // Content-Type line because message() was given no extra headers.
  EXPECT_EQ(test::read_file(target), "keep");
  EXPECT_EQ(test::read_file(handoff_path()), "From: Ada <ada@x.org>\nSubject: s\n\nnext message\n");
}

TEST_F(HandoffTest, EnhanceRunsTheProgramOfTheKind) {
  open(message("Content-Type: multipart/mixed; boundary=b\r\n", "--b\r\n\r\nbody\r\n--b--\r\n"));
  // Each script writes its name and arguments into "ran" and copies its second argument into
  // "copy". The expected "name -d path" line thus shows that every program gets -d and then the
  // hand-off file path.
  for (const char* name : {"partshow", "pgpshow", "pemshow"})
    program(name, "echo \"" + std::string(name) + " $*\" >\"" + (t.dir / "ran").string() +
                      "\"; cp \"$2\" \"" + (t.dir / "copy").string() + "\"\n");
  // A plain kind runs no program and returns a blank.
  EXPECT_EQ(show_enhanced(s, DISPLAY_PLAIN), ' ');
  EXPECT_FALSE(std::filesystem::exists(t.dir / "ran"));

  const std::pair<int, const char*> kinds[] = {
      {DISPLAY_MIME, "partshow"}, {DISPLAY_PGP, "pgpshow"}, {DISPLAY_PEM, "pemshow"}};
  for (auto [kind, name] : kinds) {
    t.screen.type("k");
    // The queued 'k' must be consumed, showing a key is read after the program ends. Because "ran"
    // is rewritten with '>', each pass sees only its own program's line.
    EXPECT_EQ(show_enhanced(s, kind), 0);
    EXPECT_EQ(t.screen.next, t.screen.keys.size());  // the key after the program was read
    EXPECT_EQ(test::read_file(t.dir / "ran"), std::string(name) + " -d " + handoff_path() + "\n");
    EXPECT_EQ(test::read_file(t.dir / "copy"),
              "From: Ada <ada@x.org>\nSubject: s\nContent-Type: multipart/mixed; boundary=b\n\n"
              "--b\n\nbody\n--b--\n");
  }
  EXPECT_NE(t.screen.out.find("Privacy Enhanced Mail"), std::string::npos);

  // No hand-off file, no program: the failure is shown and the pager stays.
  s.names.private_dir = (t.dir / "missing").string();
  std::filesystem::remove(t.dir / "ran");
  EXPECT_EQ(show_enhanced(s, DISPLAY_MIME), 0);
  EXPECT_FALSE(std::filesystem::exists(t.dir / "ran"));
  EXPECT_NE(t.screen.grid.row(23).find("Cannot hand the message over"), std::string::npos);
}

// Switches into the temporary directory because the scripts write partinfo.$$$ by relative name
// and the tests look for it there. The destructor restores the old directory for later tests.
struct ExtendedInputTest : HandoffTest {
  std::filesystem::path old_cwd = std::filesystem::current_path();
  ExtendedInputTest() { std::filesystem::current_path(t.dir.str()); }
  ~ExtendedInputTest() override { std::filesystem::current_path(old_cwd); }
  int run(std::string* type, std::string* enc, std::string* err) {
    return extended_input(s, (t.dir / "msg file").string(), type, enc, err);
  }
};

TEST_F(ExtendedInputTest, TakesTheAnswerOrReportsTheFailure) {
  std::string type, enc, err;
  // partread answers: the file is taken and removed.
  program("partread", "[ \"$1\" = '" + (t.dir / "msg file").string() +
                          "' ] || exit 3\nprintf 'image/png\\r\\nBASE64\\n' >'partinfo.$$$'\n");
  // The information file holds the type on line one and the encoding on line two. The trailing CR
  // on the first line does not end up in the type, and the file is removed once read.
  ASSERT_EQ(run(&type, &enc, &err), 0) << err;
  EXPECT_EQ(type, "image/png");
  EXPECT_EQ(enc, "BASE64");
  EXPECT_FALSE(std::filesystem::exists(t.dir / "partinfo.$$$"));
  EXPECT_NE(t.screen.out.find("Extended Message Input"), std::string::npos);

  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"exit 1\n", "partread failed (exit status 1)"},
      {"exit 0\n", "partread left no information file"},
      {"printf 'text/plain\\033[2J\\nBASE64\\n' >'partinfo.$$$'\n",
       "partread's information file is not usable"},
      {"printf 'text/plain\\n' >'partinfo.$$$'\n", "partread's information file is not usable"},
  };
  // Each failing script is paired with a stale information file from before. The "left no
  // information file" case shows that old file is not read, and every case must end with -1, the
  // given error, an empty type and no file left.
  for (const Case& c : cases) {
    program("partread", c.script);
    // An answer left over from before must not count.
    test::write_file(t.dir / "partinfo.$$$", "audio/basic\nBASE64\n");
    type = enc = err = "";
    EXPECT_EQ(run(&type, &enc, &err), -1) << c.script;
    EXPECT_EQ(err, c.error) << c.script;
    EXPECT_EQ(type, "");
    EXPECT_FALSE(std::filesystem::exists(t.dir / "partinfo.$$$"));
  }
  // No partread at all.
  std::filesystem::remove(bin / "partread");
  EXPECT_EQ(run(&type, &enc, &err), -1);
}

}  // namespace
}  // namespace vek
