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
