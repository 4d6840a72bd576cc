#include "screen/reply.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

// The attribution setting is the user's text, never a format that can read
// values that are not there.
TEST(Reply, AttributionText) {
  struct Case {
    const char *format, *want;
  };
  const Case cases[] = {
      {"%s wrote:", "Joe Smith wrote:"},
      {"On that day %s said %s:", "On that day Joe Smith said %s:"},
      {"100%% sure, %s", "100% sure, Joe Smith"},
      {"%d %n %x%", "%d %n %x%"},
      {"no name", "no name"},
  };
  for (const Case& c : cases) EXPECT_EQ(attribution_text(c.format, "Joe Smith"), c.want);
}

}  // namespace
}  // namespace vek
