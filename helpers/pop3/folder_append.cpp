#include "helpers/pop3/folder_append.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/fdfile.h"
#include "platform/fs.h"
#include "platform/mailbox_lock.h"
#include "platform/private_file.h"
#include "platform/system.h"

namespace vek {
namespace {

constexpr std::string_view DEFAULT_SENDER = "MAILER-DAEMON";
constexpr std::size_t FIRST_LINE_PROBE = 4096;
constexpr std::size_t COPY_BLOCK = 65536;
constexpr std::string_view TMPDIR_VARIABLE = "TMPDIR";
constexpr std::string_view DEFAULT_TMPDIR = "/tmp";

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

std::string envelope_sender(const std::vector<std::string>& lines) {
  std::string from;
  for (const auto& l : lines) {
    if (l.empty()) break;  // end of the header block
    if (has_prefix_nocase(l, "return-path:")) {
      std::string a = address_of(std::string_view(l).substr(12));
      return a.empty() ? std::string(DEFAULT_SENDER) : a;
    }
    if (from.empty() && has_prefix_nocase(l, "from:"))
      from = address_of(std::string_view(l).substr(5));
  }
  return from.empty() ? std::string(DEFAULT_SENDER) : from;
}

std::string folder_entry(const std::vector<std::string>& lines, std::int64_t t,
                         std::string_view eol) {
  std::size_t size = 64;
  for (const auto& l : lines) size += l.size() + 3;
  std::string out;
  out.reserve(size);
  out += from_line(envelope_sender(lines), t);
  out += eol;
  for (const auto& l : lines) {
    if (needs_from_quote(l)) out += '>';
    out += l;
    out += eol;
  }
  out += eol;
  return out;
}

SpooledMessage::~SpooledMessage() {
  if (file) std::fclose(file);
}

int start_message(SpooledMessage* m, std::string_view mailbox, std::string* err) {
  if (m->file) std::fclose(m->file);
  m->file = nullptr;
  m->maildir.reset();
  m->head.clear();
  m->in_head = true;
  if (is_maildir(mailbox)) {
    m->maildir = std::make_unique<MaildirDelivery>();
    if (m->maildir->start(mailbox, err) == 0) return 0;
    m->maildir.reset();
    return -1;
  }
  std::string host = platform::host_path(mailbox);
  std::size_t slash = host.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
  m->file = platform::open_scratch_file(dir, err);
  if (!m->file) {
    std::string tmp;
    if (!platform::get_env(TMPDIR_VARIABLE, &tmp) || tmp.empty()) tmp = DEFAULT_TMPDIR;
    m->file = platform::open_scratch_file(tmp, err);
  }
  return m->file ? 0 : -1;
}

int add_message_line(SpooledMessage* m, std::string_view line, std::string* err) {
  if (m->in_head) {
    if (line.empty()) {
      m->in_head = false;
    } else if (has_prefix_nocase(line, "return-path:") || has_prefix_nocase(line, "from:")) {
      m->head.emplace_back(line);
    }
  }
  if (m->maildir) {
    std::string l(line);
    l += '\n';
    return m->maildir->write(l, err);
  }
  bool ok = (!needs_from_quote(line) || std::fputc('>', m->file) != EOF) &&
            std::fwrite(line.data(), 1, line.size(), m->file) == line.size() &&
            std::fputc('\n', m->file) != EOF;
  if (!ok) *err = std::strerror(errno);
  return ok ? 0 : -1;
}

int append_message(std::string_view mailbox, SpooledMessage* m, std::int64_t t, std::string* err) {
  if (m->maildir) {
    int r = m->maildir->finish(false, "", err);
    m->maildir.reset();
    return r;
  }
  if (std::fflush(m->file) != 0 || std::fseek(m->file, 0, SEEK_SET) != 0) {
    *err = std::strerror(errno);
    return -1;
  }
  platform::MailboxLock lock;
  if (platform::lock_mailbox(mailbox, platform::LockMode::CREATE, &lock, err) != 0) return -1;
  std::int64_t size = platform::descriptor_size(lock.fd);
  std::string eol = "\n";  // a mailbox written on DOS (first line CR LF) keeps its form
  std::string out;
  if (size > 0) {
    char probe[FIRST_LINE_PROBE];
    long n = platform::read_at(lock.fd, probe, sizeof probe, 0);
    std::string_view head(probe, n > 0 ? static_cast<std::size_t>(n) : 0);
    std::size_t nl = head.find('\n');
    if (nl != std::string_view::npos && nl > 0 && head[nl - 1] == '\r') eol = "\r\n";
    char last = 0;
    if (platform::read_at(lock.fd, &last, 1, size - 1) == 1 && last != '\n') out = eol;
  }
  out += from_line(envelope_sender(m->head), t);
  out += eol;
  bool ok = size >= 0;
  std::int64_t pos = size;
  auto put = [&] {
    if (ok && platform::write_all_at(lock.fd, out.data(), out.size(), pos) != 0) ok = false;
    pos += static_cast<std::int64_t>(out.size());
    out.clear();
  };
  put();
  std::vector<char> block(COPY_BLOCK);
  std::size_t n;
  while (ok && (n = std::fread(block.data(), 1, block.size(), m->file)) > 0) {
    for (std::size_t i = 0; i < n; ++i) {
      if (block[i] == '\n')
        out += eol;
      else
        out += block[i];
    }
    put();
  }
  if (std::ferror(m->file)) ok = false;
  out = eol;
  put();
  int rc = 0;
  if (!ok || platform::sync_descriptor(lock.fd) != 0) {
    *err = std::strerror(errno);
    // Leave the mailbox as it was: a half message would run into the next.
    if (size >= 0 && platform::truncate_descriptor(lock.fd, size) == 0)
      (void)platform::sync_descriptor(lock.fd);
    rc = -1;
  }
  platform::unlock_mailbox(&lock);
  return rc;
}

int append_to_mailbox(std::string_view mailbox, const std::vector<std::string>& lines,
                      std::int64_t t, std::string* err) {
  SpooledMessage m;
  if (start_message(&m, mailbox, err) != 0) return -1;
  for (const auto& l : lines)
    if (add_message_line(&m, l, err) != 0) return -1;
  return append_message(mailbox, &m, t, err);
}

}  // namespace vek
