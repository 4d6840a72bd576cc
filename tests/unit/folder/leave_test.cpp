// Leaving a folder and writing messages out: the question matrix with its
// summaries, copy_message's line rules, the write-back (only the tail, the
// head's bytes untouched, the size check), storing, and appending to files
// of every style.
#include "folder/leave.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "folder/copy_message.h"
#include "folder/mbox.h"
#include "folder/read_headers.h"
#include "folder/store.h"
#include "platform/fs.h"
#include "tests/support/temp_dir.h"

namespace vek {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// A fixed clock shared by from_line, the write-back setup and the append setup, so every generated
// separator line and date comes out the same on each run and can be compared byte for byte.
constexpr std::int64_t NOW = 631195200;

std::string msg(int k, std::string_view extra = "", std::string_view body = "") {
  std::string n = std::to_string(k);
  return "From a" + n + "@x.org Tue Jan 18 12:34:56 1994\nFrom: A <a" + n + "@x.org>\nSubject: m" +
         n + "\n" + std::string(extra) + "\n" +
         (body.empty() ? "body " + n + "\n" : std::string(body)) + "\n";
}

// The separator line the code writes for a message that brings no From_ line of its own. It is
// built with the fixed NOW, so the expected strings can contain it exactly.
std::string new_from() {
  return from_line("mailer-daemon", NOW);
}

// A folder file opened and scanned as the program does (the incoming
// mailbox through a byte copy).
struct Opened {
  // Declared first, so it is built before path uses it and destroyed after f. The store is closed
  // before the directory goes.
  TempDir dir{"vekleave"};
  FolderState f;
  std::string path;
  // Writes the text, then opens and scans it the way the program does. An incoming mailbox is
  // marked SPOOL_FOLDER and given a copy path inside the temp directory. EXPECT is used rather
  // than ASSERT, so a failed open or scan is recorded but the object is still built.
  Opened(std::string_view text, bool incoming, std::string_view name = "folder") {
    path = (dir / name).string();
    write_file(path, text);
    f.folder_path = path;
    f.folder_type = incoming ? SPOOL_FOLDER : ORDINARY_FOLDER;
    if (incoming) f.temp_copy_path = (dir / "copy").string();
    f.store = make_store(path);
    int error = 0;
    EXPECT_EQ(f.store->open(f, false, &error), OpenStatus::OPENED);
    ScanSetup setup;
    setup.reader.incoming = incoming;
    ScanReport r;
    f.store->scan(f, false, setup, &r);
    EXPECT_EQ(r.status, ScanStatus::OK);
  }
  // Keeps every file the write-back may touch inside the temp directory: the received folder,
  // temporaries named from "snd1" and the rescue file. Tests check afterwards that "snd1" is gone.
  // The 200 ms lock wait keeps a blocked lock from stalling the test.
  WriteBackSetup setup() const {
    WriteBackSetup w;
    w.received = (dir / "received").string();
    w.temp_dir = dir.str();
    w.temp_base = "snd1";
    w.rescue_path = (dir / "emergncy.mbx").string();
    w.now = NOW;
    w.lock_wait_ms = 200;
    return w;
  }
};

// --- the questions ------------------------------------------------------------

TEST(LeaveSummary, EveryForm) {
  // k, s and d are the keep, store and delete counts in the order leave_summary takes them. The
  // cases show the rules. A count of 1 is singular. A single non-zero category reads "all
  // messages", or just "message" when it is 1. Two categories are joined by "and", three by commas
  // and ", and". All zero gives the empty string.
  struct Case {
    int k, s, d;
    const char* want;
  } cases[] = {
      {3, 2, 1, "[Keeping 3 messages, storing 2, and deleting 1.]"},
      {1, 2, 0, "[Keeping 1 message and storing 2.]"},
      {2, 0, 5, "[Keeping 2 messages and deleting 5.]"},
      {2, 0, 0, "[Keeping all messages.]"},
      {1, 0, 0, "[Keeping message.]"},
      {0, 1, 1, "[Storing 1 message and deleting 1.]"},
      {0, 3, 0, "[Storing all messages.]"},
      {0, 1, 0, "[Storing message.]"},
      {0, 0, 4, "[Deleting all messages.]"},
      {0, 0, 0, ""},
  };
  // Streams the expected text so a failure names its case.
  for (const Case& c : cases) EXPECT_EQ(leave_summary({c.k, c.s, c.d}), c.want) << c.want;
}

// Messages: 1 deleted+read, 2 read, 3 unread, 4 unread (incoming) .
TEST(LeaveQuestions, Matrix) {
  struct Case {
    const char* name;
    // The three a-flags apply only when ask is false. resync cuts the questions down to the delete
    // question alone.
    bool incoming, resync, ask, adel, astore, akeep;
    std::string answers;             // keys typed, in order of the questions
    std::vector<std::string> asked;  // the questions, with their defaults
    int ret;
    const char* summary;
  } cases[] = {
      {"ordinary: only the delete question",
       false,
       false,
       true,
       false,
       false,
       true,
       "y",
       {"Delete message? (y/n) [n]"},
       0,
       "[Keeping 3 messages and deleting 1.]"},
      {"ordinary: delete refused keeps all",
       false,
       false,
       true,
       false,
       false,
       true,
       "n",
       {"Delete message? (y/n) [n]"},
       0,
       "[Keeping all messages.]"},
      {"incoming: delete, store read, keep unread",
       true,
       false,
       true,
       false,
       false,
       true,
       "yyy",
       {"Delete message? (y/n) [n]", "Move read message to \"received\" folder? (y/n) [n]",
        "Keep unread messages in incoming mailbox? (y/n) [y]"},
       0,
       "[Keeping 2 messages, storing 1, and deleting 1.]"},
      {"incoming: 'n' to the delete question asks about it as read",
       true,
       false,
       true,
       false,
       false,
       true,
       "nyy",
       {"Delete message? (y/n) [n]", "Move read messages to \"received\" folder? (y/n) [n]",
        "Keep unread messages in incoming mailbox? (y/n) [y]"},
       0,
       "[Keeping 2 messages and storing 2.]"},
      {"incoming: 'n' to move keeps unread without asking",
       true,
       false,
       true,
       false,
       false,
       true,
       "yn",
       {"Delete message? (y/n) [n]", "Move read message to \"received\" folder? (y/n) [n]"},
       0,
       "[Keeping 3 messages and deleting 1.]"},
      {"incoming: 'n' to keep stores the unread",
       true,
       false,
       true,
       false,
       false,
       true,
       "yyn",
       {"Delete message? (y/n) [n]", "Move read message to \"received\" folder? (y/n) [n]",
        "Keep unread messages in incoming mailbox? (y/n) [y]"},
       0,
       "[Storing 3 messages and deleting 1.]"},
      {"ask off: the always settings decide",
       true,
       false,
       false,
       true,
       true,
       false,
       "",
       {},
       0,
       "[Storing 3 messages and deleting 1.]"},
      {"ask off, defaults: nothing deleted or stored",
       true,
       false,
       false,
       false,
       false,
       true,
       "",
       {},
       0,
       "[Keeping all messages.]"},
      {"resync: only the delete question",
       true,
       true,
       true,
       false,
       false,
       true,
       "y",
       {"Delete message? (y/n) [n]"},
       0,
       "[Keeping 3 messages and deleting 1.]"},
      {"q cancels",
       true,
       false,
       true,
       false,
       false,
       true,
       "q",
       {"Delete message? (y/n) [n]"},
       -1,
       ""},
      {"ESC cancels the second question",
       true,
       false,
       true,
       false,
       false,
       true,
       "y\x1b",
       {"Delete message? (y/n) [n]", "Move read message to \"received\" folder? (y/n) [n]"},
       -1,
       ""},
      {"Q cancels the third question",
       true,
       false,
       true,
       false,
       false,
       true,
       "yyQ",
       {"Delete message? (y/n) [n]", "Move read message to \"received\" folder? (y/n) [n]",
        "Keep unread messages in incoming mailbox? (y/n) [y]"},
       -1,
       ""},
  };
  // Each case starts from a fresh four-message folder, so the answers from one case cannot leak
  // into the next.
  for (const Case& c : cases) {
    FolderState f;
    f.folder_type = c.incoming ? SPOOL_FOLDER : ORDINARY_FOLDER;
    // Message 1 is deleted, message 2 is read (no bits), and messages 3 and 4 are unread. VISIBLE
    // is OR'd into every one. The 16-bit cast is needed because the OR promotes to int.
    const std::uint16_t st[] = {DELETED, 0, NOT_READ, NOT_READ};
    for (std::uint16_t bits : st) {
      f.headers.push_back(std::make_unique<MessageHeader>());
      f.headers.back()->status = static_cast<std::uint16_t>(VISIBLE | bits);
    }
    // Set by hand to match the four headers pushed above.
    f.message_count = 4;
    // Aggregate order follows LeaveRules, not Case. resync comes last here although Case lists it
    // before ask.
    LeaveRules rules{c.ask, c.adel, c.astore, c.akeep, c.resync};
    std::vector<std::string> asked;
    std::size_t next = 0;
    // Records each question with its default key in brackets, which is why the expected strings
    // end in "[n]" or "[y]". It returns the next typed key, or the default once the keys run out.
    // With ask off, no question may be asked at all. In the "nyy" case, message 1 is not deleted
    // and counts as read, so the move question turns plural and two messages are stored.
    AskFn ask = [&](std::string_view q, int def) {
      asked.push_back(std::string(q) + "[" + static_cast<char>(def) + "]");
      return next < c.answers.size() ? c.answers[next++] : def;
    };
    // 0 means the actions were decided. -1 means q, Q or ESC cancelled at any question. The
    // summary is checked only after a 0.
    int r = decide_actions(f, rules, ask);
    EXPECT_EQ(r, c.ret) << c.name;
    EXPECT_EQ(asked, c.asked) << c.name;
    if (r == 0) {
      // count_actions tallies the leave actions just set on the headers. For "yyy", message 1 is
      // deleted, read message 2 is stored and unread 3 and 4 are kept, giving 2, 1 and 1.
      EXPECT_EQ(leave_summary(count_actions(f)), c.summary) << c.name;
    }
  }
}

// --- copy_message ---------------------------------------------------------------

std::string copied(std::string_view text, CopyOptions opt, TargetStyle style,
                   std::uint16_t status = 0) {
  // Copies the whole input, from offset 0 to its size, into a file created exclusively with mode
  // 0600 and returns what was written. The buffer is flushed before its descriptor is closed, so
  // no buffered bytes are dropped.
  TempDir dir("vekcopy");
  write_file(dir / "in", text);
  std::FILE* in = platform::open_file((dir / "in").string(), "rb");
  int fd = platform::create_exclusive((dir / "out").string(), 0600);
  OutBuffer out(fd, 0);
  MessageSource src(in);
  std::string err;
  EXPECT_EQ(
      copy_message(src, 0, static_cast<std::int64_t>(text.size()), status, opt, style, out, &err),
      0)
      << err;
  EXPECT_EQ(out.flush(), 0);
  platform::close_descriptor(fd);
  std::fclose(in);
  return read_file(dir / "out");
}

// Each CopyOptions below changes one setting from the default, so each case tests one rule against
// the target style it names.
TEST(CopyMessage, Lines) {
  const std::string from = "From a@x.org Tue Jan 18 12:34:56 1994\n";
  CopyOptions plain;
  CopyOptions status;
  status.update_status = true;
  CopyOptions fwd;
  fwd.forwarding = true;
  fwd.remove_header = true;  // ignored while forwarding
  CopyOptions bounce;
  bounce.bounce = true;
  CopyOptions strip;
  strip.remove_header = true;
  CopyOptions quoted;
  quoted.prefix = "> ";
  // The separator written when the source message has none of its own. The cases show that a
  // message's own From_ line is kept instead, apart from its line end, and that a control-A
  // message always gets this fresh line.
  CopyOptions opening;  // as leaving, storing, saving and copying write
  opening.opening = new_from() + "\n";
  // The fields are the target kind, the line end every written line gets, and the separator a
  // control-A target frames messages with.
  TargetStyle lf{TargetKind::FROM_FOLDER, "\n", ""};
  TargetStyle crlf{TargetKind::FROM_FOLDER, "\r\n", ""};
  TargetStyle file{TargetKind::PLAIN_FILE, "\n", ""};
  TargetStyle ctla{TargetKind::CONTROL_A_FOLDER, "\n", "\x01\x01\x01\x01"};
  // In the Status cases, the old Status line and its continuation are dropped and a new one
  // follows the other headers: OR for a read message, O for an unread one, and none for a NEW
  // message. Forwarding drops the Received lines (with their continuations), quoted >From lines
  // and Return-Path. Bounce keeps the first line as it is and drops Sender with its continuation.
  // Removing the header keeps only the empty line before the body. The 600-byte line is not split,
  // so the From line after it is still seen at a line start and quoted.
  struct Case {
    const char* name;
    std::string in;
    CopyOptions opt;
    TargetStyle style;
    std::uint16_t status;
    std::string want;
  } cases[] = {
      {"own separator left out, From body line quoted", from + "A: 1\n\nFrom me to you\nx\n", plain,
       lf, 0, "A: 1\n\n>From me to you\nx\n"},
      {"a plain file keeps From lines as they are", from + "A: 1\n\nFrom me\n", plain, file, 0,
       "A: 1\n\nFrom me\n"},
      // A From_ folder reads a control-A line as text: written back as it is.
      {"a control-A line is text in a From_ folder", from + "A: 1\n\n\x01\x01 x\nmore\n\x01\x01\n",
       plain, lf, 0, "A: 1\n\n\x01\x01 x\nmore\n\x01\x01\n"},
      {"a control-A folder quotes it", from + "A: 1\n\n\x01\x01 x\nmore\n", plain, ctla, 0,
       "A: 1\n\n>\x01\x01 x\nmore\n"},
      {"CR LF becomes the target's line end", from + "A: 1\r\n\r\nb\r\n", plain, lf, 0,
       "A: 1\n\nb\n"},
      {"LF becomes CR LF", from + "A: 1\n\nb\n", plain, crlf, 0, "A: 1\r\n\r\nb\r\n"},
      {"Status line of a read message replaces the old one",
       from + "A: 1\nStatus: O\n  cont\n\nb\n", status, lf, 0, "A: 1\nStatus: OR\n\nb\n"},
      {"Status line of an unread message", from + "A: 1\n\nb\n", status, lf, NOT_READ,
       "A: 1\nStatus: O\n\nb\n"},
      {"a NEW message gets no Status line", from + "A: 1\n\nb\n", status, lf, NEW | NOT_READ,
       "A: 1\n\nb\n"},
      {"headers running into the body get one empty line", from + "A: 1\nbody at once\n", status,
       lf, 0, "A: 1\nStatus: OR\n\nbody at once\n"},
      {"forwarding leaves out the trail",
       from + "Received: x\n  y\n>From q Tue Jan 18 12:34:56 1994\nReturn-Path: <a>\nA: 1\n\nb\n",
       fwd, lf, 0, "A: 1\n\nb\n"},
      {"bounce: first line as is, Sender out", from + "Status: RO\nSender: s\n  more\nA: 1\n\nb\n",
       bounce, lf, 0, "Status: RO\nA: 1\n\nb\n"},
      {"remove header", from + "A: 1\n  c\nB: 2\n\nb\n", strip, lf, 0, "\nb\n"},
      {"prefix on every line", from + "A: 1\n\nb\n", quoted, file, 0, "> A: 1\n> \n> b\n"},
      {"a last line without its end gets one", from + "A: 1\n\nno end", plain, lf, 0,
       "A: 1\n\nno end\n"},
      {"a long line stays one line, its From is no separator",
       from + "A: " + std::string(700, 'y') + "\n\n" + std::string(600, 'z') +
           "\nFrom x Tue Jan 18 12:34:56 1994\n",
       plain, lf, 0,
       "A: " + std::string(700, 'y') + "\n\n" + std::string(600, 'z') +
           "\n>From x Tue Jan 18 12:34:56 1994\n"},
      {"an own From_ line is kept byte for byte", from + "A: 1\n\nb\n", opening, lf, 0,
       from + "A: 1\n\nb\n"},
      {"... with odd blanks and a zone", "From  x@y  Tue Jan 18 12:34:56 PST 1994\r\nA: 1\n\nb\n",
       opening, lf, 0, "From  x@y  Tue Jan 18 12:34:56 PST 1994\nA: 1\n\nb\n"},
      {"no separator: a fresh line", "A: 1\n\nb\n", opening, lf, 0,
       std::string(opening.opening) + "A: 1\n\nb\n"},
      {"a control-A message gets a fresh From_ line", "\x01\x01\nA: 1\n\nb\n\x01\x01\n", opening,
       lf, 0, std::string(opening.opening) + "A: 1\n\nb\n"},
      {"a control-A target frames by its own line", from + "A: 1\n\nb\n", opening, ctla, 0,
       std::string(opening.opening) + "A: 1\n\nb\n"},
      {"control-A message: both frame lines left out", "\x01\x01\nA: 1\n\nFrom b\n\x01\x01\n",
       plain, ctla, 0, "A: 1\n\nFrom b\n"},
  };
  // Each case copies through a fresh temp directory and compares the whole output.
  for (const Case& c : cases) EXPECT_EQ(copied(c.in, c.opt, c.style, c.status), c.want) << c.name;
}

// --- the write-back ----------------------------------------------------------------

TEST(WriteBack, OnlyTheTailFromTheFirstChange) {
  // Message 3 is read back as unread from its "Status: O" and written again with a fresh Status
  // line. Its body's From line is quoted on the rewrite.
  const std::string a = msg(1, "Status: RO\n"), b = msg(2, "Status: RO\n"),
                    c = msg(3, "Status: O\n", "From the body\n");
  Opened o(a + b + c, false);
  // The inode is taken before the write-back to prove the file is rewritten in place, not replaced
  // by a new file. The chmod to 0640 afterwards checks that the mode survives.
  ino_t inode = [&] {
    struct stat st;
    ::stat(o.path.c_str(), &st);
    return st.st_ino;
  }();
  ::chmod(o.path.c_str(), 0640);
  // Deleting only message 2 makes it the first change, so message 1 must stay byte for byte and
  // only the tail from message 2 on is written.
  for (int i = 0; i < 3; ++i) o.f.headers[i]->leave_action = LEAVE_KEEP;
  o.f.headers[1]->leave_action = LEAVE_DELETE;
  WriteBackReport rep;
  std::string err;
  ASSERT_EQ(write_back(o.f, o.setup(), &rep, &err), WriteBack::REWRITTEN) << err;
  // Message 1's bytes are untouched; message 3 keeps its own From_ line and
  // gets a fresh Status line, its body line quoted.
  std::string want = a +
                     "From a3@x.org Tue Jan 18 12:34:56 1994\nFrom: A <a3@x.org>\nSubject: "
                     "m3\nStatus: O\n\n>From the body\n\n";
  EXPECT_EQ(read_file(o.path), want);
  // The folder's recorded size must follow the new length. A later size check compares against
  // this value.
  EXPECT_EQ(o.f.mailbox_size, static_cast<std::int64_t>(want.size()));
  struct stat st;
  ::stat(o.path.c_str(), &st);
  EXPECT_EQ(st.st_ino, inode);  // in place
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(platform::file_exists((o.dir / "snd1").string()));  // the temporary file went
}

// With only the last message deleted, there is no tail to write. The file is simply cut back to
// message 1's length.
TEST(WriteBack, LastDeletedWritesNothingButTheCut) {
  const std::string a = msg(1, "Status: RO\n"), b = msg(2, "Status: RO\n");
  Opened o(a + b, false);
  o.f.headers[0]->leave_action = LEAVE_KEEP;
  o.f.headers[1]->leave_action = LEAVE_DELETE;
  WriteBackReport rep;
  std::string err;
  ASSERT_EQ(write_back(o.f, o.setup(), &rep, &err), WriteBack::REWRITTEN) << err;
  EXPECT_EQ(read_file(o.path), a);
}

// A third message is appended after the scan, so the file grows past the recorded size. write_back
// must notice this and stop with NEW_MAIL. on_checked never runs, and the file keeps the new mail
// unchanged.
TEST(WriteBack, NewMailCancelsBeforeAnythingIsWritten) {
  const std::string a = msg(1);
  Opened o(a + msg(2), true, "joe");
  o.f.headers[0]->leave_action = LEAVE_DELETE;
  o.f.headers[1]->leave_action = LEAVE_KEEP;
  std::string more = read_file(o.path) + msg(3);
  write_file(o.path, more);
  WriteBackReport rep;
  std::string err;
  bool checked = false;
  WriteBackSetup w = o.setup();
  w.on_checked = [&] { checked = true; };
  EXPECT_EQ(write_back(o.f, w, &rep, &err), WriteBack::NEW_MAIL);
  EXPECT_FALSE(checked);
  EXPECT_EQ(read_file(o.path), more);
}

// The statuses are set by hand as the reader would leave them. Message 1 is read and changed, so
// it is stored and gets "Status: OR". Message 2 is unread and kept, so it stays in the mailbox
// with "Status: O". The received folder's CR LF and control-A style come from its existing
// content. The stored message loses its own From_ line and is written between two separator lines.
TEST(WriteBack, IncomingStoresReadAndKeepsUnreadInPlace) {
  // The mailbox uses bare LF; the received folder (control-A style, CR LF)
  // gets the stored message framed by its own separator line.
  const std::string a = msg(1), b = msg(2);
  Opened o(a + b, true, "joe");
  write_file(o.dir / "received", "\x01\x01\x01\x01\r\nA: old\r\n\r\nold\r\n\x01\x01\x01\x01\r\n");
  o.f.headers[0]->status = VISIBLE;  // read
  o.f.headers[0]->status_changed = 1;
  o.f.headers[0]->leave_action = LEAVE_STORE;
  o.f.headers[1]->status = VISIBLE | NOT_READ;
  o.f.headers[1]->leave_action = LEAVE_KEEP;
  WriteBackReport rep;
  std::string err;
  ASSERT_EQ(write_back(o.f, o.setup(), &rep, &err), WriteBack::REWRITTEN) << err;
  EXPECT_EQ(read_file(o.path),
            "From a2@x.org Tue Jan 18 12:34:56 1994\nFrom: A <a2@x.org>\nSubject: "
            "m2\nStatus: O\n\nbody 2\n\n");
  EXPECT_EQ(read_file(o.dir / "received"),
            "\x01\x01\x01\x01\r\nA: old\r\n\r\nold\r\n\x01\x01\x01\x01\r\n"
            "\x01\x01\x01\x01\r\nFrom: A <a1@x.org>\r\nSubject: m1\r\nStatus: OR\r\n\r\nbody "
            "1\r\n\r\n\x01\x01\x01\x01\r\n");
}

// With every message deleted, an ordinary folder file is removed. With keepempty it is left empty
// instead. The incoming mailbox is left empty even with keepempty false.
TEST(WriteBack, NothingKept) {
  {  // an ordinary folder goes
    Opened o(msg(1), false);
    o.f.headers[0]->leave_action = LEAVE_DELETE;
    WriteBackReport rep;
    std::string err;
    EXPECT_EQ(write_back(o.f, o.setup(), &rep, &err), WriteBack::REMOVED);
    EXPECT_FALSE(platform::file_exists(o.path));
  }
  {  // ... unless keepempty; the incoming mailbox is emptied, never removed
    for (bool incoming : {false, true}) {
      Opened o(msg(1), incoming, incoming ? "joe" : "folder");
      o.f.headers[0]->leave_action = LEAVE_DELETE;
      WriteBackSetup w = o.setup();
      w.keepempty = !incoming;
      WriteBackReport rep;
      std::string err;
      EXPECT_EQ(write_back(o.f, w, &rep, &err), WriteBack::REWRITTEN) << err;
      EXPECT_TRUE(platform::file_exists(o.path));
      EXPECT_EQ(read_file(o.path), "");
    }
  }
}

// The received path lies in a directory that does not exist, so the append fails before the
// mailbox is touched. The exact message is checked, the mailbox text is unchanged, and no "snd1"
// temporary is left behind.
TEST(WriteBack, UnwritableReceivedLeavesAllIntact) {
  const std::string text = msg(1) + msg(2);
  Opened o(text, true, "joe");
  o.f.headers[0]->leave_action = LEAVE_STORE;
  o.f.headers[1]->leave_action = LEAVE_KEEP;
  WriteBackSetup w = o.setup();
  w.received = (o.dir / "no-such-dir" / "received").string();
  WriteBackReport rep;
  std::string err;
  EXPECT_EQ(write_back(o.f, w, &rep, &err), WriteBack::INTACT);
  EXPECT_EQ(err, "Permission to append to " + w.received + " denied!  Leaving folder intact.\n");
  EXPECT_EQ(read_file(o.path), text);
  EXPECT_FALSE(platform::file_exists((o.dir / "snd1").string()));
}

// --- appending ------------------------------------------------------------------

TEST(AppendMessages, TargetsOfEveryStyle) {
  // Both messages come from one ordinary folder. Message 2's body is "no end", so its copy has no
  // empty line before the next message.
  const std::string text = msg(1) + msg(2, "", "no end");
  const std::string from1 = "From a1@x.org Tue Jan 18 12:34:56 1994",
                    from2 = "From a2@x.org Tue Jan 18 12:34:56 1994";
  struct Case {
    const char* name;
    // before is the target's content ahead of the append, and an empty one means no file is
    // created. folder chooses folder style for a new target. sep is the separator a plain file
    // gets after each message.
    std::string before;  // "" = no file
    bool folder;
    std::string sep;
    std::string want_after;
  } cases[] = {
      {"new folder: LF, each message's own From_ line", "", true, "",
       from1 + "\nFrom: A <a1@x.org>\nSubject: m1\nStatus: OR\n\nbody 1\n\n" + from2 +
           "\nFrom: A <a2@x.org>\nSubject: m2\nStatus: OR\n\nno end\n"},
      {"last byte no line end: one first", "From x Tue Jan 18 12:34:56 1994\nold", true, "",
       "\n" + from1 + "\nFrom: A <a1@x.org>\nSubject: m1\nStatus: OR\n\nbody 1\n\n" + from2 +
           "\nFrom: A <a2@x.org>\nSubject: m2\nStatus: OR\n\nno end\n"},
      {"a CR LF folder stays CR LF", "From x Tue Jan 18 12:34:56 1994\r\n\r\n", true, "",
       from1 + "\r\nFrom: A <a1@x.org>\r\nSubject: m1\r\nStatus: OR\r\n\r\nbody 1\r\n\r\n" + from2 +
           "\r\nFrom: A <a2@x.org>\r\nSubject: m2\r\nStatus: OR\r\n\r\nno end\r\n"},
      {"a control-A folder: its separator, no From_ line", "\x01\x01\x01\x01\n\x01\x01\x01\x01\n",
       true, "",
       "\x01\x01\x01\x01\nFrom: A <a1@x.org>\nSubject: m1\nStatus: OR\n\nbody "
       "1\n\n\x01\x01\x01\x01\n\x01\x01\x01\x01\nFrom: A <a2@x.org>\nSubject: m2\nStatus: OR\n\nno "
       "end\n\x01\x01\x01\x01\n"},
      {"plain file with a separator", "", false, "----\n",
       "From: A <a1@x.org>\nSubject: m1\nStatus: OR\n\nbody 1\n\n----\n"
       "From: A <a2@x.org>\nSubject: m2\nStatus: OR\n\nno end\n----\n"},
      {"a plain name holding a folder is written as a folder",
       "From x Tue Jan 18 12:34:56 1994\n\n", false, "----\n",
       from1 + "\nFrom: A <a1@x.org>\nSubject: m1\nStatus: OR\n\nbody 1\n\n" + from2 +
           "\nFrom: A <a2@x.org>\nSubject: m2\nStatus: OR\n\nno end\n"},
  };
  // The cases show the rules. A target whose last byte is not a line end first gets one. An
  // existing file's line end and kind decide the style. A plain name whose file already holds a
  // folder is written as a folder, and its sep is ignored.
  for (const Case& c : cases) {
    Opened o(text, false);
    std::string target = (o.dir / "target").string();
    if (!c.before.empty()) write_file(target, c.before);
    AppendSetup setup;
    setup.folder = c.folder;
    setup.separator = c.sep;
    setup.now = NOW;
    bool appended = false;
    std::string err;
    // Appends messages 0 and 1 of the opened folder, in that order.
    ASSERT_EQ(append_messages(o.f, {0, 1}, target, setup, &appended, &err), 0) << c.name << err;
    // appended reports whether the target already existed: it is false only when the file had to
    // be created.
    EXPECT_EQ(appended, !c.before.empty()) << c.name;
    std::string got = read_file(target);
    // Only the bytes after the old content are compared, so each case states just what the append
    // adds.
    EXPECT_EQ(got.substr(c.before.size()), c.want_after) << c.name;
    if (c.before.empty()) {
      struct stat st;
      ::stat(target.c_str(), &st);
      // A newly created target must get mode 0600.
      EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;
    }
  }
}

// A target whose first From_ line is long (or has the null sender) is still
// a folder: a plain name saved to it quotes "From " lines.
TEST(Target, FirstLineTestedWhole) {
  // Each case writes a target and checks the kind inspect_target and target_style find from its
  // first line. The 300-byte sender line and the empty sender, with two blanks after From, must
  // both still be taken as a From_ folder.
  test::TempDir dir;
  const std::string path = (dir.path() / "t").string();
  const std::pair<std::string, TargetKind> cases[] = {
      {"From " + std::string(300, 's') + "@x Tue Jan 18 12:34:56 1994\n\nx\n",
       TargetKind::FROM_FOLDER},
      {"From  Tue Jan 18 12:34:56 1994\n\nx\n", TargetKind::FROM_FOLDER},
      {"\x01\x01\x01\x01\nx\n\x01\x01\x01\x01\n", TargetKind::CONTROL_A_FOLDER},
      {"Dear diary\n", TargetKind::PLAIN_FILE},
  };
  for (const auto& [text, kind] : cases) {
    test::write_file(path, text);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    TargetInfo info;
    std::string err;
    // inspect_target reads from the descriptor behind the stdio stream. The stream is closed only
    // after the inspection, so the descriptor stays open for it.
    ASSERT_EQ(inspect_target(fileno(f), &info, &err), 0) << err;
    std::fclose(f);
    EXPECT_EQ(target_style(info, false).kind, kind) << text.substr(0, 40);
    // However long the first line is, the copy kept in info never exceeds FIRST_LINE_MAX, even
    // though the kind was decided from the whole line.
    EXPECT_LE(info.first_line.size(), FIRST_LINE_MAX);
  }
}

}  // namespace
}  // namespace vek
