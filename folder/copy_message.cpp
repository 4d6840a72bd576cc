/*
 * Copies one message from an open folder into another file or folder in that target's format.
 * inspect_target reads the target's size, last byte and first line. target_style turns that into a
 * line ending and a target kind, and opening_line gives the separator line a new message starts
 * with. message_ends finds each message's end offset. copy_message streams the message's lines
 * from a MessageSource into an OutBuffer, keeping or dropping headers as CopyOptions says, adding
 * a Status line, and quoting lines the target would read as separators. Write errors stay in the
 * OutBuffer and are reported once at the end.
 */
#include "folder/copy_message.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include "env/strings.h"
#include "folder/locator.h"
#include "folder/mbox.h"
#include "platform/fdfile.h"

namespace vek {
namespace {

// Size of the read buffer, allocated once per MessageSource.
constexpr std::size_t SOURCE_BUFFER = 1 << 20;  // bytes read at a time
// OutBuffer gathers up to this many bytes before a write; a larger single piece is written
// directly.
constexpr std::size_t OUT_BUFFER = 1 << 20;     // bytes written at a time
// The sender in the From_ line that opening_line makes.
constexpr std::string_view NEW_SENDER = "mailer-daemon";
// Written by end_headers: "O" alone while the message is NOT_READ.
constexpr std::string_view STATUS_UNREAD = "Status: O";
constexpr std::string_view STATUS_READ = "Status: OR";
constexpr std::string_view SEEK_FAILED = "VEK [seek] failed trying to read %d bytes into file.";
constexpr std::string_view WRITE_FAILED = "\n\rWrite in copy_message failed\n\r";

// Exact case: "received:" is not matched.
bool header_is(std::string_view line, std::string_view name) {
  return line.starts_with(name);
}

// The header lines forwarding leaves out (with their continuations).
bool forwarding_drops(std::string_view line) {
  return header_is(line, "Received:") || header_is(line, ">From") || header_is(line, "Status:") ||
         header_is(line, "Return-Path:");
}

}  // namespace

// --- the target ------------------------------------------------------------

int inspect_target(int fd, TargetInfo* info, std::string* err) {
  *info = TargetInfo{};
  info->size = platform::descriptor_size(fd);
  if (info->size < 0) {
    *err = std::strerror(errno);
    return -1;
  }
  // For an empty target every flag stays false, so target_style follows the caller's folder flag.
  if (info->size == 0) return 0;
  char last = 0;
  // The last byte tells whether the file already ends with a line end.
  if (platform::read_at(fd, &last, 1, info->size - 1) != 1) {
    *err = std::strerror(errno);
    return -1;
  }
  info->ends_line = last == '\n';
  // Enough of the file for a From_ line with a long sender, tested whole.
  std::string head_buf(FIRST_LINE_READ, '\0');
  char* head = head_buf.data();
  long n = platform::read_at(fd, head, head_buf.size(), 0);
  if (n < 0) {
    *err = std::strerror(errno);
    return -1;
  }
  // read_at may return fewer bytes than asked; only those are examined.
  std::string_view h(head, static_cast<std::size_t>(n));
  std::size_t nl = h.find('\n');
  std::string_view line = h.substr(0, nl);
  // With no newline among the bytes read, the line is all of them and crlf stays false.
  if (nl != std::string_view::npos) {
    info->crlf = nl > 0 && h[nl - 1] == '\r';
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  info->control_a = is_control_a_line(line);
  info->separator = info->control_a || (is_from_line(line) && !line.starts_with('\x1a'));
  // Cut only after the tests, so they see the whole line.
  if (line.size() > FIRST_LINE_MAX) line = line.substr(0, FIRST_LINE_MAX);
  info->first_line = std::string(line);
  return 0;
}

TargetStyle target_style(const TargetInfo& info, bool folder) {
  TargetStyle st;
  if (info.crlf) st.eol = "\r\n";
  // A non-empty target whose first line is a separator is taken as a folder, whatever the caller
  // passed.
  if (info.size > 0 && info.separator) folder = true;
  if (!folder) {
    st.kind = TargetKind::PLAIN_FILE;
  } else if (info.control_a) {
    st.kind = TargetKind::CONTROL_A_FOLDER;
    // New messages in a control-A folder open with a copy of the target's own first line.
    st.control_a = info.first_line;
  }
  return st;
}

std::string opening_line(const TargetStyle& style, std::int64_t now) {
  if (style.kind == TargetKind::CONTROL_A_FOLDER) return style.control_a + style.eol;
  return from_line(NEW_SENDER, now) + style.eol;
}

// Headers may be in any order. With starts 0, 500 and 200, sorting by start gives ends 200,
// text_end and 500 in header order: each message ends where the next one in the file begins.
std::vector<std::int64_t> message_ends(const FolderState& f) {
  std::size_t n = static_cast<std::size_t>(f.message_count);
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return LocatorAccess::get(f.headers[a]->where) < LocatorAccess::get(f.headers[b]->where);
  });
  std::vector<std::int64_t> ends(n);
  for (std::size_t k = 0; k < n; ++k)
    ends[order[k]] = k + 1 < n ? LocatorAccess::get(f.headers[order[k + 1]]->where) : f.text_end;
  return ends;
}

