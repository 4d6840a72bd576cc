// The write-back journal: the checksum against zlib's values, the journal
// read back, and finishing an interrupted copy from every state a kill can
// leave the folder in, or refusing when the folder is not the one written.
// Also the write-back under a file-size limit (a forked child, since the
// limit is the whole process's).
#include "folder/journal.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "folder/leave.h"
#include "folder/read_headers.h"
#include "folder/store.h"
#include "platform/fs.h"
#include "platform/signal_hold.h"
#include "tests/support/temp_dir.h"

namespace vek {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

TEST(Crc32, AsZlib) {
  struct Case {
    std::string in;
    std::uint32_t want;
  };
  std::string bytes;
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  const Case cases[] = {
      {"", 0},
      {"a", 0xe8b7be43},
      {"123456789", 0xcbf43926},
      {"From a@x.org Tue Jan 18 12:34:56 1994\n", 0x650870d5},
      {bytes + "xyz", 0x43906281},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(crc32_update(0, c.in.data(), c.in.size()), c.want) << c.in.size();
    // In two pieces, split off the 8-byte stride.
    std::size_t half = c.in.size() / 2 + 1 > c.in.size() ? c.in.size() : c.in.size() / 2 + 1;
    std::uint32_t crc = crc32_update(0, c.in.data(), half);
    EXPECT_EQ(crc32_update(crc, c.in.data() + half, c.in.size() - half), c.want) << c.in.size();
  }
}

// A folder "head + old" being overwritten from `tail` at the head's end,
// with its journal written as the write-back writes it.
struct Scene {
  TempDir dir{"vekjournal"};
  std::string folder = (dir / "folder").string();
  std::string tail_path = (dir / "snd7").string();
  std::string journal = journal_path_for(tail_path);
  std::string head = "From a Tue Jan 18 12:34:56 1994\n\nkept head\n\n";
  std::string old, tail;
  WriteBackJournal j;
  Scene(std::string old_text, std::string tail_text, bool mailbox = false)
      : old(std::move(old_text)), tail(std::move(tail_text)) {
    write_file(folder, head + old);
    write_file(tail_path, tail);
    std::FILE* ff = platform::open_file(folder, "rb");
    std::FILE* tf = platform::open_file(tail_path, "rb");
    j.mailbox_locks = mailbox;
    j.start = static_cast<std::int64_t>(head.size());
    j.length = static_cast<std::int64_t>(tail.size());
    j.folder = folder;
    std::string err;
    EXPECT_EQ(write_journal(journal, platform::stream_descriptor(ff),
                            platform::stream_descriptor(tf), &j, &err),
              0)
        << err;
    std::fclose(ff);
    std::fclose(tf);
  }
  // Puts `bytes` in place of the folder's content, same file.
  void set_folder(std::string_view bytes) const {
    std::FILE* f = platform::open_file(folder, "r+b");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fflush(f);
    EXPECT_EQ(::ftruncate(::fileno(f), static_cast<off_t>(bytes.size())), 0);
    std::fclose(f);
  }
  Finish finish(FinishReport* r) const { return finish_write_back(journal, 200, r); }
};

const std::string OLD =
    "From b Tue Jan 18 12:34:56 1994\n\ndeleted one\n\n"
    "From c Tue Jan 18 12:34:56 1994\n\nkept c\n\n";
const std::string SHORT_TAIL = "From c Tue Jan 18 12:34:56 1994\nStatus: RO\n\nkept c\n\n";
const std::string LONG_TAIL = SHORT_TAIL + "From d Tue Jan 18 12:34:56 1994\n\nnew d\n\n";

TEST(Journal, ReadBackAsWritten) {
  Scene s(OLD, SHORT_TAIL, true);
  WriteBackJournal got;
  std::string err;
  ASSERT_EQ(read_journal(s.journal, &got, &err), 0) << err;
  EXPECT_EQ(got.pid, ::getpid());
  EXPECT_TRUE(got.mailbox_locks);
  EXPECT_EQ(got.id, s.j.id);
  EXPECT_EQ(got.start, static_cast<std::int64_t>(s.head.size()));
  EXPECT_EQ(got.old_size, static_cast<std::int64_t>(s.head.size() + OLD.size()));
  EXPECT_EQ(got.length, static_cast<std::int64_t>(SHORT_TAIL.size()));
  EXPECT_EQ(got.crc, crc32_update(0, SHORT_TAIL.data(), SHORT_TAIL.size()));
  EXPECT_EQ(got.folder, s.folder);
  EXPECT_EQ(platform::file_mode(s.journal), 0600);

  // A path with a line end and '%' survives; a cut journal is refused.
  WriteBackJournal odd = got;
  odd.folder = s.dir.str() + "/a%b\nc";
  Scene t(OLD, SHORT_TAIL);
  std::FILE* ff = platform::open_file(t.folder, "rb");
  std::FILE* tf = platform::open_file(t.tail_path, "rb");
  ASSERT_EQ(write_journal(t.journal, platform::stream_descriptor(ff),
                          platform::stream_descriptor(tf), &odd, &err),
            0);
  std::fclose(ff);
  std::fclose(tf);
  ASSERT_EQ(read_journal(t.journal, &got, &err), 0) << err;
  EXPECT_EQ(got.folder, odd.folder);
  std::string text = read_file(t.journal);
  write_file(t.journal, text.substr(0, text.size() - 3));
  EXPECT_EQ(read_journal(t.journal, &got, &err), -1);
  EXPECT_EQ(err, "the journal cannot be read");
}

// Every state a kill during the copy (or the rescue's cut) can leave: the
// copy is finished, the folder ends as head + tail, both files go.
TEST(FinishWriteBack, EveryInterruptedState) {
  struct Case {
    const char* name;
    const std::string& tail;
    std::string folder_after_head;  // the folder from the head's end at the kill
  };
  const std::string old_rest = OLD;
  const Case cases[] = {
      {"not started", SHORT_TAIL, OLD},
      {"partly copied", SHORT_TAIL, SHORT_TAIL.substr(0, 20) + OLD.substr(20)},
      {"copied, not cut", SHORT_TAIL, SHORT_TAIL + OLD.substr(SHORT_TAIL.size())},
      {"cut, journal not removed", SHORT_TAIL, SHORT_TAIL},
      {"cut back to the head by a failed copy", SHORT_TAIL, ""},
      {"growing: not started", LONG_TAIL, OLD},
      {"growing: copied past the old end", LONG_TAIL, LONG_TAIL.substr(0, OLD.size() + 7)},
      {"growing: done", LONG_TAIL, LONG_TAIL},
  };
  for (const Case& c : cases) {
    Scene s(OLD, c.tail);
    s.set_folder(s.head + c.folder_after_head);
    FinishReport r;
    EXPECT_EQ(s.finish(&r), Finish::DONE) << c.name << ": " << r.why;
    EXPECT_EQ(read_file(s.folder), s.head + c.tail) << c.name;
    EXPECT_FALSE(platform::file_exists(s.journal)) << c.name;
    EXPECT_FALSE(platform::file_exists(s.tail_path)) << c.name;
    EXPECT_EQ(r.folder, s.folder);
  }
}

TEST(FinishWriteBack, MailAppendedAfterTheCopyStays) {
  Scene s(OLD, LONG_TAIL, true);
  const std::string later = "From z Tue Jan 18 12:34:56 1994\n\ndelivered later\n\n";
  s.set_folder(s.head + LONG_TAIL + later);
  FinishReport r;
  EXPECT_EQ(s.finish(&r), Finish::DONE) << r.why;
  EXPECT_EQ(read_file(s.folder), s.head + LONG_TAIL + later);
}

// Whatever the folder holds that neither the old folder nor the tail put
// there is never overwritten: the journal and the tail file stay.
TEST(FinishWriteBack, RefusesWhatItDidNotWrite) {
  const std::string later = "From z Tue Jan 18 12:34:56 1994\n\ndelivered later\n\n";
  struct Case {
    const char* name;
    std::string after_head;  // "" with `replace`/`remove`
    int how;                 // 0 same file, 1 replaced, 2 removed, 3 tail changed
    const char* why;
  };
  const Case cases[] = {
      {"appended after a partial copy", SHORT_TAIL.substr(0, 20) + OLD.substr(20) + later, 0,
       "the folder was changed since"},
      {"appended after the rescue's cut", later, 0, "the folder was changed since"},
      {"cut shorter by someone", OLD.substr(0, 10), 0, "the folder was changed since"},
      {"replaced", OLD, 1, "the folder was replaced by another file"},
      {"removed", "", 2, "the folder is gone"},
      {"tail changed", OLD, 3, "the temporary file is not as it was written"},
  };
  for (const Case& c : cases) {
    Scene s(OLD, SHORT_TAIL);
    if (c.how == 0) s.set_folder(s.head + c.after_head);
    if (c.how == 1) {  // made while the old one exists, so never its inode
      write_file(s.folder + ".new", s.head + c.after_head);
      ASSERT_EQ(platform::rename_file(s.folder + ".new", s.folder), 0);
    }
    if (c.how == 2) {
      ASSERT_EQ(platform::remove_file(s.folder), 0);
    }
    if (c.how == 3) write_file(s.tail_path, "From c\n\nforged\n\n");
    const std::string before = c.how == 2 ? "" : read_file(s.folder);
    FinishReport r;
    EXPECT_EQ(s.finish(&r), Finish::STUCK) << c.name;
    EXPECT_EQ(r.why, c.why) << c.name;
    EXPECT_EQ(r.tail, s.tail_path) << c.name;
    if (c.how != 2) {
      EXPECT_EQ(read_file(s.folder), before) << c.name;
    }
    EXPECT_TRUE(platform::file_exists(s.journal)) << c.name;
    EXPECT_TRUE(platform::file_exists(s.tail_path)) << c.name;
    // Said again at the next start, until dealt with.
    EXPECT_EQ(finish_write_backs(s.dir.str(), 200).size(), 1u) << c.name;
  }
}

TEST(FinishWriteBack, QuietCases) {
  {  // the tail file removed by hand: the journal goes too, the folder stays
    Scene s(OLD, SHORT_TAIL);
    ASSERT_EQ(platform::remove_file(s.tail_path), 0);
    FinishReport r;
    EXPECT_EQ(s.finish(&r), Finish::GONE);
    EXPECT_FALSE(platform::file_exists(s.journal));
    EXPECT_EQ(read_file(s.folder), s.head + OLD);
  }
  {  // a writer still running is left alone
    Scene s(OLD, SHORT_TAIL);
    std::string text = read_file(s.journal);
    auto at = text.find("pid ");
    text.replace(at, text.find('\n', at) - at, "pid " + std::to_string(::getppid()));
    write_file(s.journal, text);
    FinishReport r;
    EXPECT_EQ(s.finish(&r), Finish::IN_PROGRESS);
    EXPECT_TRUE(finish_write_backs(s.dir.str(), 200).empty());
    EXPECT_EQ(read_file(s.folder), s.head + OLD);
  }
  {  // an unreadable journal names the tail file
    Scene s(OLD, SHORT_TAIL);
    write_file(s.journal, "garbage\n");
    auto reports = finish_write_backs(s.dir.str(), 200);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, Finish::STUCK);
    EXPECT_EQ(reports[0].folder, "");
    EXPECT_EQ(reports[0].tail, s.tail_path);
  }
}

