// Opening folders: ordinary folders, missing ones, the
// fallback after a non-folder, the incoming mailbox with its temporary copy,
// new mail, the second-reader guard, the mailbox locks (with a real outside
// deliverer appending while we read), the "pickout" file and the -z check.
#include "screen/open_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "folder/newmbox.h"
#include "folder/read_headers.h"
#include "folder/store.h"
#include "platform/owner_lock.h"
#include "screen/session.h"
#include "tests/support/corpus.h"
#include "tests/support/session.h"

namespace vek {
namespace {

namespace fs = std::filesystem;

// The first line of message `k` (0-based) as the folder's store reads it.
std::string first_line(const FolderState& f, int k) {
  std::string line, err;
  EXPECT_EQ(each_message_line_until(
                f, *f.headers[k],
                [&](std::string_view l) {
                  line = l;
                  return false;
                },
                &err),
            0)
      << err;
  return line;
}

void write(const fs::path& p, std::string_view text, bool append = false) {
  std::ofstream out(p, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  out << text;
}

std::string message(const std::string& tag, int k, std::string_view extra = "") {
  return "From deliver@test.org Sat Dec 12 14:18:15 2026\nFrom: Tester <t@test.org>\n"
         "Subject: " +
         tag + " " + std::to_string(k) + "\nMessage-Id: <" + tag + "-" + std::to_string(k) +
         "@test>\n" + std::string(extra) + "\nbody " + std::to_string(k) + "\n\n";
}

class NewmboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "tmp");
    s.term.key_source = [] { return '\n'; };  // every question answered with Return
    s.names.home = dir.string();
    s.names.mail_dir = (dir / "spool").string() + "/";
    s.names.incoming = (dir / "joe").string();
    s.names.tmpdir = (dir / "tmp").string() + "/";
    s.names.host = "pc";
    s.opts.sortby = SORT_MAILBOX;
    s.folder.lock_wait_ms = 300;
  }
  fs::path copy_path() const { return dir / "tmp" / "mbjoe"; }

  test::TestSession t;
  const fs::path& dir = t.dir.path();
  Session& s = t.s;
  std::string& screen = t.screen.out;
};

TEST_F(NewmboxTest, OrdinaryFolderOpens) {
  VEK_NEEDS_SHARED();
  std::string path = test::corpus("mbox/mailutils_teaparty.mbox");
  ASSERT_EQ(newmbox(s, path, false), 0);
  EXPECT_EQ(s.folder.folder_type, ORDINARY_FOLDER);
  EXPECT_EQ(s.folder.message_count, 95);
  EXPECT_EQ(s.folder.current, 1);
  EXPECT_EQ(s.folder.mailbox_size, static_cast<std::int64_t>(fs::file_size(path)));
  EXPECT_TRUE(s.folder.temp_copy_path.empty());
  ASSERT_TRUE(folder_readable(s.folder));
  EXPECT_NE(screen.find("Reading message: "), std::string::npos);
  // The text of a message is read from its own first line.
  EXPECT_TRUE(first_line(s.folder, 4).starts_with("From ")) << first_line(s.folder, 4);
  // A second read uses the later progress form.
  screen.clear();
  ASSERT_EQ(newmbox(s, path, false), 0);
  // (as much of it as the message line holds)
  EXPECT_NE(screen.find(("Reading in " + path + ", message: 0   ").substr(0, 79)),
            std::string::npos);
}

TEST_F(NewmboxTest, MissingFolderIsEmpty) {
  ASSERT_EQ(newmbox(s, (dir / "nothing").string(), false), 0);
  EXPECT_EQ(s.folder.message_count, 0);
  EXPECT_EQ(s.folder.current, 0);
  EXPECT_EQ(s.folder.mailbox_size, 0);
  EXPECT_EQ(s.term.last_message, "");
}

TEST_F(NewmboxTest, NonFolderFallsBackToThePreviousFolder) {
  VEK_NEEDS_SHARED();
  write(dir / "notes", "Shopping list\nmilk\n");
  std::string good = test::corpus("mbox/mailutils_teaparty.mbox");
  ASSERT_EQ(newmbox(s, good, false), 0);
  screen.clear();
  ASSERT_EQ(newmbox(s, (dir / "notes").string(), false), 0);
  EXPECT_NE(
      screen.find((dir / "notes").string() + " is not in mail folder format. I can't read it!!"),
      std::string::npos);
  EXPECT_NE(screen.find("Press return to continue: "), std::string::npos);
  EXPECT_EQ(s.folder.folder_path, good);
  EXPECT_EQ(s.folder.message_count, 95);
}

