#include "send/gateway.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

TEST(Whoami, LineForms) {
  struct Case {
    const char* line;
    const char* user;
    const char* host;
    const char* domain;
  };
  const Case cases[] = {
      {"joe pc1 example.org\n", "joe", "pc1", ".example.org"},
      {"uid123 pc1", "uid123", "pc1", ""},
      {"joe\n", "joe", "", ""},
      {"  joe\tx pc2   dom.test  ", "joe\tx", "pc2", ".dom.test"},
  };
  for (const auto& c : cases) {
    std::string user, host, domain;
    parse_whoami_line(c.line, &user, &host, &domain);
    EXPECT_EQ(user, c.user) << c.line;
    EXPECT_EQ(host, c.host) << c.line;
    EXPECT_EQ(domain, c.domain) << c.line;
  }
}

}  // namespace
}  // namespace vek

namespace vek {
namespace {

// The stored form reads back as the password; it never equals it (bar the
// one fixed point 'O') and bytes outside the printable range pass.
TEST(PopPassword, ScrambleIsItsOwnInverse) {
  struct Case {
    std::string plain, stored;
  };
  const Case cases[] = {
      {" ~}", "~ !"},
      {"s3cret pw!", ""},  // filled below: only the round trip is fixed
      {"\xe9\t", "\xe9\t"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string stored = c.plain;
    scramble_pop_password(stored);
    if (!c.stored.empty()) {
      EXPECT_EQ(stored, c.stored);
    } else if (!c.plain.empty()) {
      EXPECT_NE(stored, c.plain);
    }
    scramble_pop_password(stored);
    EXPECT_EQ(stored, c.plain);
  }
}

}  // namespace
}  // namespace vek
