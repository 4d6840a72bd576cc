// The mailbox store: a folder is one file of messages, each opened by a
// separator line (mbox.h); a message's locator is the byte offset of that
// line in the file read for text (the folder itself, or the incoming
// mailbox's temporary copy).  folder/ alone includes this.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "folder/store.h"

namespace vek {

class MboxStore final : public FolderStore {
 public:
  explicit MboxStore(std::string path) : path_(std::move(path)) {}
  ~MboxStore() override;
  MboxStore(const MboxStore&) = delete;
  MboxStore& operator=(const MboxStore&) = delete;

  bool is_folder() const override;
  OpenStatus open(FolderState& f, bool adding, int* error) override;
  void scan(FolderState& f, bool adding, const ScanSetup& setup, ScanReport* report) override;
  void scan_abandoned(FolderState& f) override;
  void close() override;
  bool readable() const override { return text_ != nullptr; }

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

  // The change stamp of a mailbox file when no store is open for it.
  static std::int64_t file_stamp(const FolderState& f);

 private:
  // Where message `h` ends: the next message's start in file order, the
  // last one at f.text_end.
  std::int64_t end_of(const FolderState& f, const MessageHeader& h) const;
  void forget_cache() const;

  std::string path_;
  std::FILE* text_ = nullptr;  // read for message text: the folder or its copy
  std::FILE* held_ = nullptr;  // the copy's reader while new mail is read into the copy
  // copy_out's source and the message starts in file order, made when first needed.
  mutable std::unique_ptr<MessageSource> source_;
  mutable std::vector<std::int64_t> starts_;
  mutable std::int32_t starts_count_ = -1;
  mutable std::int64_t starts_text_end_ = -1;
};

}  // namespace vek

namespace vek {

// The write-back and the copies' append of the mailbox store (leave.cpp);
// `text` is the file the folder's message text is read from.
[[nodiscard]] WriteBack mbox_write_back(FolderState& f, std::FILE* text,
                                        const WriteBackSetup& setup, WriteBackReport* report,
                                        std::string* err);
[[nodiscard]] int mbox_append_copies(std::string_view path, const FolderState& from,
                                     const std::vector<int>& positions, const AppendSetup& setup,
                                     bool* appended, std::string* err);

}  // namespace vek
