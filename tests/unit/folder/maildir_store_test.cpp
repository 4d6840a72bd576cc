// The Maildir store behind the folder store interface: the index from the
// files (flags as status bits, tmp/ never read, a file gone between the
// listing and its reading left out), reading a message, new mail, the
// write-back as renames and removals only, and appending copies that other
// Maildir readers see with their flags.
#include "folder/maildir_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "folder/maildir.h"
#include "folder/store.h"
#include "tests/support/temp_dir.h"

namespace vek {
namespace {

namespace fs = std::filesystem;
using test::names_in;
using test::read_file;
using test::TempDir;
using test::write_file;

// Gives the file's inode number, or -1 when stat fails. A rename keeps the inode, so the same
// number before and after the write-back shows that the file was moved and not written anew.
std::int64_t inode_of(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_ino) : -1;
}

// Every message here has the same From, Date and body and differs only in its Subject. It ends in
// a newline, so text() of such a message reads back equal to the string that was written.
std::string msg(std::string_view subject, std::string_view body = "body\n") {
  return "From: Ann <ann@x.org>\nSubject: " + std::string(subject) +
         "\nDate: Tue, 18 Jan 1994 13:05:09 +0000\n\n" + std::string(body);
}

// Holds one Maildir under a fresh temporary directory, together with the folder state and scan
// report that scan(), h() and text() share. Each instance, such as o and p below, has its own
// directory.
struct Open {
  TempDir dir{"vekmdstore"};
  std::string path = (dir / "Maildir").string();
  FolderState f;
  ScanReport rep;
  // All three of cur, new and tmp are made, because a directory lacking any one of them is not
  // taken as a Maildir and make_store would then pick another store.
  Open() {
    for (const char* s : {"cur", "new", "tmp"}) fs::create_directories(dir / "Maildir" / s);
  }
  fs::path sub(std::string_view s) const { return dir / "Maildir" / s; }
  void put(std::string_view where, std::string_view name, std::string_view text) {
    write_file(sub(where) / name, text);
  }
  // A first scan (adding false) sets the path and kind and makes a new store, replacing the old
  // one. With adding true the store and the headers already read are kept, so only files not yet
  // indexed are appended. A failed open or a non-OK status is recorded as a failure, but the count
  // is still returned.
  int scan(bool adding = false) {
    if (!adding) {
      f.folder_path = path;
      f.folder_type = ORDINARY_FOLDER;
      f.store = make_store(path);
    }
    int e = 0;
    EXPECT_EQ(f.store->open(f, adding, &e), OpenStatus::OPENED);
    ScanSetup setup;
    f.store->scan(f, adding, setup, &rep);
    EXPECT_EQ(rep.status, ScanStatus::OK) << rep.why;
    return f.message_count;
  }
  // The index is not checked against message_count, so callers pass only indices below the count
  // the last scan returned.
  MessageHeader& h(int i) { return *f.headers[static_cast<std::size_t>(i)]; }
  // Each line handed back is joined with a newline, so a file ending in a newline reads back as
  // exactly its bytes. A non-zero return fails the check and prints the error text.
  std::string text(int i) {
    std::string out, err;
    EXPECT_EQ(each_message_line(
                  f, h(i), [&](std::string_view l) { (out += l) += '\n'; }, &err),
              0)
        << err;
    return out;
  }
};

// An existing Maildir is found with or without a trailing slash. A path that does not exist counts
// as a Maildir only when it ends in a slash. A regular file is not one even with a slash.
TEST(MaildirStore, ChosenByTheDirectoryOrTheTrailingSlash) {
  Open o;
  EXPECT_NE(dynamic_cast<MaildirStore*>(make_store(o.path).get()), nullptr);
  EXPECT_NE(dynamic_cast<MaildirStore*>(make_store(o.path + "/").get()), nullptr);
  const std::string fresh = (o.dir / "fresh").string();
  EXPECT_EQ(dynamic_cast<MaildirStore*>(make_store(fresh).get()), nullptr);
  EXPECT_NE(dynamic_cast<MaildirStore*>(make_store(fresh + "/").get()), nullptr);
  write_file(o.dir / "mbox", "From a Tue Jan 18 12:34:56 1994\n\n");
  EXPECT_EQ(dynamic_cast<MaildirStore*>(make_store((o.dir / "mbox").string() + "/").get()),
            nullptr);
}

TEST(MaildirStore, IndexFromFilesAndFlags) {
  Open o;
  o.put("cur", "1700000001.a.h:2,S", msg("read"));
  o.put("cur", "1700000002.b.h:2,", msg("unread"));
  o.put("new", "1700000003.c.h", msg("new one"));
  o.put("cur", "1700000004.d.h:2,ST", msg("trashed"));
  o.put("cur", "1700000005.e.h:2,FRS", "Status: O\nSubject: flagged\n\nx\n");
  o.put("tmp", "1700000000.t.h", msg("half written"));
  // The tmp/ file is never listed, so five of the six files are indexed.
  ASSERT_EQ(o.scan(), 5);
  // Entries are ordered by the number at the front of the name across both directories, which puts
  // the new/ file at index 2, between cur/ files.
  EXPECT_EQ(o.h(0).subject, "read");
  EXPECT_EQ(o.h(0).status, VISIBLE);
  EXPECT_EQ(o.h(1).status, VISIBLE | NOT_READ);
  EXPECT_EQ(o.h(2).status, VISIBLE | NEW | NOT_READ);
  EXPECT_EQ(o.h(3).status, VISIBLE | DELETED);
  EXPECT_EQ(o.h(4).status, VISIBLE | URGENT);  // a Status header does not count
  EXPECT_EQ(o.h(0).from, "Ann");
  // file_order counts from 1, not from 0.
  EXPECT_EQ(o.h(0).file_order, 1);
  EXPECT_EQ(o.text(2), msg("new one"));
}

TEST(MaildirStore, FileMovedByAnotherReaderIsFollowedOrLeftOut) {
  Open o;
  o.put("new", "1700000001.a.h", msg("moved later"));
  o.put("cur", "1700000002.b.h:2,S", msg("stays"));
  ASSERT_EQ(o.scan(), 2);
  // Another reader reads the first and removes the second meanwhile.
  fs::rename(o.sub("new") / "1700000001.a.h", o.sub("cur") / "1700000001.a.h:2,S");
  fs::remove(o.sub("cur") / "1700000002.b.h:2,S");
  // The index still holds the old new/ name, yet the message is read, because the store finds the
  // renamed file in cur/.
  EXPECT_EQ(o.text(0), msg("moved later"));
  std::string out, err;
  // A file removed by another program cannot be read: the call returns non-zero and leaves an
  // explanation in err instead of yielding an empty message.
  EXPECT_NE(each_message_line(
                o.f, o.h(1), [&](std::string_view) {}, &err),
            0);
  EXPECT_FALSE(err.empty());

  // Gone between the listing and its reading: left out with a note.
  Open p;
  p.put("cur", "1700000001.a.h:2,S", msg("a"));
  p.put("cur", "1700000002.b.h:2,S", msg("b"));
  p.f.folder_path = p.path;
  p.f.folder_type = ORDINARY_FOLDER;
  p.f.store = make_store(p.path);
  int e = 0;
  ASSERT_EQ(p.f.store->open(p.f, false, &e), OpenStatus::OPENED);
  ScanSetup setup;
  // The hook runs during the scan, after the files were listed, and removes the second file before
  // it is read. The scan still ends OK, with one message and the note in why.
  setup.reader.on_message = [&](int n) {
    if (n == 1) fs::remove(p.sub("cur") / "1700000002.b.h:2,S");
  };
  p.f.store->scan(p.f, false, setup, &p.rep);
  EXPECT_EQ(p.rep.status, ScanStatus::OK);
  EXPECT_EQ(p.f.message_count, 1);
  EXPECT_EQ(p.rep.why, "1 message moved away by another program while read; left out.");
}

TEST(MaildirStore, NewMailIsAFileTheIndexDoesNotKnow) {
  Open o;
  o.put("cur", "1700000001.a.h:2,S", msg("a"));
  ASSERT_EQ(o.scan(), 1);
  // Right after a scan the change stamp equals the recorded mailbox size, which is how the folder
  // shows that there is no new mail.
  EXPECT_EQ(change_stamp(o.f), o.f.mailbox_size);
  // Another reader's rename is no new mail.
  fs::rename(o.sub("cur") / "1700000001.a.h:2,S", o.sub("cur") / "1700000001.a.h:2,RS");
  // The stamp stays equal although a name changed, so flag changes made by other readers never
  // look like new mail.
  EXPECT_EQ(change_stamp(o.f), o.f.mailbox_size);
  std::string err;
  // false with empty flags delivers into new/, as the delivery tests show. The file name is not
  // wanted here, hence nullptr.
  ASSERT_EQ(deliver_message(o.path, msg("b"), false, "", nullptr, &err), 0);
  EXPECT_NE(change_stamp(o.f), o.f.mailbox_size);
  // The adding scan keeps message 0 and appends the delivered file as message 1. After that the
  // stamp matches the size again.
  ASSERT_EQ(o.scan(true), 2);
  EXPECT_EQ(o.h(1).subject, "b");
  EXPECT_EQ(o.h(1).status, VISIBLE | NEW | NOT_READ);
  EXPECT_EQ(change_stamp(o.f), o.f.mailbox_size);
}

TEST(MaildirStore, WriteBackRenamesAndRemovesOnly) {
  Open o;
  o.put("new", "1700000001.a.h", msg("read now"));
  o.put("new", "1700000002.b.h", msg("left new"));
  o.put("cur", "1700000003.c.h:2,S", msg("deleted"));
  o.put("cur", "1700000004.d.h:2,RS", msg("stored"));
  o.put("cur", "1700000005.e.h:2,FS", msg("untouched"));
  // The inode is taken before anything moves, so it can be compared with the file's name in cur/
  // after the write-back.
  const std::int64_t kept_inode = inode_of(o.sub("new") / "1700000001.a.h");
  ASSERT_EQ(o.scan(), 5);
  // Clearing NEW and NOT_READ and setting status_changed marks the first message as read now. Its
  // flags then become S, and it moves from new/ to cur/.
  o.h(0).status &= static_cast<std::uint16_t>(~(NEW | NOT_READ));
  o.h(0).status_changed = 1;
  // Every message is kept first. Then only index 2 is deleted and index 3 stored, so the second
  // new/ file and the flagged cur/ file stay under their names.
  for (int i = 0; i < 5; ++i) o.h(i).leave_action = LEAVE_KEEP;
  o.h(2).leave_action = LEAVE_DELETE;
  o.h(3).leave_action = LEAVE_STORE;
  WriteBackSetup setup;
  // Stored messages are appended to this mailbox file outside the Maildir.
  setup.received = (o.dir / "received").string();
  WriteBackReport report;
  std::string err;
  ASSERT_EQ(write_back(o.f, setup, &report, &err), WriteBack::REWRITTEN) << err;
  // The untouched new/ file keeps its flagless name. Both the deleted and the stored message are
  // gone from cur/.
  EXPECT_EQ(names_in(o.sub("new")), std::vector<std::string>{"1700000002.b.h"});
  EXPECT_EQ(names_in(o.sub("cur")),
            (std::vector<std::string>{"1700000001.a.h:2,S", "1700000005.e.h:2,FS"}));
  EXPECT_EQ(inode_of(o.sub("cur") / "1700000001.a.h:2,S"), kept_inode);  // renamed, not written
  EXPECT_EQ(read_file(o.sub("cur") / "1700000001.a.h:2,S"), msg("read now"));
  const std::string received = read_file(o.dir / "received");
  // rfind at position 0 can only match at the start, so this checks that the stored copy begins
  // with a From_ line built from the sender's address.
  EXPECT_EQ(received.rfind("From ann@x.org ", 0), 0u) << received;  // an envelope line made
  EXPECT_NE(received.find("Subject: stored\n"), std::string::npos);
  // The folder's own renames and removals do not count as new mail afterwards.
  EXPECT_EQ(change_stamp(o.f), o.f.mailbox_size);

  // A message another reader removed meanwhile is no failure, and is not
  // stored (there is nothing to store).
  ASSERT_EQ(o.scan(), 3);
  // The rescan found three files: cur/ ...1 at index 0, new/ ...2 at index 1 and cur/ ...5 at
  // index 2. The file removed here is index 1, the one marked below to be stored.
  fs::remove(o.sub("new") / "1700000002.b.h");
  for (int i = 0; i < 3; ++i) o.h(i).leave_action = LEAVE_DELETE;
  o.h(1).leave_action = LEAVE_STORE;
  ASSERT_EQ(write_back(o.f, setup, &report, &err), WriteBack::REWRITTEN) << err;
  // The mailbox file is unchanged, because the only message marked for storing no longer exists.
  EXPECT_EQ(read_file(o.dir / "received"), received);
  EXPECT_TRUE(names_in(o.sub("cur")).empty());
  EXPECT_TRUE(fs::is_directory(o.sub("cur")));  // the Maildir stays
}

// The target ends in a slash and does not exist yet, so the copy has to create a Maildir there.
TEST(MaildirStore, CopiesGoToNewOrCurWithTheirFlags) {
  Open o;
  o.put("cur", "1700000001.a.h:2,S", msg("read"));
  o.put("new", "1700000002.b.h", msg("new"));
  ASSERT_EQ(o.scan(), 2);
  const std::string target = (o.dir / "saved").string() + "/";
  AppendSetup as;
  bool appended = true;
  std::string err;
  // This first call makes the Maildir and sets appended to false. The later copy into the now
  // existing Maildir sets it to true.
  ASSERT_EQ(append_messages(o.f, {0, 1}, target, as, &appended, &err), 0) << err;
  EXPECT_FALSE(appended);
  EXPECT_TRUE(is_maildir(target));
  std::vector<std::string> cur = names_in(o.dir / "saved" / "cur");
  std::vector<std::string> fresh = names_in(o.dir / "saved" / "new");
  ASSERT_EQ(cur.size(), 1u);
  ASSERT_EQ(fresh.size(), 1u);
  // The read message goes to cur/ with S, the unread one from new/ goes to new/, and nothing is
  // left in tmp/.
  EXPECT_EQ(name_flags(cur[0]), "S");
  EXPECT_EQ(read_file(o.dir / "saved" / "cur" / cur[0]), msg("read"));
  EXPECT_EQ(read_file(o.dir / "saved" / "new" / fresh[0]), msg("new"));
  EXPECT_TRUE(names_in(o.dir / "saved" / "tmp").empty());

  // From a mailbox file into the Maildir: the From_ line stays behind.
  write_file(o.dir / "mbox",
             "From a@x Tue Jan 18 12:34:56 1994\nSubject: m\nStatus: RO\n\nFrom x\n\n");
  // The mailbox holds one message with a From_ line, a Status header and a body line starting with
  // "From ".
  FolderState m;
  m.folder_path = (o.dir / "mbox").string();
  m.folder_type = ORDINARY_FOLDER;
  m.store = make_store(m.folder_path);
  int e = 0;
  ASSERT_EQ(m.store->open(m, false, &e), OpenStatus::OPENED);
  ScanSetup setup;
  ScanReport rep;
  m.store->scan(m, false, setup, &rep);
  ASSERT_EQ(m.message_count, 1);
  // This goes into the Maildir made above.
  ASSERT_EQ(append_messages(m, {0}, target, as, &appended, &err), 0) << err;
  EXPECT_TRUE(appended);
  cur = names_in(o.dir / "saved" / "cur");
  ASSERT_EQ(cur.size(), 2u);
  std::string got;
  // Names are made at delivery and cannot be known beforehand, so the copy is found by its Subject
  // line.
  for (const auto& n : cur)
    if (read_file(o.dir / "saved" / "cur" / n).find("Subject: m\n") != std::string::npos)
      got = read_file(o.dir / "saved" / "cur" / n);
  // Neither the From_ line nor the Status header is in the copied file, and the body's "From x"
  // line stays unquoted.
  EXPECT_EQ(got, "Subject: m\n\nFrom x\n\n");
}

// A new message: delivered mail into new/, our own (the sent copy) into
// cur/ as read; its lines as given, no separator.
TEST(MaildirStore, NewMessagesDeliveredOrOwn) {
  Open o;
  std::string err;
  // The delivered pass sets blank_after to true and the own pass sets it to false.
  for (bool delivered : {true, false}) {
    NewMessage m;
    ASSERT_EQ(m.start(o.path, &err), 0) << err;
    ASSERT_EQ(m.add_line("Subject: s", &err), 0);
    ASSERT_EQ(m.add_line("", &err), 0);
    ASSERT_EQ(m.add_line("From here", &err), 0);
    NewMessageSetup setup;
    setup.blank_after = delivered;
    ASSERT_EQ(append_new_message(o.path, m, setup, &err), 0) << err;
  }
  std::vector<std::string> fresh = names_in(o.sub("new")), cur = names_in(o.sub("cur"));
  ASSERT_EQ(fresh.size(), 1u);
  ASSERT_EQ(cur.size(), 1u);
  EXPECT_EQ(name_flags(cur[0]), "S");
  // Even with blank_after set, the new/ file holds just the three given lines and no added blank
  // line.
  EXPECT_EQ(read_file(o.sub("new") / fresh[0]), "Subject: s\n\nFrom here\n");
  EXPECT_TRUE(names_in(o.sub("tmp")).empty());
}

}  // namespace
}  // namespace vek
