/*
 * Hands out one message's text by its line count from a buffer that follows the file. start() sets
 * the position and the lines still due. take() cuts whole lines out of the buffer and calls fill()
 * when the next line is not wholly buffered, then tries again. fill() rebuffers from pos_, keeping
 * any bytes already read past it.
 */
#include "folder/message_text.h"

#include <cerrno>
#include <cstring>

#include "folder/locator.h"
#include "platform/fdfile.h"

namespace vek {

MessageText::MessageText(int fd, std::size_t buffer) : fd_(fd), buf_(buffer) {}

void MessageText::start(std::int64_t offset, std::int32_t lines) {
  pos_ = offset;
  left_ = lines;
  error_ = 0;
}

void MessageText::start(const MessageHeader& h) {
  start(LocatorAccess::get(h.where), h.lines);
}

bool MessageText::fill() {
  // A line longer than the buffer makes it grow: a line is handed out whole.
  bool same_start = pos_ == buf_offset_ && buf_len_ > 0;
  // The buffer already begins at pos_ and is full, yet take() found no line end in it, so one line
  // outgrows it: doubling it (1 MiB to 2 MiB) lets the next reads complete that line after the
  // kept bytes.
  if (same_start && buf_len_ == buf_.size()) buf_.resize(buf_.size() * 2);
  std::size_t have = 0;
  if (pos_ >= buf_offset_ && pos_ < buf_offset_ + static_cast<std::int64_t>(buf_len_)) {
    // Keep what is already read past pos_.
    std::size_t from = static_cast<std::size_t>(pos_ - buf_offset_);
    have = buf_len_ - from;
    std::memmove(buf_.data(), buf_.data() + from, have);
  }
  buf_offset_ = pos_;
  buf_len_ = have;
  buf_eof_ = false;
  while (buf_len_ < buf_.size()) {
    long n = platform::read_at(fd_, buf_.data() + buf_len_, buf_.size() - buf_len_,
                               buf_offset_ + static_cast<std::int64_t>(buf_len_));
    if (n < 0) {
      error_ = errno;
      return false;
    }
    if (n == 0) {
      buf_eof_ = true;
      break;
    }
    buf_len_ += static_cast<std::size_t>(n);
  }
  // True only when this call read bytes beyond those kept; an immediate zero-byte read or a read
  // error gives false.
  return buf_len_ > have;
}

MessageText::Result MessageText::take(std::size_t most, std::string_view* out) {
  if (left_ <= 0) return END;
  for (;;) {
    bool inside = pos_ >= buf_offset_ && pos_ < buf_offset_ + static_cast<std::int64_t>(buf_len_);
    const char* begin = inside ? buf_.data() + (pos_ - buf_offset_) : nullptr;
    const char* end = buf_.data() + buf_len_;
    const char* p = begin;
    std::size_t lines = 0;
    while (p && p < end && left_ > 0 && lines < most) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
      if (!nl && !buf_eof_) break;  // the line goes on past the buffer
      const char* stop = nl ? nl + 1 : end;
      std::size_t length = static_cast<std::size_t>((nl ? nl : end) - p);
      while (length > 0 && p[length - 1] == '\r') --length;
      // The count sees the length without the LF and trailing CRs, but p still moves past them, so
      // the bytes handed out keep their line ends.
      left_ -= line_pieces(length);
      p = stop;
      ++lines;
    }
    if (lines > 0) {
      // Taken before pos_ moves, so position_of_last() names the block's first byte.
      last_offset_ = pos_;
      *out = std::string_view(begin, static_cast<std::size_t>(p - begin));
      pos_ += p - begin;
      return GOT;
    }
    if (inside && buf_eof_) return END_OF_FILE;
    // pos_ lies outside the buffer, or its line runs past the buffer's end: rebuffer from pos_ and
    // scan again.
    bool more = fill();
    if (error_) return READ_FAILED;
    // Nothing could be read at pos_: the file ends before the message's counted lines do.
    if (!more && buf_len_ == 0) return END_OF_FILE;
  }
}

MessageText::Result MessageText::next_line(std::string_view* line) {
  return take(1, line);
}

MessageText::Result MessageText::next_block(std::string_view* block) {
  return take(SIZE_MAX, block);
}

}  // namespace vek