TEST_F(NewmboxTest, NonFolderWithNoPreviousFolderLeavesTheIndexEmpty) {
  write(dir / "notes", "Shopping list\n");
  ASSERT_EQ(newmbox(s, (dir / "notes").string(), false), 0);
  EXPECT_EQ(s.folder.message_count, 0);
  EXPECT_EQ(s.folder.current, 0);
  // Its size is taken as read, or the new-mail check would show the format
  // error after every key.
  EXPECT_EQ(s.folder.mailbox_size, static_cast<std::int64_t>(fs::file_size(dir / "notes")));
}

TEST_F(NewmboxTest, IncomingMailboxThroughItsCopy) {
  VEK_NEEDS_SHARED();
  const std::string mbox = message("m", 1, "Status: RO\n") + message("m", 2);
  write(dir / "joe", mbox);
  s.opts.pointnew = 1;
  ASSERT_EQ(newmbox(s, s.names.incoming, false), 0);
  EXPECT_EQ(s.folder.folder_type, SPOOL_FOLDER);
  EXPECT_EQ(s.folder.temp_copy_path, temp_copy_name(s.names, s.names.incoming));
  ASSERT_TRUE(fs::exists(copy_path()));
  EXPECT_EQ(fs::status(copy_path()).permissions() & fs::perms::others_read, fs::perms::none);
  EXPECT_FALSE(fs::exists(dir / "joe.lock"));  // the lock was let go at once
  ASSERT_EQ(s.folder.message_count, 2);
  EXPECT_EQ(s.folder.mailbox_size, static_cast<std::int64_t>(mbox.size()));
  EXPECT_EQ(s.folder.headers[0]->status, VISIBLE);
  EXPECT_EQ(s.folder.headers[1]->status, INCOMING_STATUS);
  EXPECT_EQ(s.folder.current, 2);  // pointnew: the first new message

  std::string copy = test::read_file(copy_path());
  EXPECT_EQ(copy, mbox);  // byte for byte: its offsets are the mailbox's
  EXPECT_TRUE(first_line(s.folder, 1).starts_with("From deliver@t"));

  // New mail at the end is added; what the index knew stays.
  s.folder.headers[0]->status |= DELETED;
  write(dir / "joe", message("m", 3), true);
  ASSERT_EQ(newmbox(s, s.names.incoming, true), 0);
  ASSERT_EQ(s.folder.message_count, 3);
  EXPECT_TRUE(s.folder.headers[0]->status & DELETED);
  EXPECT_EQ(s.folder.headers[2]->subject, "m 3");
  EXPECT_EQ(s.folder.current, 2);
  copy = test::read_file(copy_path());
  EXPECT_TRUE(first_line(s.folder, 2).starts_with("From "));
  EXPECT_EQ(s.folder.mailbox_size, static_cast<std::int64_t>(fs::file_size(dir / "joe")));

  // Resynchronising the open mailbox is no second reader.
  ASSERT_EQ(newmbox(s, s.names.incoming, false), 0);
  EXPECT_EQ(s.folder.message_count, 3);
  EXPECT_FALSE(s.folder.headers[0]->status & DELETED);

  // Changing to another folder removes the copy; the mailbox is untouched.
  ASSERT_EQ(newmbox(s, test::corpus("mbox/mailutils_teaparty.mbox"), false), 0);
  EXPECT_FALSE(fs::exists(copy_path()));
  EXPECT_EQ(test::read_file(dir / "joe"), mbox + message("m", 3));
}

TEST_F(NewmboxTest, SpoolDirectoryFoldersAreReadThroughACopy) {
  write(dir / "spool" / "ann", message("a", 1));
  ASSERT_EQ(newmbox(s, s.names.mail_dir + "ann", false), 0);
  EXPECT_EQ(s.folder.folder_type, SPOOL_FOLDER);
  EXPECT_TRUE(fs::exists(dir / "tmp" / "mbann"));
}

TEST_F(NewmboxTest, NonFolderMailboxLeavesNoCopyBehind) {
  write(dir / "joe", "garbage\n");
  ASSERT_EQ(newmbox(s, s.names.incoming, false), 0);
  EXPECT_EQ(s.folder.message_count, 0);
  EXPECT_FALSE(fs::exists(copy_path()));
}

