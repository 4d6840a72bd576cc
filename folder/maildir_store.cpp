#include "folder/maildir_store.h"

#include <cerrno>
#include <cstring>

#include "env/errno.h"
#include "env/strings.h"
#include "folder/locator.h"
#include "folder/mbox.h"
#include "folder/newmbox.h"
#include "platform/dir_ops.h"
#include "platform/fdfile.h"
#include "platform/fs.h"

namespace vek {
namespace {

constexpr std::size_t HEAD_LINE_MAX = 998;  // of the header lines looked at for the sender
constexpr std::string_view RENAME_FAILED = "Could not change the message file %s; it is as it was.";
constexpr std::string_view VANISHED_NOTE =
    "%d message%s moved away by another program while read; left out.";

std::int64_t locator(const MessageHeader& h) {
  return LocatorAccess::get(h.where);
}

// The envelope sender of a message file (its Return-Path, else its From:),
// from the header block; the file is read again from its start after.
std::string file_sender(std::FILE* in) {
  std::vector<std::string> head;
  char line[HEAD_LINE_MAX + 2];
  while (std::fgets(line, sizeof line, in)) {
    std::string_view l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.remove_suffix(1);
    if (l.empty()) break;
    if ((l[0] == 'R' || l[0] == 'r' || l[0] == 'F' || l[0] == 'f') && l.find(':') != l.npos)
      head.emplace_back(l);
  }
  std::rewind(in);
  return envelope_sender(head);
}

// Reads a message file for its store's reader: lines whole, from a buffer
// that grows only for a line longer than itself.
class MaildirReader final : public MessageReader {
 public:
  MaildirReader(const MaildirStore* store, std::size_t buffer)
      : store_(store), buf_(buffer < 4096 ? 4096 : buffer) {}
  ~MaildirReader() override { close(); }

  void start(const MessageHeader& h) override {
    close();
    begin_ = end_ = 0;
    file_pos_ = last_ = 0;
    eof_ = false;
    error_ = 0;
    const MaildirEntry* e = store_ ? store_->entry(h) : nullptr;
    if (!e) {
      error_ = EBADF;
      return;
    }
    MaildirEntry where = *e;
    std::FILE* f = open_entry(store_->host_dir(), &where);
    if (!f) {
      error_ = errno ? errno : ENOENT;
      return;
    }
    file_ = f;
  }
  Result next_line(std::string_view* line) override { return take(true, line); }
  Result next_block(std::string_view* block) override { return take(false, block); }
  int error() const override { return error_; }
  std::int64_t position_of_last() const override { return last_; }

