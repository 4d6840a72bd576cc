/*
 * Sorts a folder's index by mailbox order and checks that a progress line is printed only when
 * more than thirty messages are sorted, and that the current message moves with its header.
 */
#include "screen/sort_index.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/session.h"

namespace vek {
namespace {

std::unique_ptr<MessageHeader> entry(int order) {
  auto h = std::make_unique<MessageHeader>();
  h->file_order = order;
  return h;
}

TEST(SortIndex, ProgressOnlyAboveThirtyMessages) {
  for (int n : {30, 31}) {
    test::TestSession c;
    Session& s = c.s;
    s.opts.sortby = SORT_MAILBOX;
    // Headers go in reversed, so current 1 points at the header with file order n, which must end
    // up at position n.
    for (int k = 0; k < n; ++k) s.folder.headers.push_back(entry(n - k));
    s.folder.message_count = n;
    s.folder.current = 1;
    sort_index(s, n, true);
    EXPECT_EQ(c.screen.out.find("Sorting messages by Mailbox Order...") != std::string::npos,
              n > 30)
        << n;
    EXPECT_EQ(s.folder.headers[0]->file_order, 1);
    EXPECT_EQ(s.folder.current, n);
  }
}

}  // namespace
}  // namespace vek