TEST_F(NewmboxTest, SecondReaderIsRefused) {
  write(dir / "joe", message("m", 1));
  write(copy_path(), "left by a crashed run\n");
  // A reader that is still running holds its copy's owner mark.
  int owner = platform::hold_owner_lock(copy_path().string());
  ASSERT_GE(owner, 0);
  s.term.out = [](std::string_view b) { std::fwrite(b.data(), 1, b.size(), stderr); };
  EXPECT_EXIT((void)newmbox(s, s.names.incoming, false), ::testing::ExitedWithCode(0),
              "Hey! An instantiation of VEK is already reading this mail!.*"
              "If this is in error, then you'll need to save a copy of the.*"
              "the following file then remove it:.*mbjoe");
  // Nothing was changed; once that reader is gone the next run comes in.
  EXPECT_EQ(test::read_file(copy_path()), "left by a crashed run\n");
  EXPECT_EQ(test::read_file(dir / "joe"), message("m", 1));
  platform::release_owner_lock(&owner);
  ASSERT_EQ(newmbox(s, s.names.incoming, false), 0);
  EXPECT_EQ(s.folder.message_count, 1);
}

TEST_F(NewmboxTest, CopyOfAReaderThatIsGoneIsRemoved) {
  write(dir / "joe", message("m", 1));
  write(copy_path(), "left by a crashed run\n");
  ASSERT_EQ(newmbox(s, s.names.incoming, false), 0);
  EXPECT_EQ(s.folder.message_count, 1);
  EXPECT_EQ(s.term.notice, "Removed " + copy_path().string() + ": its reader is gone.");
  EXPECT_EQ(test::read_file(dir / "joe"), message("m", 1));
  // Our own copy now carries our mark.
  EXPECT_EQ(platform::copy_owner(copy_path().string()), platform::CopyOwner::ALIVE);
}

TEST_F(NewmboxTest, LockedMailboxIsLeftUntouched) {
  write(dir / "joe", message("m", 1));
  write(dir / "joe.lock", "1\n");  // another program holds the dot-lock
  ASSERT_EQ(newmbox(s, s.names.incoming, false), -1);
  EXPECT_EQ(s.folder.message_count, 0);
  EXPECT_NE(s.term.last_message.find("Can't lock mailbox"), std::string::npos);
  EXPECT_FALSE(fs::exists(copy_path()));
  EXPECT_EQ(test::read_file(dir / "joe.lock"), "1\n");
  // Once the other program is done, the size check reads the mail.
  fs::remove(dir / "joe.lock");
  ASSERT_EQ(newmbox(s, s.names.incoming, true), 0);
  EXPECT_EQ(s.folder.message_count, 1);
  EXPECT_TRUE(fs::exists(copy_path()));
  EXPECT_EQ(fs::status(copy_path()).permissions() & fs::perms::others_read, fs::perms::none);
}

TEST_F(NewmboxTest, NewMailBehindABusyLockIsReadLater) {
  write(dir / "joe", message("m", 1));
  ASSERT_EQ(newmbox(s, s.names.incoming, false), 0);
  const std::int64_t read_size = s.folder.mailbox_size;
  write(dir / "joe", message("m", 2), true);
  write(dir / "joe.lock", "1\n");
  EXPECT_EQ(newmbox(s, s.names.incoming, true), -1);
  EXPECT_EQ(s.folder.message_count, 1);
  EXPECT_EQ(s.folder.mailbox_size, read_size);  // once moved here, message 2 stayed hidden
  EXPECT_NE(s.term.last_message.find("Can't lock mailbox"), std::string::npos);
  fs::remove(dir / "joe.lock");
  ASSERT_EQ(newmbox(s, s.names.incoming, true), 0);
  ASSERT_EQ(s.folder.message_count, 2);
  EXPECT_EQ(s.folder.mailbox_size, static_cast<std::int64_t>(fs::file_size(dir / "joe")));
  EXPECT_EQ(s.folder.headers[1]->subject, "m 2");
}

TEST_F(NewmboxTest, AReplacedCopyIsNeverWrittenThrough) {
  write(dir / "joe", message("m", 1));
  ASSERT_EQ(newmbox(s, s.names.incoming, false), 0);
  // A cleaner removes the copy; someone plants a link under its name.
  fs::remove(copy_path());
  write(dir / "victim", "precious\n");
  fs::create_symlink(dir / "victim", copy_path());
  write(dir / "joe", message("m", 2), true);
  const std::string mailbox = test::read_file(dir / "joe");
  EXPECT_EQ(newmbox(s, s.names.incoming, true), -1);
  EXPECT_EQ(test::read_file(dir / "victim"), "precious\n");
  EXPECT_EQ(test::read_file(dir / "joe"), mailbox);
  EXPECT_NE(s.term.last_message.find("is gone"), std::string::npos);
  EXPECT_EQ(s.folder.message_count, 1);
  // The message already read can still be shown from the copy we hold open.
  ASSERT_TRUE(folder_readable(s.folder));
  EXPECT_TRUE(first_line(s.folder, 0).starts_with("From "));
}

