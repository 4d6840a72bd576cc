// The mailbox store's reader of one message's text, read from the folder
// file at its offset for its line count.  The count is the reader's: a line longer than 511
// characters counts as one line per 511 (the last piece holds the rest), so reading by whole lines
// here ends exactly where the reader's message ended, and never shows a line of the next message.
//
// Reads go through one large buffer with positioned reads, so a search over
// the whole folder reads each message once with few system calls and the
// folder stream's own position is left alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "folder/store.h"

namespace vek {

constexpr std::size_t TEXT_BUFFER = 1 << 20;  // bytes read at a time

class MessageText final : public MessageReader {
 public:
  explicit MessageText(int fd, std::size_t buffer = TEXT_BUFFER);

  // Starts on the message at `offset` of `lines` lines.  The buffer is kept,
  // so a following message already in it costs no read.
  void start(std::int64_t offset, std::int32_t lines);
  void start(const MessageHeader& h) override;
  // The next whole line, its LF and any CRs before it included.
  Result next_line(std::string_view* line) override;
  // The next run of whole lines that the buffer holds (at least one line),
  // their line ends included.
  Result next_block(std::string_view* block) override;
  // The file offset of the first byte last handed out.
  std::int64_t position_of_last() const override { return last_offset_; }
  int error() const override { return error_; }

 private:
  // Takes lines from pos_ while they are in the buffer; `most` lines at
  // most.  Returns the bytes taken.
  Result take(std::size_t most, std::string_view* out);
  bool fill();  // the buffer from pos_ on; false at the end or on an error

  int fd_;
  std::vector<char> buf_;
  std::int64_t buf_offset_ = 0;  // file offset of buf_[0]
  std::size_t buf_len_ = 0;      // valid bytes
  bool buf_eof_ = false;         // the file ends at the buffer's end
  std::int64_t pos_ = 0;         // next byte of the message
  std::int32_t left_ = 0;        // lines still to come
  std::int64_t last_offset_ = 0;
  int error_ = 0;
};

}  // namespace vek
