// The Maildir store: a folder is a directory of message files (maildir.h);
// a message's locator is its number in the store's own table of files,
// which follows each file as the write-back renames it.  folder/ alone
// includes this.
//
// No locks: delivery and every change are renames or removals, which other
// Maildir readers expect at any moment.  New mail is a file in new/ or cur/
// whose unique part the index does not know; a file that vanished between
// the listing and its reading (another reader moved or removed it) is
// looked up again by its unique part, and left out when it is nowhere.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "folder/maildir.h"
#include "folder/store.h"
#include "platform/fs.h"

namespace vek {

class MaildirStore final : public FolderStore {
 public:
  explicit MaildirStore(std::string path);

  bool is_folder() const override;
  OpenStatus open(FolderState& f, bool adding, int* error) override;
  void scan(FolderState& f, bool adding, const ScanSetup& setup, ScanReport* report) override;
  void scan_abandoned(FolderState&) override {}
  void close() override { open_ = false; }
  bool readable() const override { return open_; }

  std::unique_ptr<MessageReader> reader(std::size_t buffer) const override;
  std::int64_t display_position(const MessageHeader& h) const override;
  [[nodiscard]] int copy_out(const FolderState& f, const MessageHeader& h, std::uint16_t status,
                             const CopyOptions& opt, const TargetStyle& style, OutBuffer& out,
                             std::string* err) const override;

  MailProbe probe(std::string* forwarded_to) const override;
  std::int64_t change_stamp(const FolderState& f) const override;

  [[nodiscard]] WriteBack write_back(FolderState& f, const WriteBackSetup& setup,
                                     WriteBackReport* report, std::string* err) override;
  [[nodiscard]] int append_copies(const FolderState& from, const std::vector<int>& positions,
                                  const AppendSetup& setup, bool* appended,
                                  std::string* err) override;
  [[nodiscard]] int append_new(NewMessage& m, const NewMessageSetup& setup,
                               std::string* err) override;

  // The entry of message `h` (its file may have moved since: open_entry
  // follows it).
  const MaildirEntry* entry(const MessageHeader& h) const;
  const std::string& host_dir() const { return host_; }
  // Messages left out of the last scan because their file had vanished.
  int vanished() const { return vanished_; }

 private:
  // Files in new/ and cur/ the index does not know (0 when none); also
  // remembers the directories' stamps so an unchanged Maildir costs two
  // stats.
  std::int64_t unknown_files() const;
  void remember_stamps() const;
  // Whether message `h`'s file is still somewhere in new/ or cur/ (its
  // entry follows it): a message another program took away, or one
  // stored by an earlier try that then failed, is not stored again.
  bool still_there(const MessageHeader& h);

  std::string path_;  // package form, as named
  std::string host_;  // the directory, host form
  bool open_ = false;
  std::vector<MaildirEntry> entries_;      // by locator
  std::unordered_set<std::string> known_;  // unique parts of entries_
  std::vector<std::int64_t> times_;        // arrival second of each entry
  mutable platform::FileStamp new_stamp_{}, cur_stamp_{};
  int vanished_ = 0;
};

}  // namespace vek