TEST_F(NewmboxTest, DirectoriesAndFifosAreRefused) {
  fs::create_directories(dir / "adir");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const char* name : {"adir", "fifo"}) {
    EXPECT_EQ(newmbox(s, (dir / name).string(), false), -1) << name;
    EXPECT_NE(s.term.last_message.find("is not a folder"), std::string::npos) << name;
  }
}

TEST_F(NewmboxTest, AppendingWhileReadingLosesNothing) {
  // A big mailbox takes a while to read; an outside program appends to it
  // under the same locks meanwhile.
  std::string big;
  for (int k = 1; k <= 3000; ++k) big += message("base", k, std::string(2000, 'x') + ": y\n");
  write(dir / "joe", big);
  const std::string deliver = std::string(VEK_SOURCE_DIR) + "/tests/e2e/lib/deliver";
  const fs::path log = dir / "deliver.log";
  std::string cmd = "'" + deliver + "' '" + (dir / "joe").string() +
                    "' -n 40 -i 0.005 --tag storm > '" + log.string() + "' 2>&1 &";
  s.folder.lock_wait_ms = 10000;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ASSERT_EQ(newmbox(s, s.names.incoming, false), 0);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (s.folder.message_count < 3040 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (static_cast<std::int64_t>(fs::file_size(dir / "joe")) != s.folder.mailbox_size) {
      ASSERT_EQ(newmbox(s, s.names.incoming, true), 0);
    }
  }
  ASSERT_EQ(s.folder.message_count, 3040);
  std::set<std::string> ids;
  for (int k = 0; k < s.folder.message_count; ++k) ids.insert(s.folder.headers[k]->messageid);
  EXPECT_EQ(ids.size(), 3040u);
  for (int k = 1; k <= 40; ++k)
    EXPECT_TRUE(ids.count("<storm-" + std::to_string(k) + "@deliver.test>")) << k;
  // The copy holds every byte of the mailbox.
  std::string copy = test::read_file(copy_path()), mbox = test::read_file(dir / "joe");
  EXPECT_EQ(copy, mbox);
}

TEST_F(NewmboxTest, MailCheck) {
  const std::pair<const char*, int> cases[] = {
      {nullptr, 1},  // missing
      {"\n", 1},     // one byte
      {"Forward to joe@elsewhere.org\n", 2},
      {"From a Tue Jan 18 12:34:56 1994\n\nx\n", 0},
  };
  for (const auto& [text, want] : cases) {
    fs::path p = dir / "mailbox";
    fs::remove(p);
    if (text) write(p, text);
    testing::internal::CaptureStdout();
    EXPECT_EQ(mail_check(s, p.string(), nullptr), want) << (text ? text : "missing");
    std::string out = testing::internal::GetCapturedStdout();
    const char* said = want == 1   ? "You have no mail.\n\r"
                       : want == 2 ? "Your mail is being forwarded to joe@elsewhere.org.\n\r"
                                   : "";
    EXPECT_EQ(out, said);
  }
  // With polling the fetch runs first and its mail counts.
  fs::path p = dir / "mailbox";
  fs::remove(p);
  testing::internal::CaptureStdout();
  EXPECT_EQ(mail_check(s, p.string(), [&] { write(p, message("f", 1)); }), 0);
  testing::internal::GetCapturedStdout();
}

TEST_F(NewmboxTest, PickoutFile) {
  VEK_NEEDS_SHARED();
  s.names.private_dir = (dir / "private").string();
  fs::create_directory(s.names.private_dir);
  write(dir / "pickout", "the user's own\n");
  write_pickout_file(s);
  const fs::path ours = fs::path(s.names.private_dir) / "pickout";
  EXPECT_EQ(s.pickout_written, ours.string());
  EXPECT_EQ(test::read_file(ours), "\n");
  ASSERT_EQ(newmbox(s, test::corpus("mbox/mailutils_teaparty.mbox"), false), 0);
  s.folder.current = 7;
  write_pickout_file(s);
  EXPECT_EQ(test::read_file(ours), std::to_string(s.folder.headers[6]->file_order) + "\n");
  EXPECT_EQ(fs::status(ours).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(test::read_file(dir / "pickout"), "the user's own\n");
}

}  // namespace
}  // namespace vek
