// Sorting the index: every key, reversed orders, the reply-prefix rule, the
// names of the orders, the current message kept, and the progress message.
#include "folder/sort.h"

#include <gtest/gtest.h>

#include "config/settings.h"
#include "env/strings.h"

namespace vek {
namespace {

// Every compare_entries and sort_headers call gets these names; the sender test shows a message
// whose from equals the first field, "joe", is treated as the user's own.
const SortNames WHO{"joe", "Joe Bloggs", {}};

// Only file_order is set, the value SORT_MAILBOX compares, so it can later tell which header the
// current message ended up on.
std::unique_ptr<MessageHeader> entry(int order) {
  auto h = std::make_unique<MessageHeader>();
  h->file_order = order;
  return h;
}

// The table shows the key is lowercased, with leading blanks and any number of "re:" prefixes in
// any case dropped; "Re" with no colon and a leading "Fwd:" are kept.
TEST(SubjectKey, ReplyPrefixes) {
  const std::pair<const char*, const char*> cases[] = {
      {"Re: budget", "budget"},     {"RE: Budget", "budget"},     {"budget", "budget"},
      {"Re: Re: budget", "budget"}, {"re:re:  budget", "budget"}, {"  \tRe:\tbudget", "budget"},
      {"Regarding: x", "x"},        {"Re budget", "re budget"},   {"Re: ", ""},
      {"Fwd: Re: x", "fwd: re: x"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(subject_key(in), want) << in;
}

// Each row gives the sign for a against b, the negated key must flip it, and a against itself
// gives 0; keys 0 and 8, outside 1 to 7, compare equal. For example, the received values differ
// only in the fourth field, 10 against 9, so a sorts after b; a has 10 lines against 3, so size
// gives 1.
TEST(CompareEntries, EveryKeyAndItsReverse) {
  MessageHeader a, b;
  a.time_sent = 100, b.time_sent = 200;
  a.received = {0, 5, 94, 10, 0}, b.received = {0, 5, 94, 9, 59};
  a.from = "ann@x.org", b.from = "bob@y.org";
  a.lines = 10, b.lines = 3;
  a.subject = "Re: alpha", b.subject = "beta";
  a.status = VISIBLE | NEW, b.status = VISIBLE;
  a.file_order = 2, b.file_order = 1;
  const std::pair<int, int> cases[] = {
      // sortby, sign of compare(a, b)
      {SORT_SENT, -1},
      {SORT_RECEIVED, 1},
      {SORT_SENDER, -1},
      {SORT_SIZE, 1},
      {SORT_SUBJECT, -1},
      {SORT_STATUS, 1},
      {SORT_MAILBOX, 1},
      {0, 0},
      {8, 0},
  };
  auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
  for (const auto& [key, want] : cases) {
    EXPECT_EQ(sign(compare_entries(a, b, key, WHO)), want) << key;
    EXPECT_EQ(sign(compare_entries(a, b, -key, WHO)), -want) << -key;
    EXPECT_EQ(compare_entries(a, a, key, WHO), 0) << key;
  }
}

TEST(CompareEntries, SenderUsesTheIndexName) {
  MessageHeader mine, other;
  mine.from = "joe";  // the user's own message sorts by its recipient
  mine.to = "zed@far.org";
  other.from = "a!b!mike";  // shown as b!mike
  EXPECT_GT(compare_entries(mine, other, SORT_SENDER, WHO), 0);
  mine.to = "aaron@x";
  EXPECT_LT(compare_entries(mine, other, SORT_SENDER, WHO), 0);
}

// Subject keys here are c, a, b, b, so "Re: c" moves from first to fourth and current, a 1-based
// position, follows it from 1 to 4. The fifth header lies past the count of 4 and keeps its place.
TEST(SortHeaders, KeepsTheCurrentMessageAndFileOrder) {
  FolderState f;
  const char* subjects[] = {"Re: c", "a", "RE: B", "b"};
  for (int k = 0; k < 4; ++k) {
    f.headers.push_back(entry(k + 1));
    f.headers.back()->subject = subjects[k];
  }
  f.headers.push_back(entry(99));  // beyond the count: untouched
  f.message_count = 4;
  f.current = 1;  // "Re: c"
  sort_headers(f, 4, SORT_SUBJECT, WHO);
  EXPECT_EQ(f.headers[0]->subject, "a");
  EXPECT_EQ(f.headers[3]->subject, "Re: c");
  EXPECT_EQ(f.current, 4);
  EXPECT_EQ(f.headers[4]->file_order, 99);

  // "Re: c" has file order 1, so reversing the file order puts it last again and current stays 4.
  sort_headers(f, 4, -SORT_MAILBOX, WHO);  // newest of the file first
  for (int k = 0; k < 4; ++k) EXPECT_EQ(f.headers[k]->file_order, 4 - k);
  EXPECT_EQ(f.current, 4);
  EXPECT_EQ(f.headers[f.current - 1]->subject, "Re: c");

  sort_headers(f, 4, SORT_MAILBOX, WHO);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(f.headers[k]->file_order, k + 1);
  EXPECT_EQ(f.current, 1);
}

TEST(SortHeaders, EveryKeyOrdersAsCompareEntriesSays) {
  for (int key = -7; key <= 7; ++key) {
    FolderState f;
    for (int k = 0; k < 6; ++k) {
      f.headers.push_back(entry(k + 1));
      MessageHeader& h = *f.headers.back();
      h.time_sent = (k * 37) % 5 * 1000;
      h.received = {k % 3, 10 - k, 94 + k % 2, k, 59 - k};
      h.from = std::string(1, static_cast<char>('f' - k)) + "@x.org";
      h.lines = (k * 7) % 4;
      h.subject = (k % 2 ? "Re: " : "") + std::string(1, static_cast<char>('a' + (k * 5) % 6));
      h.status = static_cast<std::uint16_t>(VISIBLE | ((k % 3) << 2));
    }
    f.message_count = 6;
    f.current = 3;
    std::int32_t order = f.headers[2]->file_order;
    sort_headers(f, 6, key, WHO);
    for (int k = 0; k + 1 < 6; ++k)
      EXPECT_LE(compare_entries(*f.headers[k], *f.headers[k + 1], key, WHO), 0) << key;
    EXPECT_EQ(f.headers[f.current - 1]->file_order, order) << key;
  }
}

// Padded names are 24 characters; an unknown value gives the same text in any form, and each short
// name parses back to its value. Unknown words fail the parse, so order stays 0.
TEST(SortNames, AllForms) {
  EXPECT_EQ(sort_name(1, SORT_NAME_LONG), "Date Mail Sent");
  EXPECT_EQ(sort_name(1, SORT_NAME_PADDED), "Date Mail Sent          ");
  EXPECT_EQ(sort_name(-2, SORT_NAME_SHORT), "Reverse-Received");
  EXPECT_EQ(sort_name(-4, SORT_NAME_PADDED), "Reverse Lines in Message");
  EXPECT_EQ(sort_name(7, SORT_NAME_SHORT), "Mailbox");
  for (int form : {0, 1, 10}) EXPECT_EQ(sort_name(9, form), "*UNKNOWN-SORT-PARAMETER*");
  for (int v = -7; v <= 7; ++v) {
    if (v == 0) continue;
    EXPECT_EQ(sort_name(v, SORT_NAME_PADDED).size(), 24u) << v;
    int order = 0;
    EXPECT_TRUE(parse_sort_name(sort_name(v, SORT_NAME_SHORT), &order)) << v;
    EXPECT_EQ(order, v);
  }
  const std::pair<const char*, int> words[] = {
      {"sent", 1},           {"recieved", 2},        {"sender", 3},      {"lines", 4},
      {"subject", 5},        {"status", 6},          {"folder", 7},      {"rev-sent", -1},
      {"reverse-recvd", -2}, {"rev-rec", -2},        {"rev-sender", -3}, {"reverse-size", -4},
      {"rev-subject", -5},   {"reverse-status", -6}, {"rev-folder", -7}, {"nonsense", 0},
  };
  for (const auto& [w, v] : words) {
    int order = 0;
    EXPECT_EQ(parse_sort_name(w, &order) ? order : 0, v) << w;
  }
}

}  // namespace
}  // namespace vek
