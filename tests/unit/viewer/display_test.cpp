// The display dialog driven headless: its lists for real messages, playing
// parts with recorded viewers (the part files they get, waiting with the
// dialog disabled, parallel documents), File As, and the corpus's decoded
// parts against python's email package.
#include "viewer/display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "mime/mailcap.h"
#include "platform/gui/headless.h"
#include "tests/support/corpus.h"
#include "tests/support/temp_dir.h"
#include "viewer/templates.h"

namespace vek::viewer {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view MAILCAP =
    "text/plain; view %s; file-extension=txt\n"
    "image/*; imgview '%s' %t\n"
    "application/x-foo; viewer %s; out-filter=conv %s %s; of-ext=foo; file-extension=txt\n"
    "application/x-bare; bare\n";

// The parts list numbers these as two documents. Document 1 is the text part plus a parallel pair
// of images: base64 QUJD decodes to ABC and quoted-printable =41=42 to AB. Document 2 holds the
// x-foo part and a type no entry matches.
constexpr std::string_view THREE =
    "From: a@example.org\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"b\"\n"
    "\n"
    "--b\n"
    "Content-Type: text/plain\n"
    "\n"
    "hello\n"
    "--b\n"
    "Content-Type: multipart/parallel; boundary=\"p\"\n"
    "\n"
    "--p\n"
    "Content-Type: image/gif; name=\"x.gif\"\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "QUJD\n"
    "--p\n"
    "Content-Type: image/png\n"
    "Content-Transfer-Encoding: quoted-printable\n"
    "\n"
    "=41=42\n"
    "--p--\n"
    "--b\n"
    "Content-Type: application/x-foo\n"
    "\n"
    "foo data\n"
    "--b\n"
    "Content-Type: application/x-unknown\n"
    "\n"
    "mystery\n"
    "--b--\n";

// Parses one entry after another from pos, which parse_mailcap_entry advances, until it reports no
// further entry.
MailcapList mailcap_of(std::string_view text) {
  MailcapList list;
  std::size_t pos = 0;
  MailcapEntry e;
  while (parse_mailcap_entry(text, &pos, &e, nullptr)) list.push_back(e);
  return list;
}

// The word of a command line that names a file of the run's directory.
std::string part_file_in(const std::string& cmd, const std::string& dir) {
  // Takes the first place the directory appears, so in a filter command the first file named is
  // the one read. For "imgview '/d/pshwt001.gif' image/gif" the word ends at the closing quote,
  // giving /d/pshwt001.gif; the result is empty when the directory is absent.
  std::size_t at = cmd.find(dir);
  if (at == std::string::npos) return {};
  std::size_t end = cmd.find_first_of(" '", at);
  return cmd.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Holds a parsed message with its parts list, a headless UI and recorded processes, and keeps what
// each started command's part file held.
struct Rig {
  gui::Headless ui;
  gui::FakeProcesses procs;
  ViewerContext cx{ui, procs};
  ShownMessage msg;
  std::map<std::string, std::string> seen;  // command line -> bytes of its part file

  explicit Rig(std::string_view message, std::string_view mailcap = MAILCAP) {
    cx.mailcap = mailcap_of(mailcap);
    // A fatal report throws, so it surfaces as an exception inside the test.
    cx.fatal = [](const std::string& t) { throw std::runtime_error(t); };
    msg.name = "m.eml";
    msg.show.text = std::string(message);
    parse_message(&msg.show);
    list_parts(cx.mailcap, &msg);
    procs.on_start = [this](const std::string& cmd) {
      std::string f = part_file_in(cmd, cx.files.dir);
      // The file is read at start because the tests expect it gone afterwards. Returning 2 counts
      // as a started process; -1 is the failed start used in RefusedRuns.
      seen[cmd] = f.empty() ? "" : test::read_file(f);
      return 2;
    };
  }
  // Removes whatever part files a test leaves behind.
  ~Rig() { close_part_files(&cx.files); }
  int files_left() const {
    // Done clears the directory name, so an empty name or a removed directory counts as no files.
    if (cx.files.dir.empty() || !fs::exists(cx.files.dir)) return 0;
    return static_cast<int>(std::distance(fs::directory_iterator(cx.files.dir), {}));
  }
};

TEST(Display, ListsThePartsOfNestedDocuments) {
  Rig r(THREE);
  DisplayDialog dd(r.cx, r.msg);
  gui::Dialog& d = dd.dialog();
  EXPECT_EQ(d.lines(PARTS),
            (std::vector<std::string>{"1.1 M text/plain 5 bytes", "1.2 P image/* x.gif 3 bytes",
                                      "1.3 P image/* 2 bytes", "2.1 M application/x-foo 8 bytes",
                                      "2.2 M text/plain 7 bytes"}));
  EXPECT_EQ(d.lines(INFO),
            (std::vector<std::string>{"m.eml", "From: a@example.org", "Select part to play/view"}));
  EXPECT_EQ(d.selection(PARTS), 0);
  EXPECT_EQ(d.text(COMMAND), "") << "the first selection shows nothing";

  r.ui.show(d);
  ASSERT_TRUE(d.choose(PARTS, 1));
  EXPECT_EQ(d.text(COMMAND), "imgview '%s' %t");
  EXPECT_EQ(d.text(FILE_EXT), "image/*") << "no file-extension: the type";
  // Part 1.2 belongs to the parallel document; the x-foo part chosen next is in a mixed one.
  EXPECT_TRUE(d.checked(PARALLEL));
  EXPECT_FALSE(d.checked(MIXED));
  ASSERT_TRUE(d.choose(PARTS, 3));
  EXPECT_EQ(d.text(FILE_EXT), "txt");
  EXPECT_EQ(d.text(OUT_FILTER), "conv %s %s");
  EXPECT_TRUE(d.checked(MIXED));

  // Clicking the alternate radio replaces the info lines with a three-line explanation of that
  // kind of document.
  ASSERT_TRUE(d.click(ALTERNATE));
  EXPECT_EQ(d.line_count(INFO), 3);
  EXPECT_EQ(d.line(INFO, 1),
            "information but in a different way (resolution). One of the parts is");
}

TEST(Display, NoEntryAtAllLeavesTheHeadersPending) {
  // No entry matches image/gif, so nothing is listed and the headers stay joined on one info line,
  // with no file name before them.
  Rig r("Content-Type: image/gif\nSubject: x\n\nGIF\n", "image/png; v %s\n");
  DisplayDialog dd(r.cx, r.msg);
  EXPECT_EQ(dd.dialog().line_count(PARTS), 0);
  EXPECT_EQ(dd.dialog().lines(INFO), (std::vector<std::string>{"Content-Type: image/gif Subject: x",
                                                               "Select part to play/view"}));
}

// The window names the sender and subject (decoded) and each part's name
// and size; a command typed into the field is the one that runs; File As
// writes the decoded part even when it is offered as text with headers.
TEST(Display, SenderSubjectTypedCommandAndDecodedFileAs) {
  test::TempDir tmp("viewer-pdf");
  // These are the 25 bytes the base64 body decodes to, including a 0x01 and a 0xff byte.
  const std::string pdf = "%PDF-1.4\n\x01\xff binary\n%%EOF\n";
  Rig r(
      "From: =?UTF-8?Q?Ren=C3=A9e?= <r@example.org>\n"
      "Subject: =?UTF-8?Q?Rechnung_f=C3=BCr_Juli?=\n"
      "MIME-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=\"b\"\n\n"
      "--b\nContent-Type: text/plain\n\nsee attached\n"
      "--b\nContent-Type: application/pdf; name=\"Rechnung 2025-07.pdf\"\n"
      "Content-Transfer-Encoding: base64\n\n"
      "JVBERi0xLjQKAf8gYmluYXJ5CiUlRU9GCg==\n--b--\n",
      "text/plain; view %s\n");
  DisplayDialog dd(r.cx, r.msg);
  gui::Dialog& d = dd.dialog();
  EXPECT_EQ(d.lines(INFO),
            (std::vector<std::string>{"m.eml", "From: Renée <r@example.org>",
                                      "Subject: Rechnung für Juli", "Select part to play/view"}));
  // With only a text/plain entry, the PDF is offered as text/plain, yet it is still listed with
  // its name and decoded size.
  EXPECT_EQ(d.lines(PARTS),
            (std::vector<std::string>{"1.1 M text/plain 12 bytes",
                                      "1.2 M text/plain Rechnung 2025-07.pdf 25 bytes"}));
  r.ui.show(d);
  ASSERT_TRUE(d.choose(PARTS, 1));
  const std::string target = (tmp / "r.pdf").string();
  r.ui.file_answers = {target};
  d.press(FILE_AS);
  // The sender's name, in safe characters, is only offered.
  EXPECT_EQ(r.ui.file_requests.back().name, "Rechnung_2025-07.pdf");
  // The saved file holds the decoded bytes, with no headers.
  EXPECT_EQ(test::read_file(target), pdf);

  ASSERT_TRUE(d.type(COMMAND, "mine %s"));
  ASSERT_TRUE(d.press(DO_ONE));
  // The typed command is the one started, with %s filled in.
  EXPECT_TRUE(r.procs.commands.back().starts_with("mine ")) << r.procs.commands.back();
  ASSERT_TRUE(d.choose(PARTS, 0));
  ASSERT_TRUE(d.choose(PARTS, 1));
  EXPECT_EQ(d.text(COMMAND), "mine %s") << "the typed command stays with the part";
  d.press(DO_ONE);
  EXPECT_TRUE(r.procs.commands.back().starts_with("mine "));
}

TEST(Display, DoOneWaitsWithTheDialogDisabledAndRemovesTheFile) {
  Rig r(THREE);
  DisplayDialog dd(r.cx, r.msg);
  gui::Dialog& d = dd.dialog();
  r.ui.show(d);
  std::vector<bool> enabled_while_waiting;
  r.ui.on_wait = [&] { enabled_while_waiting.push_back(d.enabled()); };
  ASSERT_TRUE(d.press(DO_ONE));
  ASSERT_EQ(r.procs.commands.size(), 1u);
  const std::string& cmd = r.procs.commands[0];
  // Part files sit in the run's directory under the pshwt prefix, with the entry's txt extension.
  EXPECT_TRUE(cmd.starts_with("view " + r.cx.files.dir + "/pshwt")) << cmd;
  EXPECT_TRUE(cmd.ends_with(".txt")) << cmd;
  // The body's last newline belongs to the boundary line, so the file holds hello without it.
  EXPECT_EQ(r.seen[cmd], "hello");
  // Both wait rounds see the dialog disabled; afterwards it is enabled again, with the file
  // removed and no timer left.
  EXPECT_EQ(enabled_while_waiting, (std::vector<bool>{false, false}));
  EXPECT_TRUE(d.enabled());
  EXPECT_EQ(r.files_left(), 0);
  EXPECT_EQ(r.ui.running_timers(), 0);
  EXPECT_EQ(d.lines(INFO),
            (std::vector<std::string>{"Play part 1 of document 1", "Executing....", cmd}));
  // The part shown with its headers as text, for a type without an entry.
  d.choose(PARTS, 4);
  d.press(DO_ONE);
  // For the x-unknown part, the file holds its header, a blank line and then the body.
  EXPECT_EQ(r.seen[r.procs.commands.back()], "Content-Type: application/x-unknown\n\nmystery");
}

TEST(Display, DoAllOfAParallelDocumentStartsAllThenWaits) {
  Rig r(THREE);
  DisplayDialog dd(r.cx, r.msg);
  gui::Dialog& d = dd.dialog();
  r.ui.show(d);
  int most_running = 0;
  r.ui.on_wait = [&] {
    most_running = std::max(most_running, r.procs.running());
    EXPECT_FALSE(d.enabled());
  };
  d.choose(PARTS, 2);
  // With part 1.3 chosen, DO_ALL plays the whole of document 1 and skips document 2.
  ASSERT_TRUE(d.press(DO_ALL));
  // The whole of document 1: its text part waited for, then both images.
  ASSERT_EQ(r.procs.commands.size(), 3u);
  // The text viewer is waited for before the images start, so at most the two image viewers run
  // together.
  EXPECT_EQ(most_running, 2);
  EXPECT_EQ(r.seen[r.procs.commands[0]], "hello");
  // Decoded, and the content type of each part for %t.
  EXPECT_EQ(r.seen[r.procs.commands[1]], "ABC");
  EXPECT_TRUE(r.procs.commands[1].ends_with("' image/gif")) << r.procs.commands[1];
  EXPECT_EQ(r.seen[r.procs.commands[2]], "AB");
  EXPECT_EQ(dd.running(), 0);
  EXPECT_EQ(r.files_left(), 0);
  EXPECT_TRUE(d.enabled());
  EXPECT_EQ(
      d.lines(INFO),
      (std::vector<std::string>{
          "Play multiple parts", "of document 1 in parallel", "Executing....", r.procs.commands[0],
          "Executing....", r.procs.commands[1], "Without waiting", "Executing....",
          r.procs.commands[2], "Without waiting", "Skip part 1 of document 2",
          "Skip part 2 of document 2", "Wait for all the parts to finish", "Done."}));
}

TEST(Display, DoOneOfAParallelPartRemovesItsFileWhenItEnds) {
  Rig r(THREE);
  DisplayDialog dd(r.cx, r.msg);
  r.ui.show(dd.dialog());
  dd.dialog().choose(PARTS, 1);
  dd.dialog().press(DO_ONE);
  // A part of a parallel document is not waited for, so the dialog stays enabled and the file
  // stays until the process ends.
  EXPECT_TRUE(dd.dialog().enabled()) << "not waited for";
  EXPECT_EQ(dd.running(), 1);
  EXPECT_EQ(r.files_left(), 1);
  // Each of four event rounds succeeds; after them the process has ended, and its file and timer
  // are gone.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(r.ui.wait_events());
  EXPECT_EQ(dd.running(), 0);
  EXPECT_EQ(r.files_left(), 0);
  EXPECT_EQ(r.ui.running_timers(), 0);
}

TEST(Display, OutFilterRunsFirstOnItsOwnFile) {
  Rig r(THREE);
  DisplayDialog dd(r.cx, r.msg);
  r.ui.show(dd.dialog());
  dd.dialog().choose(PARTS, 3);
  dd.dialog().press(DO_ONE);
  ASSERT_EQ(r.procs.commands.size(), 2u);
  const std::string dir = r.cx.files.dir;
  // The filter runs first. Its input is the part file, numbered 001 with the of-ext extension, and
  // its second argument is the viewer's file, numbered 000 with the entry's txt extension.
  EXPECT_EQ(r.procs.commands[0], "conv " + dir + "/pshwt001.foo " + dir + "/pshwt000.txt");
  // part_file_in picks the first directory path in the line, here the filter's input holding foo
  // data.
  EXPECT_EQ(r.seen[r.procs.commands[0]], "foo data");
  EXPECT_EQ(r.procs.commands[1], "viewer " + dir + "/pshwt000.txt");
  EXPECT_EQ(r.files_left(), 0);
}

TEST(Display, RefusedRuns) {
  struct Case {
    std::string_view mailcap, message, caption, trace;
    int started;
  };
  // A command without %s and a part with an empty body are both refused before any process starts.
  // Each gets its own trace line under the ExecuteMailcapEntry caption.
  const Case cases[] = {
      {"text/plain; bare\n", "\nbody\n", "ExecuteMailcapEntry", "Opps...", 0},
      {"text/plain; view %s\n", "\n", "ExecuteMailcapEntry", "Empty file", 0},
  };
  for (const auto& c : cases) {
    Rig r(c.message, c.mailcap);
    std::vector<std::string> trace;
    r.ui.on_modal = [&](gui::Dialog& d) { trace = d.lines(TRACE_LIST); };
    DisplayDialog dd(r.cx, r.msg);
    r.ui.show(dd.dialog());
    dd.dialog().press(DO_ONE);
    EXPECT_EQ(r.ui.modal_captions, std::vector<std::string>{std::string(c.caption)});
    EXPECT_EQ(trace, std::vector<std::string>{std::string(c.trace)});
    EXPECT_EQ(static_cast<int>(r.procs.commands.size()), c.started);
    EXPECT_EQ(r.files_left(), 0);
  }
  // A program that cannot be started: its command line in the trace.
  Rig r("\nbody\n", "text/plain; view %s\n");
  // Returning -1 makes the start fail; the trace then gets the command line as its second line,
  // under the caption system.
  r.procs.on_start = [](const std::string&) { return -1; };
  std::vector<std::string> trace;
  r.ui.on_modal = [&](gui::Dialog& d) { trace = d.lines(TRACE_LIST); };
  DisplayDialog dd(r.cx, r.msg);
  r.ui.show(dd.dialog());
  dd.dialog().press(DO_ONE);
  EXPECT_EQ(r.ui.modal_captions, std::vector<std::string>{"system"});
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_TRUE(trace[1].starts_with("view ")) << trace[1];
  EXPECT_EQ(r.files_left(), 0);
}

TEST(Display, FileAsAsksBeforeReplacing) {
  test::TempDir tmp("viewer-save");
  Rig r(THREE);
  DisplayDialog dd(r.cx, r.msg);
  gui::Dialog& d = dd.dialog();
  r.ui.show(d);
  const std::string target = (tmp / "x.gif").string();
  d.choose(PARTS, 1);
  r.ui.file_answers = {target};
  d.press(FILE_AS);
  ASSERT_EQ(r.ui.file_requests.size(), 1u);
  // The image entry has no file-extension, so the filter offers all files; the text part with txt
  // later gets a Save file filter.
  EXPECT_EQ(r.ui.file_requests[0].filter, "Mailcap file (*.*)|*.*||");
  EXPECT_EQ(r.ui.file_requests[0].name, "x.gif") << "the part's own name offered";
  EXPECT_EQ(test::read_file(target), "ABC");

  d.choose(PARTS, 2);
  r.ui.file_answers = {target};
  // The target now exists, so one question is asked, and a no answer leaves ABC in place.
  r.ui.ask_answers = {false};
  d.press(FILE_AS);
  EXPECT_EQ(r.ui.questions.size(), 1u);
  EXPECT_EQ(test::read_file(target), "ABC") << "kept when the user says no";
  r.ui.file_answers = {target};
  r.ui.ask_answers = {true};
  d.press(FILE_AS);
  EXPECT_EQ(test::read_file(target), "AB");

  d.choose(PARTS, 0);
  r.ui.file_answers = {(tmp / "no" / "such" / "dir").string()};
  d.press(FILE_AS);
  EXPECT_EQ(r.ui.file_requests.back().filter, "Save file (*.txt)|*.txt|All files (*.*)|*.*||");
  ASSERT_EQ(r.ui.boxes.size(), 1u) << "a failed write is reported";
  EXPECT_EQ(r.ui.boxes[0].caption, "File As");
  // The path that cannot be written leaves only x.gif in the temp directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), {}), 1) << "no file left over";
}

TEST(Display, SystemMenuAndDone) {
  Rig r(THREE);
  DisplayDialog dd(r.cx, r.msg);
  gui::Dialog& d = dd.dialog();
  r.ui.show(d);
  std::vector<std::string> menu;
  for (const auto& m : d.system_menu()) menu.push_back(m.text);
  EXPECT_EQ(menu, (std::vector<std::string>{"&Restore", "", "&About", "&Edit Mailcap", "", "&Close",
                                            "Mi&nimise"}));
  d.system_command(ABOUT_COMMAND);
  d.system_command(EDIT_MAILCAP_COMMAND);
  EXPECT_EQ(r.ui.modal_captions,
            (std::vector<std::string>{"About DIVA zod Avudari", "Mailcap Config"}));
  d.system_command(MINIMISE_COMMAND);
  EXPECT_TRUE(d.minimised());
  d.system_command(gui::RESTORE_COMMAND);
  EXPECT_FALSE(d.minimised());
  d.choose(PARTS, 1);
  d.press(DO_ONE);  // a parallel part: still running at Done
  ASSERT_EQ(r.files_left(), 1);
  d.press(DONE);
  EXPECT_FALSE(d.open());
  EXPECT_EQ(r.files_left(), 0);
  // Done removes the running part's file and clears the directory name.
  EXPECT_TRUE(r.cx.files.dir.empty());
}

// Every leaf of some real messages, as a viewer gets it, against python.
TEST(DisplayCorpus, PartFilesEqualPythonsDecoding) {
  VEK_NEEDS_SHARED();
  const char* files[] = {"mime/mimetools_multi-nested.msg", "mime/mimetools_german-qp.msg",
                         "mime/mimekit_japanese.eml", "mime/mimetools_mp-msg-rfc822.msg",
                         "mime/mimetools_re-fwd.msg"};
  test::TempDir tmp("viewer-corpus");
  for (const char* name : files) {
    const std::string path = test::corpus(name);
    // A corpus file that is absent is skipped.
    if (!fs::exists(path)) continue;
    // Every major type maps to view %s, so each leaf gets a part file.
    Rig r(test::read_file(path),
          "*/*; view %s\ntext/*; view %s\nimage/*; view %s\n"
          "application/*; view %s\nmessage/*; view %s\naudio/*; view %s\n"
          "video/*; view %s\n");
    DisplayDialog dd(r.cx, r.msg);
    gui::Dialog& d = dd.dialog();
    r.ui.show(d);
    std::string ours;
    for (int i = 0; i < d.line_count(PARTS); ++i) {
      d.choose(PARTS, i);
      d.press(DO_ONE);
      const std::string out = (tmp / ("p" + std::to_string(i))).string();
      // What each viewer was given is copied to p<i>, since the runner removes its own file.
      test::write_file(out, r.seen[r.procs.commands.back()]);
      ours += out + "\n";
    }
    // python's leaves, in order, each compared with our file of that number.
    const std::string script = (tmp / "cmp.py").string();
    // The script walks the message's non-multipart parts in order and checks that the counts
    // match. It then compares each decoded payload, taking a missing one as empty, with the file
    // in the same position.
    test::write_file(script,
                     "import email, sys\n"
                     "msg = email.message_from_bytes(open(sys.argv[1], 'rb').read())\n"
                     "leaves = [p for p in msg.walk() if not p.is_multipart()]\n"
                     "ours = open(sys.argv[2]).read().split()\n"
                     "assert len(leaves) == len(ours), (len(leaves), len(ours))\n"
                     "for p, f in zip(leaves, ours):\n"
                     "    want = p.get_payload(decode=True) or b''\n"
                     "    got = open(f, 'rb').read()\n"
                     "    assert want == got, (f, want[:60], got[:60])\n");
    test::write_file(tmp / "ours", ours);
    const std::string cmd = "python3 " + script + " " + path + " " + (tmp / "ours").string();
    // std::system returns 0 only when python3 exits with status 0, that is, when no assertion
    // failed.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << name;
  }
}

}  // namespace
}  // namespace vek::viewer
