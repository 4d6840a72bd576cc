/*
 * Routes the program's folder reads and writes to the FolderStore that `make_store` picks from the
 * folder's name. Most calls delegate to `f.store` and fall back when no folder is open.
 * Line-by-line reading wraps a store's MessageReader and strips the line ends. New messages go
 * through NewMessage: `start` opens a scratch file, then `add_line` writes each line and keeps the
 * header block's Return-Path: and From: lines, which `envelope_sender` turns into one address.
 */
#include "folder/store.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "env/errno.h"
#include "env/strings.h"
#include "folder/maildir_store.h"
#include "folder/mbox_store.h"
#include "folder/message_text.h"
#include "platform/fs.h"
#include "platform/private_file.h"
#include "platform/system.h"

namespace vek {
namespace {

constexpr std::string_view DEFAULT_SENDER = "MAILER-DAEMON";
constexpr std::string_view TMPDIR_VARIABLE = "TMPDIR";
constexpr std::string_view DEFAULT_TMPDIR = "/tmp";
constexpr std::size_t LINE_READER_BUFFER = 1 << 16;

// Only s is lowered, so the prefix must be given in lower case.
bool has_prefix_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// The address of a header value: inside <...> when there is such a pair,
// else its first word.  Only printable characters without blanks survive.
std::string address_of(std::string_view value) {
  std::size_t lt = value.find('<');
  std::size_t gt = lt == std::string_view::npos ? lt : value.find('>', lt);
  std::string_view a;
  if (gt != std::string_view::npos) {
    a = value.substr(lt + 1, gt - lt - 1);
  } else {
    std::size_t b = value.find_first_not_of(" \t");
    if (b == std::string_view::npos) return "";
    std::size_t e = value.find_first_of(" \t", b);
    a = value.substr(b, e == std::string_view::npos ? e : e - b);
  }
  std::string out;
  for (char c : a)
    if (c > ' ' && c < 127) out += c;
  return out;
}

}  // namespace

// --- choosing a store ------------------------------------------------------

std::unique_ptr<FolderStore> make_store(std::string_view path) {
  // A directory holding cur, new and tmp; or, for a folder not there yet, a
  // name ending in a slash.  Such a name of a mailbox file is that file.
  if (is_maildir(path)) return std::make_unique<MaildirStore>(std::string(path));
  // Example: "mail/box/" gives an MboxStore for "mail/box" when that file exists. When it does not
  // exist, it gives a MaildirStore for the name with its slash.
  if (names_maildir(path)) {
    std::string_view bare = without_end_slash(path);
    if (!platform::file_exists(bare)) return std::make_unique<MaildirStore>(std::string(path));
    return std::make_unique<MboxStore>(std::string(bare));
  }
  return std::make_unique<MboxStore>(std::string(path));
}

ScanStatus load_folder(FolderState& f, std::string_view path, const ReaderSetup& setup,
                       OpenStatus* opened) {
  f.folder_path = std::string(path);
  f.folder_type = ORDINARY_FOLDER;
  f.message_count = 0;
  f.store = make_store(path);
  int error = 0;
  *opened = f.store->open(f, false, &error);
  // A folder that did not open is not scanned. The caller tells MISSING, FAILED and NOT_FOLDER
  // apart through *opened.
  if (*opened != OpenStatus::OPENED) return ScanStatus::OK;
  ScanSetup scan;
  scan.reader = setup;
  ScanReport report;
  f.store->scan(f, false, scan, &report);
  return report.status;
}

// --- reading ---------------------------------------------------------------

std::unique_ptr<MessageReader> message_reader(const FolderState& f, std::size_t buffer) {
  // Without a folder every read fails as a read of no file does.
  if (!f.store) return std::make_unique<MessageText>(-1, buffer);
  return f.store->reader(buffer);
}

// Makes a throwaway store and asks it only whether it can keep a folder under the name.
bool names_a_folder(std::string_view path) {
  return make_store(path)->is_folder();
}

bool folder_readable(const FolderState& f) {
  return f.store && f.store->readable();
}

std::int64_t display_position(const FolderState& f, const MessageHeader& h) {
  return f.store ? f.store->display_position(h) : 0;
}

std::int64_t change_stamp(const FolderState& f) {
  // Without a store, the stamp comes from MboxStore::file_stamp on f directly.
  return f.store ? f.store->change_stamp(f) : MboxStore::file_stamp(f);
}

int each_message_line_until(const FolderState& f, const MessageHeader& h,
                            const std::function<bool(std::string_view)>& line, std::string* err) {
  // This also covers the case where no folder is open.
  if (!folder_readable(f)) {
    *err = error_text(EBADF);
    return -1;
  }
  std::unique_ptr<MessageReader> r = f.store->reader(LINE_READER_BUFFER);
  r->start(h);
  std::string_view l;
  MessageReader::Result got;
  while ((got = r->next_line(&l)) == MessageReader::GOT) {
    // One LF, then one CR, is dropped, so a line ending "\r\r\n" keeps one CR.
    if (!l.empty() && l.back() == '\n') l.remove_suffix(1);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    // A callback that stops ends the read with 0, the same as reaching the end.
    if (!line(l)) return 0;
  }
  // END and END_OF_FILE both give 0. A failed read with no errno recorded reports EIO.
  if (got == MessageReader::READ_FAILED) {
    *err = error_text(r->error() ? r->error() : EIO);
    return -1;
  }
  return 0;
}

int each_message_line(const FolderState& f, const MessageHeader& h,
                      const std::function<void(std::string_view)>& line, std::string* err) {
  return each_message_line_until(
      f, h,
      [&](std::string_view l) {
        line(l);
        return true;
      },
      err);
}

// --- writing ---------------------------------------------------------------

WriteBack write_back(FolderState& f, const WriteBackSetup& setup, WriteBackReport* report,
                     std::string* err) {
  // A state with no store gets one made from folder_path before writing back.
  if (!f.store) f.store = make_store(f.folder_path);
  return f.store->write_back(f, setup, report, err);
}

int append_messages(const FolderState& f, const std::vector<int>& positions, std::string_view path,
                    const AppendSetup& setup, bool* appended, std::string* err) {
  // The store is chosen by the destination path, not by f's store; f is only the source of the
  // copies.
  return make_store(path)->append_copies(f, positions, setup, appended, err);
}

int copy_out(const FolderState& f, const MessageHeader& h, std::uint16_t status,
             const CopyOptions& opt, const TargetStyle& style, OutBuffer& out, std::string* err) {
  // With no folder open, an MboxStore with an empty name does the writing.
  if (!f.store) {
    MboxStore none{""};
    return none.copy_out(f, h, status, opt, style, out, err);
  }
  return f.store->copy_out(f, h, status, opt, style, out, err);
}

int append_new_message(std::string_view path, NewMessage& m, const NewMessageSetup& setup,
                       std::string* err) {
  return make_store(path)->append_new(m, setup, err);
}

// --- new messages ----------------------------------------------------------

std::string envelope_sender(const std::vector<std::string>& lines) {
  std::string from;
  for (const auto& l : lines) {
    // Only the header block is searched.
    if (l.empty()) break;  // end of the header block
    if (has_prefix_nocase(l, "return-path:")) {
      // 12 is the length of "return-path:". Return-Path: wins wherever it stands, even after a
      // From: line. An empty address in it gives MAILER-DAEMON without falling back to From:.
      std::string a = address_of(std::string_view(l).substr(12));
      return a.empty() ? std::string(DEFAULT_SENDER) : a;
    }
    // Only the first From: line counts.
    if (from.empty() && has_prefix_nocase(l, "from:"))
      from = address_of(std::string_view(l).substr(5));
  }
  return from.empty() ? std::string(DEFAULT_SENDER) : from;
}

NewMessage::~NewMessage() {
  if (file_) std::fclose(file_);
}

// Calling this again discards any earlier scratch file and any header lines already gathered.
int NewMessage::start(std::string_view folder, std::string* err) {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  head_.clear();
  in_head_ = true;
  std::string host = platform::host_path(folder);
  std::size_t slash = host.rfind('/');
  // The directory of the host path: "box" gives ".", "/box" gives "/", and "/var/mail/box" gives
  // "/var/mail".
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
  file_ = platform::open_scratch_file(dir, err);
  if (!file_) {
    std::string tmp;
    // An unset or empty TMPDIR means /tmp. *err then describes the second attempt.
    if (!platform::get_env(TMPDIR_VARIABLE, &tmp) || tmp.empty()) tmp = DEFAULT_TMPDIR;
    file_ = platform::open_scratch_file(tmp, err);
  }
  return file_ ? 0 : -1;
}

int NewMessage::add_line(std::string_view line, std::string* err) {
  // Header lines are collected only until the first empty line, which ends the header block. Every
  // line is written either way.
  if (in_head_) {
    if (line.empty()) {
      in_head_ = false;
    } else if (has_prefix_nocase(line, "return-path:") || has_prefix_nocase(line, "from:")) {
      head_.emplace_back(line);
    }
  }
  // Each line is followed by an LF. This fails when start was not called or did not open a file.
  bool ok = file_ && std::fwrite(line.data(), 1, line.size(), file_) == line.size() &&
            std::fputc('\n', file_) != EOF;
  // EBADF means there is no scratch file; errno means a write failed.
  if (!ok) *err = std::strerror(file_ ? errno : EBADF);
  return ok ? 0 : -1;
}

}  // namespace vek