TEST(FinishWriteBack, DotLockOfTheKilledWriterGoes) {
  // The journal's writer (this process, as a predecessor with our number)
  // left its dot-lock; another process's lock is waited for, then given up.
  for (bool own : {true, false}) {
    Scene s(OLD, SHORT_TAIL, true);
    write_file(s.folder + ".lock", std::to_string(own ? ::getpid() : ::getppid()) + "\n");
    FinishReport r;
    EXPECT_EQ(s.finish(&r), own ? Finish::DONE : Finish::FAILED) << own << ": " << r.why;
    EXPECT_EQ(platform::file_exists(s.folder + ".lock"), !own);
    EXPECT_EQ(read_file(s.folder), s.head + (own ? SHORT_TAIL : OLD));
  }
}

TEST(FinishWriteBack, BusyLockIsTriedAgainLater) {
  Scene s(OLD, SHORT_TAIL);
  s.set_folder(s.head + SHORT_TAIL.substr(0, 20) + OLD.substr(20));
  pid_t child = ::fork();
  if (child == 0) {  // another process holds the folder's lock for a while
    bool w = false;
    int fd = platform::open_locked(s.folder, 1000, &w);
    ::sleep(fd >= 0 ? 2 : 0);
    ::_exit(0);
  }
  ::usleep(300000);
  FinishReport r;
  EXPECT_EQ(s.finish(&r), Finish::FAILED);
  EXPECT_TRUE(platform::file_exists(s.journal));
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(s.finish(&r), Finish::DONE) << r.why;
  EXPECT_EQ(read_file(s.folder), s.head + SHORT_TAIL);
}

