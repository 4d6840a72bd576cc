// SMTP replies from a hostile or broken server: the reply reader and the
// code parser must cut, never overflow, and always end.  The input is split
// at its first byte into the expected code and the server's bytes, which
// arrive in uneven chunks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "postout/smtp.h"

namespace {

class Bytes : public vek::Transport {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  long read(char* buf, std::size_t size, int) override {
    if (pos_ == size_) return 0;
    std::size_t n = 1 + (data_[pos_] % 97);  // uneven chunk sizes from the data itself
    if (n > size) n = size;
    if (n > size_ - pos_) n = size_ - pos_;
    for (std::size_t i = 0; i < n; ++i) buf[i] = static_cast<char>(data_[pos_ + i]);
    pos_ += n;
    return static_cast<long>(n);
  }
  int write(const char*, std::size_t, int) override { return 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const int CODES[] = {220, 250, 354, 221};
  int expected = CODES[data[0] % 4];
  Bytes conn(data + 1, size - 1);
  vek::SmtpSession s;
  s.conn = &conn;
  s.transfer_done = data[0] & 4;
  while (vek::expect(s, expected, 0) == 0 && !s.transfer_done) {
  }
  if (s.error_text.size() > vek::MAX_REPLY_LINE + 1) __builtin_trap();
  std::string line(reinterpret_cast<const char*>(data), size);
  (void)vek::reply_code(line);
  (void)vek::encode_address(line, "gw");
  return 0;
}
