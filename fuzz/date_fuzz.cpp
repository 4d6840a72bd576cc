// The date readers on arbitrary text: "Date:" values, From_ lines, the
// forwarding and expiry forms, and the normalisation that follows them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "folder/date.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  vek::MessageHeader h;
  if (vek::read_date_header(text, &h) == 1) {
    if (h.year.size() > 4 || h.day.size() > 2 || h.time_zone.size() > 11) std::abort();
  }
  vek::finish_header_dates(&h);
  (void)vek::time_sent(text, &h);
  h.year = text.substr(0, 8);
  h.time = text.substr(0, 16);
  vek::finish_header_dates(&h);
  std::tm now{};
  now.tm_year = 126;
  std::uint16_t status = 0;
  vek::check_expiry(text, now, &status);
  if (status & ~vek::EXPIRED) std::abort();
  vek::Received r;
  size_t q = size / 4;
  vek::received(text.substr(0, q), text.substr(q, q), text.substr(2 * q, q), text.substr(3 * q),
                &r);
  (void)vek::month_number(text);
  (void)vek::zone_offset(text);
  return 0;
}