// --- the write-back's copy under a file-size limit ------------------------------------

std::string message(int k, std::string_view status, std::size_t body) {
  return "From m" + std::to_string(k) +
         "@x.org Tue Jan 18 12:34:56 1994\nSubject: " + std::to_string(k) + "\n" +
         std::string(status) + "\n" + std::string(body, 'x') + "\n\n";
}

// Opens `path` as a folder and keeps every message, the fifth one's
// status changed (the tail is messages 5 to 8); runs write_back in a
// child whose file-size limit is `limit`.  The child's exit status is the
// WriteBack value, or 100 + the signal that ended it.
int write_back_limited(const std::string& path, const std::string& dir, const std::string& rescue,
                       rlim_t limit) {
  pid_t child = ::fork();
  if (child == 0) {
    platform::ignore_file_size_signal();
    FolderState f;
    OpenStatus opened;
    if (load_folder(f, path, ReaderSetup{}, &opened) != ScanStatus::OK ||
        opened != OpenStatus::OPENED)
      ::_exit(99);
    for (int i = 0; i < f.message_count; ++i) f.headers[i]->leave_action = LEAVE_KEEP;
    f.headers[4]->status_changed = 1;
    WriteBackSetup w;
    w.received = dir + "/received";
    w.temp_dir = dir;
    w.temp_base = "snd9";
    w.rescue_path = rescue;
    w.lock_wait_ms = 200;
    struct rlimit rl {
      limit, limit
    };
    ::setrlimit(RLIMIT_FSIZE, &rl);
    WriteBackReport rep;
    std::string err;
    ::_exit(static_cast<int>(write_back(f, w, &rep, &err)));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(WriteBackLimit, TooLargeTakesTheRescuePathThenTheJournal) {
  // The tail fits under the limit in the temporary file, but not at its
  // place in the folder.
  std::string text, head;
  for (int k = 1; k <= 8; ++k) {
    text += message(k, k == 5 ? "" : "Status: RO\n", 6000);
    if (k == 4) head = text;
  }
  const rlim_t limit = head.size() + 3000;
  {
    TempDir d("veklimit");
    const std::string path = (d / "big").string();
    write_file(path, text);
    // The rescue file takes the kept messages; the folder keeps its head.
    EXPECT_EQ(write_back_limited(path, d.str(), (d / "emergncy.mbx").string(), limit),
              static_cast<int>(WriteBack::RESCUED));
    EXPECT_TRUE(read_file(path) == head);
    const std::string rescued = read_file(d / "emergncy.mbx");
    for (int k = 5; k <= 8; ++k)
      EXPECT_NE(rescued.find("Subject: " + std::to_string(k) + "\n"), std::string::npos) << k;
    EXPECT_FALSE(platform::file_exists((d / "snd9.journal").string()));
    EXPECT_FALSE(platform::file_exists((d / "snd9").string()));
  }
  {
    TempDir d("veklimit");
    const std::string path = (d / "big").string();
    write_file(path, text);
    // No rescue file either: the temporary file and its journal stay, and
    // the next start (no limit now) puts every message back in the folder.
    EXPECT_EQ(write_back_limited(path, d.str(), (d / "none" / "emergncy.mbx").string(), limit),
              static_cast<int>(WriteBack::TEMP_KEPT));
    EXPECT_TRUE(platform::file_exists((d / "snd9.journal").string()));
    auto reports = finish_write_backs(d.str(), 200);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, Finish::DONE) << reports[0].why;
    std::string now = read_file(path);
    for (int k = 1; k <= 8; ++k)
      EXPECT_NE(now.find("Subject: " + std::to_string(k) + "\n"), std::string::npos) << k;
    EXPECT_FALSE(platform::file_exists((d / "snd9").string()));
  }
}

}  // namespace
}  // namespace vek
