// Writing messages out of the open folder: the one routine that writes a
// message's lines (`copy_message`), the reader of message text by byte
// range, the checked output buffer, and what a target file's first line and
// last byte say about how to write to it.
//
// A message is the byte range from its separator line to the next message's
// separator (or the end of the folder text), read whole: lines of any length
// stay one line, so a long line is never cut into a piece that could pass
// for a separator or a header.  Line ends are rewritten with the target's
// line end; every written message ends its last line, so whatever is
// written next starts a line.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "folder/folder_state.h"

namespace vek {

// How messages are framed in a target.
enum class TargetKind {
  FROM_FOLDER,       // each message opens with a From_ line
  CONTROL_A_FOLDER,  // each message framed by a control-A separator line
  PLAIN_FILE,        // text only, an optional separator text after each
};

struct TargetStyle {
  TargetKind kind = TargetKind::FROM_FOLDER;
  std::string eol = "\n";  // line end of every written line
  std::string control_a;   // the separator line of a control-A folder (no end)
};

// What a target's first line (at most 80 characters) and last byte say.
struct TargetInfo {
  std::int64_t size = 0;   // bytes now
  bool ends_line = true;   // empty, or its last byte is a line end
  bool crlf = false;       // the first line ends in CR LF
  bool separator = false;  // the first line is a From_ or control-A line
  bool control_a = false;  // ... a control-A line
  std::string first_line;  // without its end, at most 80 characters
};
constexpr std::size_t FIRST_LINE_MAX = 80;
constexpr std::size_t FIRST_LINE_READ = 8192;  // bytes read to test the first line

// Reads what `fd` (open for reading) holds at its start and end.  0, or -1
// with *err set.
[[nodiscard]] int inspect_target(int fd, TargetInfo* info, std::string* err);
// The style that writing to a target with `info` takes: "\n" ends unless
// its first line ends in CR LF (a folder written on DOS keeps its form), and
// a control-A folder keeps its separator line.
// `folder` false gives a plain file unless the first line is a separator.
TargetStyle target_style(const TargetInfo& info, bool folder);

// Reads byte ranges of the folder file with a large buffer; ranges read in
// file order are served without seeking.
class MessageSource {
 public:
  explicit MessageSource(std::FILE* f);
  // Calls `line(text, ended)` for every line of [begin, end): the text
  // without its LF (a CR before it is kept), `ended` false for a last line
  // without LF.  0, or -1 with *err set.
  template <typename F>
  int each_line(std::int64_t begin, std::int64_t end, F&& line, std::string* err);

 private:
  int fill(std::int64_t at, std::string* err);
  std::FILE* f_;
  std::unique_ptr<char[]> buf_;
  std::int64_t buf_pos_ = -1;  // file offset of buf_[0]
  std::size_t buf_len_ = 0;
  std::string carry_;  // a line longer than the buffer, gathered
};

// Output to a descriptor through a large buffer; every write is checked and
// the first failure is kept (later writes do nothing).
class OutBuffer {
 public:
  // Writes at `start` on (positioned writes: the descriptor's own offset and
  // any O_APPEND flag play no part).
  OutBuffer(int fd, std::int64_t start) : fd_(fd), written_(start) {}
  void put(std::string_view s);
  // Writes what is buffered; 0, or -1 with errno in error().
  int flush();
  int error() const { return error_; }
  // The file offset after everything put so far.
  std::int64_t position() const { return written_ + static_cast<std::int64_t>(buf_.size()); }

 private:
  int fd_;
  std::string buf_;
  std::int64_t written_ = 0;
  int error_ = 0;
};

struct CopyOptions {
  std::string_view prefix;     // before every line
  bool remove_header = false;  // leave the header block out
  bool bounce = false;         // first header line kept as is; Sender: left out
  bool update_status = false;  // a fresh Status line ends the headers
  bool forwarding = false;     // Received:, >From, Status:, Return-Path: left out
  // Written before the message (its line end included) unless the message
  // opens with a valid From_ line and the target is a From_ folder: then that
  // line is written as it stands, so the envelope sender and delivery date
  // survive.  Empty: no opening line.
  std::string opening;
};

// Writes the message [begin, end) of `in` to `out`: its own separator line
// kept or replaced as `opt.opening` says, the headers filtered, body lines that would read as a
// separator in the target quoted with '>'.  `status` is the message's status bits (for the Status
// line).  0, or -1 with *err set (a read or write failure).
[[nodiscard]] int copy_message(MessageSource& in, std::int64_t begin, std::int64_t end,
                               std::uint16_t status, const CopyOptions& opt,
                               const TargetStyle& style, OutBuffer& out, std::string* err);

// The end of every index entry's text in the mailbox store's file: the next
// message's start in file order, the last one ending at f.text_end.
std::vector<std::int64_t> message_ends(const FolderState& f);

// "From mailer-daemon <time>" and the line end, or the control-A line.
std::string opening_line(const TargetStyle& style, std::int64_t now);

// --- template body ----------------------------------------------------------

template <typename F>
int MessageSource::each_line(std::int64_t begin, std::int64_t end, F&& line, std::string* err) {
  std::int64_t pos = begin;
  carry_.clear();
  while (pos < end) {
    if (buf_pos_ < 0 || pos < buf_pos_ || pos >= buf_pos_ + static_cast<std::int64_t>(buf_len_)) {
      if (fill(pos, err) != 0) return -1;
      if (buf_len_ == 0) break;  // the file is shorter than the index says
    }
    std::size_t at = static_cast<std::size_t>(pos - buf_pos_);
    std::size_t avail = buf_len_ - at;
    std::int64_t left = end - pos;
    if (static_cast<std::int64_t>(avail) > left) avail = static_cast<std::size_t>(left);
    const char* p = buf_.get() + at;
    const void* nl = std::memchr(p, '\n', avail);
    if (!nl) {
      carry_.append(p, avail);
      pos += static_cast<std::int64_t>(avail);
      continue;
    }
    std::size_t n = static_cast<std::size_t>(static_cast<const char*>(nl) - p);
    if (carry_.empty()) {
      line(std::string_view(p, n), true);
    } else {
      carry_.append(p, n);
      line(std::string_view(carry_), true);
      carry_.clear();
    }
    pos += static_cast<std::int64_t>(n) + 1;
  }
  if (!carry_.empty()) line(std::string_view(carry_), false);
  carry_.clear();
  return 0;
}

}  // namespace vek
