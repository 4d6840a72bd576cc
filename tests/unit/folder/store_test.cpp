// The folder store's contract, on the mailbox store: what the reader hands
// out is exactly each message's text, new messages and copies come back
// whole when the folder is read again, and the checks that need no open
// folder (change stamp, probe).
#include "folder/store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vek {
namespace {

// FROM_A and FROM_B are envelope lines; each message in these tests begins with one, so writing
// messages back to back gives a folder that load_folder is expected to split at each of them.
const std::string FROM_A = "From a@x Mon Jan  1 10:00:00 2024";
const std::string FROM_B = "From b@y Tue Jan  2 11:00:00 2024";

// Every message's text as the store's reader gives it, line by line.
std::vector<std::string> texts(const FolderState& f) {
  std::vector<std::string> out;
  std::unique_ptr<MessageReader> r = message_reader(f, 64);  // small: lines cross refills
  // The loop reads f.headers[0] to f.headers[message_count - 1]. The same reader is started again
  // for each message, so one reader serves the whole folder.
  for (std::int32_t i = 0; i < f.message_count; ++i) {
    r->start(*f.headers[i]);
    // Each piece from next_line is appended with its line end still on it. Comparing the joined
    // text with the input therefore checks that nothing is dropped or added where a line crosses a
    // buffer refill.
    std::string text;
    std::string_view line;
    while (r->next_line(&line) == MessageReader::GOT) text.append(line);
    out.push_back(text);
  }
  return out;
}

// Each case writes its messages into one file, loads it, and expects the reader to return every
// message byte for byte. CR LF stays as it is and a last line without an end gets no end added.
// The case then checks the line helper on the first message.
TEST(FolderStore, ReaderHandsOutEachMessageExactly) {
  const std::string long_line(1200, 'q');
  struct Case {
    const char* name;
    std::vector<std::string> messages;
  } cases[] = {
      {"LF", {FROM_A + "\nSubject: one\n\nbody\n\n", FROM_B + "\nSubject: two\n\nlast\n"}},
      {"CR LF", {FROM_A + "\r\nSubject: one\r\n\r\nbody\r\n\r\n", FROM_B + "\r\n\r\nx\r\n"}},
      {"long lines", {FROM_A + "\n\n" + long_line + "\n\n", FROM_B + "\n\n" + long_line + "\n"}},
      {"no last line end", {FROM_A + "\n\nbody\n\n", FROM_B + "\n\nno end"}},
      {"control-A", {"\x01\x01\nSubject: one\n\nbody\n\x01\x01\n", "\x01\x01\n\nb\n\x01\x01\n"}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh directory, so no case's folder is left in place for the next one.
    test::TempDir dir{"vekstore"};
    std::string all;
    for (const auto& m : c.messages) all += m;
    test::write_file(dir / "f", all);
    FolderState f;
    OpenStatus opened;
    ASSERT_EQ(load_folder(f, (dir / "f").string(), ReaderSetup{}, &opened), ScanStatus::OK)
        << c.name;
    ASSERT_EQ(opened, OpenStatus::OPENED);
    // The comparison is exact. Message count, order, line ends and the unterminated last line must
    // all match the written text.
    EXPECT_EQ(texts(f), c.messages) << c.name;
    // The line helper: the same lines without their ends.
    std::vector<std::string> lines;
    std::string err;
    // each_message_line returns 0 on success and calls the callback once for each line of the
    // given message.
    ASSERT_EQ(each_message_line(
                  f, *f.headers[0], [&](std::string_view l) { lines.emplace_back(l); }, &err),
              0);
    // The expected first line is the text up to the first '\n' with any trailing '\r' removed. For
    // the CR LF case, that is FROM_A without its CR LF; for the control-A case, it is the marker
    // line.
    std::string first = c.messages[0].substr(0, c.messages[0].find('\n'));
    if (first.ends_with('\r')) first.pop_back();
    EXPECT_EQ(lines.front(), first) << c.name;
    // This checks that the helper strips the CR of a CR LF end rather than leaving it on the line.
    EXPECT_EQ(lines.front().find('\r'), std::string::npos) << c.name;
  }
}

// A default FolderState has no open folder, so all three read paths must fail. The header claims
// one line, so the failure comes from the missing folder and not from an empty message.
TEST(FolderStore, NoFolderReadsFail) {
  FolderState f;
  MessageHeader h;
  h.lines = 1;
  std::string err;
  EXPECT_FALSE(folder_readable(f));
  EXPECT_EQ(each_message_line(
                f, h, [](std::string_view) {}, &err),
            -1);
  std::unique_ptr<MessageReader> r = message_reader(f, 64);
  r->start(h);
  std::string_view line;
  EXPECT_EQ(r->next_line(&line), MessageReader::READ_FAILED);
}

// Each case appends one message to a folder of a given kind. The added text must use that folder's
// line end and separators, and a reload must find the new message.
TEST(FolderStore, NewMessagesTakeTheFoldersForm) {
  struct Case {
    const char* name;
    std::string before;   // the folder's text before the append
    std::string opening;  // what the new message starts with
    std::string eol;
    bool closing_control_a;
  } cases[] = {
      {"missing folder", "", "From me@here ", "\n", false},
      {"LF folder", FROM_A + "\n\nold\n", "From me@here ", "\n", false},
      {"last line without end", FROM_A + "\n\nold", "From me@here ", "\n", false},
      {"CR LF folder", FROM_A + "\r\n\r\nold\r\n", "From me@here ", "\r\n", false},
      {"control-A folder", "\x01\x01\n\nold\n\x01\x01\n", "\x01\x01\n", "\n", true},
  };
  for (const Case& c : cases) {
    test::TempDir dir{"vekstore"};
    const std::string path = (dir / "f").string();
    // In the missing-folder case nothing is written, so the append itself must create the file.
    if (!c.before.empty()) test::write_file(dir / "f", c.before);
    NewMessage m;
    std::string err;
    // start() comes before add_line; the lines are collected in m until append_new_message writes
    // them.
    ASSERT_EQ(m.start(path, &err), 0) << err;
    // The body holds a line starting with "From " and one starting with the control-A marker. The
    // check at 121 expects both written with '>' in front, and expects the empty line between
    // header and body kept.
    for (const char* l : {"From: Me <me@here>", "Subject: new", "", "From the top", "\x01\x01 x"})
      ASSERT_EQ(m.add_line(l, &err), 0);
    NewMessageSetup setup;
    // A fixed now keeps the written message the same on every run. With blank_after set, the
    // expected text at 121 ends with two line ends.
    setup.now = 1700000000;
    setup.blank_after = true;
    ASSERT_EQ(append_new_message(path, m, setup, &err), 0) << c.name << ": " << err;

    const std::string all = test::read_file(dir / "f");
    // at is where the new message starts. If the old text does not end in '\n', one line end is
    // expected to be added first, so one more byte is skipped. For "last line without end", before
    // ends in 'd' and at is before.size() + 1.
    const std::size_t at = c.before.size() + (c.before.empty() || c.before.back() == '\n' ? 0 : 1);
    ASSERT_GT(all.size(), at) << c.name;
    const std::string added = all.substr(at);
    // From-style folders expect the new message to start with an envelope line; the control-A
    // folder expects it to start with the marker line.
    EXPECT_TRUE(added.starts_with(c.opening)) << c.name << ": " << added;
    const std::string e = c.eol;
    EXPECT_NE(added.find(e + "Subject: new" + e + e + ">From the top" + e + ">\x01\x01 x" + e + e),
              std::string::npos)
        << c.name << ": " << added;
    // Only the control-A folder gets a closing marker after the new message.
    EXPECT_EQ(added.ends_with("\x01\x01" + e), c.closing_control_a) << c.name;

    FolderState f;
    OpenStatus opened;
    ASSERT_EQ(load_folder(f, path, ReaderSetup{}, &opened), ScanStatus::OK) << c.name;
    // On reload the new message must be a message of its own: the only one when the folder was
    // created, and the second otherwise.
    ASSERT_EQ(f.message_count, c.before.empty() ? 1 : 2) << c.name;
    EXPECT_EQ(f.headers[f.message_count - 1]->subject, "new") << c.name;
  }
}

// The first append targets a directory and must fail with a message. The second targets a path
// whose parent does not exist; it must fail without creating that parent.
TEST(FolderStore, FailedAppendLeavesNothing) {
  test::TempDir dir{"vekstore"};
  std::filesystem::create_directories(dir / "box");
  NewMessage m;
  std::string err;
  ASSERT_EQ(m.start((dir / "f").string(), &err), 0);
  ASSERT_EQ(m.add_line("Subject: x", &err), 0);
  EXPECT_EQ(append_new_message((dir / "box").string(), m, NewMessageSetup{}, &err), -1);
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(append_new_message((dir / "no" / "such").string(), m, NewMessageSetup{}, &err), -1);
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

// Two messages are copied in the order {1, 0} into a new file, so the target must list subject
// "two" before "one". The body line "From x" is not a boundary in the source, since the source
// holds 2 messages, but it comes back as ">From x" in the copy.
TEST(FolderStore, CopiesComeBackWhole) {
  test::TempDir dir{"vekstore"};
  const std::string body(700, 'z');
  test::write_file(dir / "from", FROM_A + "\nSubject: one\nStatus: RO\n\n" + body + "\nFrom x\n\n" +
                                     FROM_B + "\nSubject: two\n\nb\n");
  FolderState f;
  OpenStatus opened;
  ASSERT_EQ(load_folder(f, (dir / "from").string(), ReaderSetup{}, &opened), ScanStatus::OK);
  ASSERT_EQ(f.message_count, 2);
  // appended starts true, so the check at 161 shows that the call itself wrote false.
  bool appended = true;
  std::string err;
  AppendSetup setup;
  setup.lock_wait_ms = 200;
  ASSERT_EQ(append_messages(f, {1, 0}, (dir / "to").string(), setup, &appended, &err), 0) << err;
  EXPECT_FALSE(appended);  // the target had no text before
  FolderState t;
  ASSERT_EQ(load_folder(t, (dir / "to").string(), ReaderSetup{}, &opened), ScanStatus::OK);
  ASSERT_EQ(t.message_count, 2);
  EXPECT_EQ(t.headers[0]->subject, "two");
  EXPECT_EQ(t.headers[1]->subject, "one");
  std::vector<std::string> got = texts(t);
  EXPECT_TRUE(got[0].starts_with(FROM_B + "\n")) << got[0];  // the envelope line kept
  EXPECT_NE(got[1].find("\n" + body + "\n>From x\n"), std::string::npos) << got[1];
}

// For a missing file, a SPOOL_FOLDER stamp is 0 and an ORDINARY_FOLDER stamp is -1. Once the file
// exists, the stamp equals its size: FROM_A plus "\n\nx\n", which is FROM_A.size() + 4 bytes.
TEST(FolderStore, ChangeStampAndProbe) {
  test::TempDir dir{"vekstore"};
  FolderState f;
  f.folder_path = (dir / "box").string();
  f.folder_type = SPOOL_FOLDER;
  EXPECT_EQ(change_stamp(f), 0);  // a missing incoming mailbox is an empty one
  f.folder_type = ORDINARY_FOLDER;
  EXPECT_EQ(change_stamp(f), -1);
  test::write_file(dir / "box", FROM_A + "\n\nx\n");
  f.store = make_store(f.folder_path);
  EXPECT_EQ(change_stamp(f), static_cast<std::int64_t>(FROM_A.size() + 4));

  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    MailProbe want;
    const char* forwarded;
  } cases[] = {
      {"missing", nullptr, MailProbe::NO_MAIL, ""},
      {"empty", "", MailProbe::NO_MAIL, ""},
      {"forwarded", "Forward to joe@elsewhere\r\n", MailProbe::FORWARDED, "joe@elsewhere"},
      {"mail", "From a@x Mon Jan  1 10:00:00 2024\n\nhi\n", MailProbe::HAS_MAIL, ""},
  };
  for (const Case& c : cases) {
    const std::filesystem::path p = dir / "probe";
    // The probe file is removed before each case, so "missing" finds no file and no case sees text
    // from an earlier one.
    std::filesystem::remove(p);
    if (c.text) test::write_file(p, c.text);
    // to stays empty unless the probe finds a forward. It must then hold the address after
    // "Forward to" without the trailing CR LF.
    std::string to;
    EXPECT_EQ(make_store(p.string())->probe(&to), c.want) << c.name;
    EXPECT_EQ(to, c.forwarded) << c.name;
  }
}

}  // namespace
}  // namespace vek