 private:
  void close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }
  // More bytes after the unread rest; false at the end or on an error.
  bool fill() {
    if (eof_ || !file_) return false;
    if (begin_ > 0) {
      std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
      file_pos_ += static_cast<std::int64_t>(begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
    std::size_t got = std::fread(buf_.data() + end_, 1, buf_.size() - end_, file_);
    if (got == 0) {
      if (std::ferror(file_)) error_ = errno ? errno : EIO;
      eof_ = true;
      return false;
    }
    end_ += got;
    return true;
  }
  Result take(bool one, std::string_view* out) {
    if (!file_) return READ_FAILED;
    for (;;) {
      const char* b = buf_.data() + begin_;
      std::size_t n = end_ - begin_;
      const void* nl = one ? std::memchr(b, '\n', n) : nullptr;
      std::size_t len = 0;
      if (one && nl) {
        len = static_cast<std::size_t>(static_cast<const char*>(nl) - b) + 1;
      } else if (!one) {
        for (std::size_t i = n; i > 0; --i)
          if (b[i - 1] == '\n') {
            len = i;
            break;
          }
      }
      if (len == 0 && eof_) len = n;  // a last line without its end
      if (len > 0) {
        *out = std::string_view(b, len);
        last_ = file_pos_ + static_cast<std::int64_t>(begin_);
        begin_ += len;
        return GOT;
      }
      if (eof_) return error_ ? READ_FAILED : END;
      if (!fill() && error_) return READ_FAILED;
    }
  }

  const MaildirStore* store_;
  std::vector<char> buf_;
  std::size_t begin_ = 0, end_ = 0;
  std::int64_t file_pos_ = 0;  // file offset of buf_[0]
  std::int64_t last_ = 0;
  bool eof_ = false;
  int error_ = 0;
  std::FILE* file_ = nullptr;
};

}  // namespace

MaildirStore::MaildirStore(std::string path)
    : path_(std::move(path)), host_(platform::host_path(without_end_slash(path_))) {}

const MaildirEntry* MaildirStore::entry(const MessageHeader& h) const {
  std::int64_t k = locator(h);
  if (k < 0 || k >= static_cast<std::int64_t>(entries_.size())) return nullptr;
  return &entries_[static_cast<std::size_t>(k)];
}

std::int64_t MaildirStore::display_position(const MessageHeader& h) const {
  return locator(h) + 1;
}

bool MaildirStore::is_folder() const {
  // A Maildir, or a name that asks for one not made yet.
  return is_maildir(path_) || !platform::file_exists(without_end_slash(path_));
}

OpenStatus MaildirStore::open(FolderState&, bool, int* error) {
  *error = 0;
  if (!is_maildir(path_)) {
    if (!platform::file_exists(path_)) return OpenStatus::MISSING;
    *error = ENOTDIR;
    return OpenStatus::NOT_FOLDER;
  }
  for (std::string_view sub : {MAILDIR_NEW, MAILDIR_CUR}) {
    if (platform::access_path(host_ + "/" + std::string(sub), 5) != 0) {
      *error = errno;
      return OpenStatus::FAILED;
    }
  }
  open_ = true;
  return OpenStatus::OPENED;
}

void MaildirStore::remember_stamps() const {
  (void)platform::file_stamp(host_ + "/" + std::string(MAILDIR_NEW), &new_stamp_);
  (void)platform::file_stamp(host_ + "/" + std::string(MAILDIR_CUR), &cur_stamp_);
}

void MaildirStore::scan(FolderState& f, bool adding, const ScanSetup& setup, ScanReport* rep) {
  *rep = ScanReport{};
  const bool incoming = f.folder_type == SPOOL_FOLDER;
  if (!adding) {
    f.message_count = 0;
    entries_.clear();
    times_.clear();
    known_.clear();
  }
  // The second-reader guard: the incoming mailbox's copy name, made empty
  // and exclusively, marks this run as its reader (a Maildir needs no copy).
  if (incoming && !f.temp_copy_path.empty() && (!adding || f.copy_id == platform::FileId{})) {
    int fd = platform::create_exclusive(f.temp_copy_path, 0600);
    if (fd < 0 && errno == EEXIST) {
      rep->status = ScanStatus::COPY_TAKEN;
      return;
    }
    if (fd < 0) {
      rep->status = ScanStatus::COPY_OPEN_FAILED;
      rep->error = errno;
      return;
    }
    if (!platform::file_id(fd, &f.copy_id)) f.copy_id = {};
    (void)platform::close_descriptor(fd);
    if (setup.on_copy_made) setup.on_copy_made();
  }
  if (setup.on_start) setup.on_start();
  remember_stamps();
  std::vector<MaildirEntry> listed;
  std::string why;
  if (list_maildir(path_, &listed, &why) != 0) {
    rep->status = ScanStatus::SEEK_FAILED;
    rep->error = errno ? errno : EIO;
    rep->why = why;
    return;
  }
  vanished_ = 0;
  std::int32_t count = adding ? f.message_count : 0;
  for (MaildirEntry& e : listed) {
    if (known_.count(std::string(unique_part(e.name)))) continue;
    std::FILE* in = open_entry(host_, &e);
    if (!in) {
      ++vanished_;  // moved or removed by another reader since the listing
      continue;
    }
    std::int64_t t = name_time(e.name);
    if (t < 0) {
      platform::FileStamp st;
      t = platform::file_stamp(entry_path(host_, e), &st) ? st.mtime_ns / 1000000000 : 0;
    }
    if (count == max_headers(f)) f.headers.push_back(std::make_unique<MessageHeader>());
    if (!f.headers[count]) f.headers[count] = std::make_unique<MessageHeader>();
    MessageHeader* h = f.headers[count].get();
    std::string err;
    const int r = scan_message_file(in, from_line(PLACEHOLDER_SENDER, t), setup.reader, h, &err);
    std::fclose(in);
    if (r != 0) {
      ++vanished_;
      continue;
    }
    // The file's name, not a Status header, says what the message is.
    h->status = static_cast<std::uint16_t>(h->status & ~(NEW | NOT_READ)) |
                status_from_flags(e.in_new, name_flags(e.name));
    h->file_order = count + 1;
    LocatorAccess::set(h->where, static_cast<std::int64_t>(entries_.size()));
    known_.insert(std::string(unique_part(e.name)));
    times_.push_back(t);
    entries_.push_back(std::move(e));
    ++count;
    if (setup.reader.on_message) setup.reader.on_message(count);
  }
  f.message_count = count;
  f.text_end = 0;
  f.mailbox_size = static_cast<std::int64_t>(entries_.size());
  rep->count = count;
  if (vanished_ > 0)
    rep->why = format_text(VANISHED_NOTE.data(), vanished_, vanished_ == 1 ? "" : "s");
  if (setup.on_scanned) setup.on_scanned(count);
}

std::int64_t MaildirStore::unknown_files() const {
  platform::FileStamp n, c;
  const bool same = platform::file_stamp(host_ + "/" + std::string(MAILDIR_NEW), &n) &&
                    platform::file_stamp(host_ + "/" + std::string(MAILDIR_CUR), &c) &&
                    n == new_stamp_ && c == cur_stamp_;
  if (same) return 0;
  std::vector<MaildirEntry> listed;
  std::string why;
  if (list_maildir(path_, &listed, &why) != 0) return 0;
  std::int64_t unknown = 0;
  for (const MaildirEntry& e : listed)
    if (!known_.count(std::string(unique_part(e.name)))) ++unknown;
  // Nothing new: only renames and removals by others, not looked at again.
  if (unknown == 0) {
    new_stamp_ = n;
    cur_stamp_ = c;
  }
  return unknown;
}

MailProbe MaildirStore::probe(std::string*) const {
  if (!is_maildir(path_)) return MailProbe::NO_MAIL;
  for (std::string_view sub : {MAILDIR_NEW, MAILDIR_CUR}) {
    std::vector<std::string> names;
    if (platform::list_names(host_ + "/" + std::string(sub), &names) != 0)
      return MailProbe::UNREADABLE;
    if (!names.empty()) return MailProbe::HAS_MAIL;
  }
  return MailProbe::NO_MAIL;
}

std::int64_t MaildirStore::change_stamp(const FolderState&) const {
  if (!is_maildir(path_)) return -1;
  return static_cast<std::int64_t>(entries_.size()) + unknown_files();
}

std::unique_ptr<MessageReader> MaildirStore::reader(std::size_t buffer) const {
  return std::make_unique<MaildirReader>(this, buffer);
}

int MaildirStore::copy_out(const FolderState&, const MessageHeader& h, std::uint16_t status,
                           const CopyOptions& opt, const TargetStyle& style, OutBuffer& out,
                           std::string* err) const {
  const MaildirEntry* e = entry(h);
  if (!e) {
    *err = error_text(EBADF);
    return -1;
  }
  MaildirEntry where = *e;
  std::FILE* in = open_entry(host_, &where);
  if (!in) {
    *err = entry_path(host_, where) + ": " + error_text(errno ? errno : ENOENT);
    return -1;
  }
  CopyOptions o = opt;
  // A file has no envelope line: a folder gets one made of its return path
  // and its arrival time, as the delivery would have written it.
  if (style.kind == TargetKind::FROM_FOLDER && !o.opening.empty()) {
    std::int64_t t = times_[static_cast<std::size_t>(locator(h))];
    o.opening = from_line(file_sender(in), t) + style.eol;
  }
  const std::int64_t size = open_file_size(in);
  MessageSource src(in);
  int r = copy_message(src, 0, size < 0 ? 0 : size, status, o, style, out, err);
  std::fclose(in);
  return r;
}

bool MaildirStore::still_there(const MessageHeader& h) {
  std::int64_t k = locator(h);
  if (k < 0 || k >= static_cast<std::int64_t>(entries_.size())) return false;
  MaildirEntry& e = entries_[static_cast<std::size_t>(k)];
  std::FILE* in = open_entry(host_, &e);
  if (!in) return false;
  std::fclose(in);
  return true;
}

WriteBack MaildirStore::write_back(FolderState& f, const WriteBackSetup& setup, WriteBackReport*,
                                   std::string* err) {
  err->clear();
  if (setup.on_checked) setup.on_checked();
  // 1. The stored messages, on disk in the "received" folder before any
  //    file here goes.
  std::vector<int> stored;
  for (std::int32_t i = 0; i < f.message_count; ++i)
    if (f.headers[i]->leave_action == LEAVE_STORE && still_there(*f.headers[i]))
      stored.push_back(i);
  if (!stored.empty()) {
    if (store_in_received(f, stored, setup, err) != 0) return WriteBack::INTACT;
  }
  // 2. Renames and removals, nothing else: a message file is never written.
  std::string first_failure;
  bool renamed = false, removed = false;
  for (std::int32_t i = 0; i < f.message_count; ++i) {
    MessageHeader& h = *f.headers[i];
    std::int64_t k = locator(h);
    if (k < 0 || k >= static_cast<std::int64_t>(entries_.size())) continue;
    MaildirEntry& e = entries_[static_cast<std::size_t>(k)];
    std::string why;
    EntryChange c = EntryChange::DONE;
    switch (h.leave_action) {
      case LEAVE_DELETE:
      case LEAVE_STORE:
        if (h.leave_action == LEAVE_DELETE && setup.keep_trash) {
          c = set_entry_flags(host_, &e, static_cast<std::uint16_t>(h.status | DELETED), &why);
          renamed = true;
        } else {
          c = remove_entry(host_, &e, &why);
          removed = true;
        }
        break;
      case LEAVE_KEEP: {
        if (e.in_new && (h.status & NEW) && !(h.status & DELETED)) break;  // still new
        const std::string flags = flags_from_status(name_flags(e.name), h.status);
        if (!e.in_new && e.name == name_with_flags(e.name, flags)) break;  // as it was
        c = set_entry_flags(host_, &e, h.status, &why);
        renamed = true;
        break;
      }
      default: break;
    }
    if (c == EntryChange::FAILED && first_failure.empty()) first_failure = why;
  }
  // The names made and removed, on disk.
  if (renamed || removed) {
    (void)platform::sync_directory(host_ + "/" + std::string(MAILDIR_CUR));
    (void)platform::sync_directory(host_ + "/" + std::string(MAILDIR_NEW));
  }
  remember_stamps();
  f.mailbox_size = static_cast<std::int64_t>(entries_.size());
  if (!first_failure.empty()) {
    *err = format_text(RENAME_FAILED.data(), first_failure.c_str());
    return WriteBack::INTACT;
  }
  return WriteBack::REWRITTEN;
}

int MaildirStore::append_copies(const FolderState& from, const std::vector<int>& positions,
                                const AppendSetup& setup, bool* appended, std::string* err) {
  if (!is_maildir(path_)) {
    if (make_maildir(path_, err) != 0) return 1;
    *appended = false;
  } else {
    std::vector<std::string> any;
    *appended =
        platform::list_names(host_ + "/" + std::string(MAILDIR_CUR), &any) == 0 && !any.empty();
  }
  // Each message as it would go into a plain file: no separator, no Status
  // line (its state is in its name), body lines as they are.
  TargetStyle style;
  style.kind = TargetKind::PLAIN_FILE;
  CopyOptions opt;
  opt.update_status = false;
  // All or nothing, as for a mailbox: copies made before a failure go again.
  std::vector<MaildirEntry> made;
  auto fail = [&] {
    std::string ignored;
    for (MaildirEntry& e : made) (void)remove_entry(host_, &e, &ignored);
    return -1;
  };
  for (int pos : positions) {
    const MessageHeader& h = *from.headers[static_cast<std::size_t>(pos)];
    const std::uint16_t status =
        setup.clear_new ? static_cast<std::uint16_t>(h.status & ~NEW) : h.status;
    MaildirDelivery d;
    if (d.start(path_, err) != 0) return fail();
    OutBuffer out(d.fd(), 0);
    // The source folder's store writes it (the free function, not ours).
    if (vek::copy_out(from, h, status, opt, style, out, err) != 0) return fail();
    if (out.flush() != 0) {
      *err = error_text(out.error());
      return fail();
    }
    // A copy of a message already read goes to cur/ as seen; one unread to
    // new/, where every reader looks for new mail.
    const bool read = !(status & NOT_READ);
    if (d.finish(read, read ? "S" : "", err) != 0) return fail();
    made.push_back(MaildirEntry{d.name(), !read});
  }
  return 0;
}

int MaildirStore::append_new(NewMessage& m, const NewMessageSetup& setup, std::string* err) {
  std::FILE* in = m.file();
  if (!in || std::fflush(in) != 0 || std::fseek(in, 0, SEEK_SET) != 0) {
    *err = error_text(in ? errno : EBADF);
    return -1;
  }
  if (!is_maildir(path_) && make_maildir(path_, err) != 0) return -1;
  MaildirDelivery d;
  if (d.start(path_, err, setup.maildir_name) != 0) return -1;
  char block[65536];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0)
    if (d.write(std::string_view(block, n), err) != 0) return -1;
  if (std::ferror(in)) {
    *err = error_text(errno ? errno : EIO);
    return -1;
  }
  // Delivered mail is new; a message of our own (the sent copy) is read.
  const bool delivered = setup.blank_after;
  return d.finish(!delivered, delivered ? "" : "S", err);
}

}  // namespace vek
