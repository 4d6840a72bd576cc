#include "folder/mbox_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "folder/locator.h"
#include "folder/mbox.h"
#include "folder/message_text.h"
#include "folder/newmbox.h"
#include "platform/fdfile.h"
#include "platform/fs.h"
#include "platform/mailbox_lock.h"

namespace vek {
namespace {

constexpr std::size_t NEW_MESSAGE_BLOCK = 65536;
constexpr std::string_view FORWARD_PREFIX = "Forward to ";
constexpr std::size_t PROBE_LINE_MAX = 256;  // bytes of the mailbox's first line

void close_file(std::FILE** f) {
  if (*f) std::fclose(*f);
  *f = nullptr;
}

}  // namespace

MboxStore::~MboxStore() {
  close();
}

void MboxStore::forget_cache() const {
  source_.reset();
  starts_.clear();
  starts_count_ = -1;
  starts_text_end_ = -1;
}

void MboxStore::close() {
  forget_cache();
  close_file(&held_);
  close_file(&text_);
}

bool MboxStore::is_folder() const {
  // A directory opens as nothing and a FIFO blocks the open for ever.
  return !platform::is_special_file(path_);
}

OpenStatus MboxStore::open(FolderState& f, bool adding, int* error) {
  *error = 0;
  if (!is_folder()) return OpenStatus::NOT_FOLDER;
  std::FILE* file = platform::open_file(path_, "rb");
  if (!file) {
    *error = errno;
    return errno == ENOENT ? OpenStatus::MISSING : OpenStatus::FAILED;
  }
  forget_cache();
  // While new mail of the incoming mailbox is read, the copy's reader stays
  // open: when the mail cannot be read now, it is what we go on with.
  if (adding && f.folder_type == SPOOL_FOLDER) {
    close_file(&held_);
    held_ = text_;
    text_ = nullptr;
  }
  close_file(&text_);
  text_ = file;
  return OpenStatus::OPENED;
}

void MboxStore::scan_abandoned(FolderState&) {
  forget_cache();
  close_file(&text_);
  text_ = held_;
  held_ = nullptr;
}

void MboxStore::scan(FolderState& f, bool adding, const ScanSetup& setup, ScanReport* rep) {
  *rep = ScanReport{};
  forget_cache();
  const bool incoming = f.folder_type == SPOOL_FOLDER;
  if (!adding) f.message_count = 0;
  auto release = [&] {
    if (f.mailbox_lock.held) platform::unlock_mailbox(&f.mailbox_lock);
  };

  if (incoming && platform::lock_mailbox(f.folder_path, platform::LockMode::READ, &f.mailbox_lock,
                                         &rep->why, f.lock_wait_ms) != 0) {
    rep->status = ScanStatus::LOCK_BUSY;
    return;
  }

  std::FILE* copy = nullptr;
  std::int64_t copy_start = 0;
  if (incoming) {
    // The first read may have met a busy lock before the copy was made.
    if (!adding || f.copy_id == platform::FileId{}) {
      // Made with O_EXCL and mode 0600 in the user's own directory: the
      // copy holds private mail, and only one reader may own it.  Written
      // through this descriptor, never reopened by name for writing.
      int fd = platform::create_exclusive(f.temp_copy_path, 0600);
      if (fd < 0 && errno == EEXIST) {
        release();
        rep->status = ScanStatus::COPY_TAKEN;
        return;
      }
      if (fd >= 0 && !platform::file_id(fd, &f.copy_id)) f.copy_id = {};
      if (fd >= 0 && setup.on_copy_made) setup.on_copy_made();
      if (fd >= 0) copy = platform::open_descriptor(fd, "wb");
      if (!copy) {
        rep->status = ScanStatus::COPY_OPEN_FAILED;
        rep->error = errno;
        return;
      }
    } else {
      // The copy may have been removed by a cleaner and something else put
      // under its name: new mail goes only into the file we made.
      copy = platform::open_same_file(f.temp_copy_path, "ab", f.copy_id, &rep->why);
      if (!copy) {
        release();
        rep->status = ScanStatus::COPY_GONE;
        return;
      }
      copy_start = open_file_size(copy);
    }
  }

  if (setup.on_start) setup.on_start();

  std::int64_t start = 0;
  if (adding) {
    if (std::fseek(text_, static_cast<long>(f.mailbox_size), SEEK_SET) != 0) {
      rep->status = ScanStatus::SEEK_FAILED;
      rep->error = errno;
      rep->seek_position = f.mailbox_size;
      return;
    }
    start = f.mailbox_size;
  }

  ScanResult r;
  int count = scan_folder(f, text_, start, adding, copy, copy_start, setup.reader, &r);
  rep->count = count;
  if (setup.on_scanned && count >= 0) setup.on_scanned(count);

  if (r.copy_failed) {
    rep->status = ScanStatus::COPY_WRITE_FAILED;
    rep->error = r.copy_errno;
    rep->failed_line = r.failed_line;
    rep->failed_position = r.failed_position;
    return;
  }

  if (count == READ_FORMAT_ERROR) {
    if (incoming) {
      release();
      std::fclose(copy);
      // A copy left behind would lock the user out of his mailbox.
      if (!adding) (void)platform::remove_file(f.temp_copy_path);
    }
    f.message_count = 0;
    // Its present size is no new mail: the size check must not read it again.
    std::int64_t size = open_file_size(text_);
    if (size >= 0) f.mailbox_size = size;
    close_file(&held_);
    rep->status = ScanStatus::FORMAT_ERROR;
    return;
  }

  if (incoming) {
    f.text_end = copy_start + (r.end_offset - start);
    f.copy_exact = (adding ? f.copy_exact : true) && copy_start == start && r.stopped_at_eof;
    release();
    // After a control-Z the rest is not mail; remember the whole size so
    // the size check does not take it for new mail again and again.
    f.mailbox_size = r.stopped_at_eof ? r.end_offset : open_file_size(text_);
    bool bad = std::ferror(text_) != 0;
    if (std::fclose(text_) != 0) bad = true;
    text_ = nullptr;
    if (bad) {
      rep->status = ScanStatus::FOLDER_CLOSE_FAILED;
      rep->error = errno;
      return;
    }
    bad = std::ferror(copy) != 0;
    if (std::fclose(copy) != 0) bad = true;
    if (bad) {
      rep->status = ScanStatus::COPY_CLOSE_FAILED;
      rep->error = errno;
      return;
    }
    text_ = platform::open_same_file(f.temp_copy_path, "rb", f.copy_id, &rep->why);
    if (!text_) {
      rep->status = ScanStatus::COPY_REREAD_FAILED;
      rep->error = EPERM;
      return;
    }
  } else {
    std::int64_t size = open_file_size(text_);
    f.mailbox_size = size >= 0 ? size : r.end_offset;
    f.text_end = r.end_offset;
  }
  close_file(&held_);
  rep->forwarded = r.forwarded;
  rep->forwarded_to = r.forwarded_to;
}

std::unique_ptr<MessageReader> MboxStore::reader(std::size_t buffer) const {
  return std::make_unique<MessageText>(platform::stream_descriptor(text_), buffer);
}

std::int64_t MboxStore::display_position(const MessageHeader& h) const {
  return LocatorAccess::get(h.where);
}

std::int64_t MboxStore::end_of(const FolderState& f, const MessageHeader& h) const {
  if (starts_count_ != f.message_count || starts_text_end_ != f.text_end) {
    starts_.clear();
    starts_.reserve(static_cast<std::size_t>(f.message_count));
    for (std::int32_t i = 0; i < f.message_count; ++i)
      starts_.push_back(LocatorAccess::get(f.headers[i]->where));
    std::sort(starts_.begin(), starts_.end());
    starts_count_ = f.message_count;
    starts_text_end_ = f.text_end;
  }
  auto next = std::upper_bound(starts_.begin(), starts_.end(), LocatorAccess::get(h.where));
  return next == starts_.end() ? f.text_end : *next;
}

int MboxStore::copy_out(const FolderState& f, const MessageHeader& h, std::uint16_t status,
                        const CopyOptions& opt, const TargetStyle& style, OutBuffer& out,
                        std::string* err) const {
  if (!source_) source_ = std::make_unique<MessageSource>(text_);
  return copy_message(*source_, LocatorAccess::get(h.where), end_of(f, h), status, opt, style, out,
                      err);
}

MailProbe MboxStore::probe(std::string* forwarded_to) const {
  if (!platform::file_exists(path_)) return MailProbe::NO_MAIL;
  if (platform::access_path(path_, 4) != 0) return MailProbe::UNREADABLE;
  std::FILE* f = platform::open_file(path_, "r");
  std::int64_t size = f ? open_file_size(f) : -1;
  MailProbe result = MailProbe::HAS_MAIL;
  if (!f || size < 0) {
    result = MailProbe::UNREADABLE;
  } else if (size <= 1) {
    result = MailProbe::NO_MAIL;
  } else {
    char line[PROBE_LINE_MAX + 1];
    if (!std::fgets(line, sizeof line, f)) {
      result = MailProbe::NO_MAIL;
    } else if (std::string_view(line).starts_with(FORWARD_PREFIX)) {
      std::string rest(line + FORWARD_PREFIX.size());
      while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.pop_back();
      *forwarded_to = rest;
      result = MailProbe::FORWARDED;
    }
  }
  if (f) std::fclose(f);
  return result;
}

std::int64_t MboxStore::file_stamp(const FolderState& f) {
  std::int64_t size = platform::file_size(f.folder_path);
  // A missing incoming mailbox is an empty one (some systems remove it).
  if (size < 0 && f.folder_type == SPOOL_FOLDER && !platform::file_exists(f.folder_path)) size = 0;
  return size;
}

std::int64_t MboxStore::change_stamp(const FolderState& f) const {
  return file_stamp(f);
}

WriteBack MboxStore::write_back(FolderState& f, const WriteBackSetup& setup,
                                WriteBackReport* report, std::string* err) {
  forget_cache();
  return mbox_write_back(f, text_, setup, report, err);
}

int MboxStore::append_copies(const FolderState& from, const std::vector<int>& positions,
                             const AppendSetup& setup, bool* appended, std::string* err) {
  return mbox_append_copies(path_, from, positions, setup, appended, err);
}

int MboxStore::append_new(NewMessage& m, const NewMessageSetup& setup, std::string* err) {
  if (!m.file_ || std::fflush(m.file_) != 0 || std::fseek(m.file_, 0, SEEK_SET) != 0) {
    *err = std::strerror(m.file_ ? errno : EBADF);
    return -1;
  }
  platform::MailboxLock lock;
  if (platform::lock_mailbox(path_, platform::LockMode::CREATE, &lock, err, setup.lock_wait_ms) !=
      0)
    return -1;
  TargetInfo info;
  if (inspect_target(lock.fd, &info, err) != 0) {
    platform::unlock_mailbox(&lock);
    return -1;
  }
  // The folder's own form: its line end, its kind of separator.
  const TargetStyle style = target_style(info, true);
  OutBuffer out(lock.fd, info.size);
  // A folder whose last line lacks its end would swallow our separator.
  if (!info.ends_line) out.put(style.eol);
  if (style.kind == TargetKind::CONTROL_A_FOLDER)
    out.put(style.control_a + style.eol);
  else
    out.put(from_line(setup.sender.empty() ? envelope_sender(m.head_) : setup.sender, setup.now) +
            style.eol);
  // Lines that would read as a separator get '>' (in either kind of folder).
  std::string line;
  auto put_line = [&] {
    if (needs_from_quote(line)) out.put(">");
    out.put(line);
    out.put(style.eol);
    line.clear();
  };
  std::vector<char> block(NEW_MESSAGE_BLOCK);
  std::size_t n;
  while ((n = std::fread(block.data(), 1, block.size(), m.file_)) > 0) {
    std::string_view b(block.data(), n);
    for (std::size_t nl; (nl = b.find('\n')) != std::string_view::npos; b.remove_prefix(nl + 1)) {
      line.append(b.substr(0, nl));
      put_line();
    }
    line.append(b);
  }
  bool ok = !std::ferror(m.file_);
  if (!line.empty()) put_line();
  if (setup.blank_after) out.put(style.eol);
  if (style.kind == TargetKind::CONTROL_A_FOLDER) out.put(style.control_a + style.eol);
  int e = ok ? 0 : (errno ? errno : EIO);
  if (ok && out.flush() != 0) {
    ok = false;
    e = out.error();
  }
  if (ok && platform::sync_descriptor(lock.fd) != 0) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    *err = std::strerror(e ? e : EIO);
    // Leave the folder as it was: a half message would run into the next.
    if (platform::truncate_descriptor(lock.fd, info.size) == 0)
      (void)platform::sync_descriptor(lock.fd);
  }
  platform::unlock_mailbox(&lock);
  return ok ? 0 : -1;
}

}  // namespace vek