// --- reading and writing ---------------------------------------------------

MessageSource::MessageSource(std::FILE* f) : f_(f), buf_(new char[SOURCE_BUFFER]) {}

int MessageSource::fill(std::int64_t at, std::string* err) {
  // Emptied first, so a failed fill leaves no stale data; -1 marks no position.
  buf_pos_ = -1;
  buf_len_ = 0;
  if (!f_ || std::fseek(f_, static_cast<long>(at), SEEK_SET) != 0) {
    *err = format_text(SEEK_FAILED.data(), static_cast<int>(at));
    return -1;
  }
  // A short read at the end of the file is not an error; at the end nothing is read and the buffer
  // stays empty.
  std::size_t got = std::fread(buf_.get(), 1, SOURCE_BUFFER, f_);
  if (got == 0 && std::ferror(f_)) {
    *err = std::string("read failed: ") + std::strerror(errno);
    return -1;
  }
  buf_pos_ = at;
  buf_len_ = got;
  return 0;
}

void OutBuffer::put(std::string_view s) {
  // Once an error is set, every later piece is ignored.
  if (error_) return;
  if (buf_.size() + s.size() > OUT_BUFFER) {
    if (flush() != 0) return;
    if (s.size() > OUT_BUFFER) {
      if (platform::write_all_at(fd_, s.data(), s.size(), written_) != 0) {
        // A zero errno becomes EIO, so error() stays non-zero.
        error_ = errno ? errno : EIO;
        return;
      }
      written_ += static_cast<std::int64_t>(s.size());
      return;
    }
  }
  if (buf_.capacity() < OUT_BUFFER) buf_.reserve(OUT_BUFFER);
  buf_.append(s);
}

int OutBuffer::flush() {
  if (error_) return -1;
  if (!buf_.empty()) {
    if (platform::write_all_at(fd_, buf_.data(), buf_.size(), written_) != 0) {
      error_ = errno ? errno : EIO;
      return -1;
    }
    written_ += static_cast<std::int64_t>(buf_.size());
    buf_.clear();
  }
  return 0;
}

// --- copy_message ------------------------------------------------------------

