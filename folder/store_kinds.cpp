// The kinds of folder store: the one place a folder's name chooses its
// store, and what is done when no folder is open.  Kept apart from store.cpp
// so the generic calls never include a concrete store.
#include <memory>
#include <string>

#include "folder/maildir_store.h"
#include "folder/mbox_store.h"
#include "folder/message_text.h"
#include "folder/store.h"
#include "platform/fs.h"

namespace vek {

std::unique_ptr<FolderStore> make_store(std::string_view path) {
  // A directory holding cur, new and tmp; or, for a folder not there yet, a
  // name ending in a slash.  Such a name of a mailbox file is that file.
  if (is_maildir(path)) return std::make_unique<MaildirStore>(std::string(path));
  if (names_maildir(path)) {
    std::string_view bare = without_end_slash(path);
    if (!platform::file_exists(bare)) return std::make_unique<MaildirStore>(std::string(path));
    return std::make_unique<MboxStore>(std::string(bare));
  }
  return std::make_unique<MboxStore>(std::string(path));
}

std::unique_ptr<MessageReader> message_reader(const FolderState& f, std::size_t buffer) {
  // Without a folder every read fails as a read of no file does.
  if (!f.store) return std::make_unique<MessageText>(-1, buffer);
  return f.store->reader(buffer);
}

std::int64_t change_stamp(const FolderState& f) {
  return f.store ? f.store->change_stamp(f) : MboxStore::file_stamp(f);
}

int copy_out(const FolderState& f, const MessageHeader& h, std::uint16_t status,
             const CopyOptions& opt, const TargetStyle& style, OutBuffer& out, std::string* err) {
  if (!f.store) {
    MboxStore none{""};
    return none.copy_out(f, h, status, opt, style, out, err);
  }
  return f.store->copy_out(f, h, status, opt, style, out, err);
}

}  // namespace vek
