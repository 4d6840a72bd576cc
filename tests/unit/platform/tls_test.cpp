/*
 * Checks which certificate-fingerprint forms are accepted and that TLS cannot start on a stream
 * with no connection.
 */
#include "platform/tls.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(Tls, FingerprintForms) {
  const std::string hex(64, 'a');
  std::string colons;
  // Builds 32 "Af" pairs joined by colons, so mixed case and the colon form are both tried.
  for (int i = 0; i < 32; ++i) colons += std::string(i ? ":" : "") + "Af";
  struct Case {
    std::string text;
    bool good;
  };
  // Only "sha256:" (any case) followed by exactly 32 bytes in plain or colon-separated hex passes;
  // a stray colon at either end or a non-hex digit fails, and every refusal mentions "sha256:".
  const Case CASES[] = {
      {"sha256:" + hex, true},
      {"SHA256:" + colons, true},
      {"sha256:" + hex.substr(2), false},  // 31 bytes
      {"sha256:" + hex + "aa", false},     // 33 bytes
      {"sha1:" + hex, false},
      {hex, false},
      {"sha256:" + hex.substr(1) + "g", false},
      {"sha256::" + hex, false},
      {"sha256:" + hex + ":", false},
      {"", false},
  };
  for (const auto& c : CASES) {
    std::string err;
    EXPECT_EQ(check_fingerprint(c.text, &err) == 0, c.good) << c.text;
    if (!c.good) {
      EXPECT_NE(err.find("sha256:"), std::string::npos);
    }
  }
}

TEST(Tls, StartTlsNeedsAConnection) {
  NetStream s;
  std::string why;
  // A default NetStream has no connection, so start_tls fails, the stream stays plain and a read
  // returns -1.
  EXPECT_EQ(s.start_tls(TlsPolicy{"localhost", "", ""}, 0, 1000, &why), -1);
  EXPECT_FALSE(s.is_tls());
  char buf[4];
  EXPECT_EQ(s.read(buf, sizeof buf, 0), -1);
}

}  // namespace
}  // namespace platform