int copy_message(MessageSource& in, std::int64_t begin, std::int64_t end, std::uint16_t status,
                 const CopyOptions& opt, const TargetStyle& style, OutBuffer& out,
                 std::string* err) {
  // Forwarding overrides remove_header: headers are kept, less the lines forwarding_drops names.
  const bool remove_header = opt.remove_header && !opt.forwarding;
  const std::string_view eol = style.eol;
  bool first = true;               // the message's own separator line comes first
  bool in_headers = true;          // still in the header block
  bool skipping = false;           // a left-out header line takes its continuations
  bool first_header_kept = false;  // bounce mode: the first kept line is written as is
  std::string held;                // a control-A line: the closing frame when it is last
  bool holding = false;
  bool control_a_source = false;  // the message opens with a control-A line

  // Every written line ends with the target's line end, a last line without
  // one included: the next message must start a line.  A line that the
  // target would read as a separator gets '>' before it.
  auto put_line = [&](std::string_view text) {
    if (!opt.prefix.empty()) out.put(opt.prefix);
    bool q = false;
    switch (style.kind) {
      // A control-A line is text in a From_ folder: left as it is, so a
      // message written back reads the same.
      case TargetKind::FROM_FOLDER: q = text.starts_with("From "); break;
      // In a control-A folder, a line that looks like its separator gets the '>'.
      case TargetKind::CONTROL_A_FOLDER: q = is_control_a_line(text); break;
      case TargetKind::PLAIN_FILE: break;
    }
    if (q) out.put(">");
    out.put(text);
    out.put(eol);
  };
  auto end_headers = [&](bool at_empty_line) {
    in_headers = false;
    // Added only when asked and only for a message not marked NEW.
    if (opt.update_status && !(status & NEW)) {
      if (!opt.prefix.empty()) out.put(opt.prefix);
      out.put((status & NOT_READ) ? STATUS_UNREAD : STATUS_READ);
      out.put(eol);
    }
    // Headers ended by a body line or by the message's end get an empty line, so the body still
    // follows one.
    if (!at_empty_line) out.put(eol);
  };

  int r = in.each_line(
      begin, end,
      [&](std::string_view text, bool) {
        // The carriage return goes, so only the target's line end closes the line.
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (first) {
          first = false;
          control_a_source = is_control_a_line(text);
          const bool own_from = is_from_line(text);
          // The message's own From_ line is kept only for a From_ folder when an opening was
          // given; otherwise opt.opening is written, empty or not.
          if (own_from && style.kind == TargetKind::FROM_FOLDER && !opt.opening.empty()) {
            out.put(text);
            out.put(eol);
          } else {
            out.put(opt.opening);
          }
          // The source's own separator line is never copied as text.
          if (own_from || control_a_source) return;
        }
        if (in_headers) {
          // A continuation needs two or more characters. It follows the keep-or-drop choice of the
          // header it continues.
          if (text.size() >= 2 && is_blank(text[0])) {
            if (!skipping && !remove_header) put_line(text);
            return;
          }
          // A header line is any line of two or more characters holding a colon anywhere.
          if (text.size() >= 2 && text.find(':') != std::string_view::npos) {
            skipping = false;
            if (remove_header) {
              skipping = true;
            } else if (opt.bounce && !first_header_kept) {
              // kept as it is
            } else if (opt.bounce && header_is(text, "Sender:")) {
              skipping = true;
            } else if (header_is(text, "Status:") || (opt.forwarding && forwarding_drops(text))) {
              skipping = true;
            }
            if (!skipping) {
              first_header_kept = true;
              put_line(text);
            }
            return;
          }
          // An empty line is copied by put_line below after end_headers; any other line gets an
          // added empty line first.
          end_headers(text.empty());
        }
        // The held line was not the last, so it is written as text and quoted where the target
        // needs it.
        if (holding) {
          put_line(held);
          holding = false;
        }
        // A control-A line in a control-A source waits. If nothing follows it, it is the closing
        // frame and is never written.
        if (control_a_source && is_control_a_line(text)) {
          held.assign(text);
          holding = true;
          return;
        }
        put_line(text);
      },
      err);
  if (r != 0) return -1;
  // An empty range still gets its opening line.
  if (first) out.put(opt.opening);
  // A message that ends inside its headers still gets its Status line and the empty line.
  if (in_headers) end_headers(false);
  // Any write failure shows here, after all lines have gone through.
  if (out.error()) {
    *err = std::string(WRITE_FAILED) + std::strerror(out.error());
    return -1;
  }
  return 0;
}

}  // namespace vek
