#include "helpers/pop3/folder_append.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/fdfile.h"
#include "platform/mailbox_lock.h"
#include "platform/system.h"

namespace vek {
namespace {

constexpr std::string_view DEFAULT_SENDER = "MAILER-DAEMON";
constexpr std::size_t FIRST_LINE_PROBE = 4096;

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

int append_to_mailbox(std::string_view mailbox, const std::vector<std::string>& lines,
                      std::int64_t t, std::string* err) {
  platform::MailboxLock lock;
  if (platform::lock_mailbox(mailbox, platform::LockMode::CREATE, &lock, err) != 0) return -1;
  std::int64_t size = platform::descriptor_size(lock.fd);
  std::string eol = "\r\n";
  std::string lead;
  if (size > 0) {
    char probe[FIRST_LINE_PROBE];
    long n = platform::read_at(lock.fd, probe, sizeof probe, 0);
    std::string_view head(probe, n > 0 ? static_cast<std::size_t>(n) : 0);
    std::size_t nl = head.find('\n');
    if (nl != std::string_view::npos && (nl == 0 || head[nl - 1] != '\r')) eol = "\n";
    char last = 0;
    if (platform::read_at(lock.fd, &last, 1, size - 1) == 1 && last != '\n') lead = eol;
  }
  std::string text = lead + folder_entry(lines, t, eol);
  int rc = 0;
  if (size < 0 || platform::write_all_at(lock.fd, text.data(), text.size(), size) != 0 ||
      platform::sync_descriptor(lock.fd) != 0) {
    *err = std::strerror(errno);
    // Leave the mailbox as it was: a half message would run into the next.
    if (size >= 0 && platform::truncate_descriptor(lock.fd, size) == 0)
      (void)platform::sync_descriptor(lock.fd);
    rc = -1;
  }
  platform::unlock_mailbox(&lock);
  return rc;
}

}  // namespace vek
