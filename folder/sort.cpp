/*
 * Orders a folder's index by the `sortby` setting and gives each setting value its names. The
 * value's magnitude picks the key and its sign the direction. `sort_headers` works out each
 * entry's key once (a text through `text_key`, a number through `number_key`), stable-sorts (key,
 * header) pairs and moves the headers back. The received date has no single key, so it is compared
 * field by field through `compare_entries`. The current message is remembered by its `file_order`
 * before the sort and found again after it.
 */
#include "folder/sort.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "env/casefold.h"
#include "env/strings.h"

namespace vek {
namespace {

// Returned by sort_name for a value that no row has.
constexpr std::string_view UNKNOWN_SORT = "*UNKNOWN-SORT-PARAMETER*";

// The names of one `sortby` value: long, padded to 24 characters, and the settings-file word.
struct SortNameRow {
  int value;
  std::string_view long_name, padded, short_name;
};
constexpr SortNameRow SORT_NAMES[] = {
    {1, "Date Mail Sent", "Date Mail Sent          ", "Sent"},
    {2, "Date Mail Rec'vd", "Date Mail Rec'vd        ", "Received"},
    {3, "Message Sender", "Message Sender          ", "From"},
    {4, "Lines in Message", "Lines in Message        ", "Lines"},
    {5, "Message Subject", "Message Subject         ", "Subject"},
    {6, "Message Status", "Message Status          ", "Status"},
    {7, "Mailbox Order", "Mailbox Order           ", "Mailbox"},
    {-1, "Reverse Date Mail Sent", "Reverse Date Mail Sent  ", "Reverse-Sent"},
    {-2, "Reverse Date Mail Rec'vd", "Reverse Date Mail Rec'vd", "Reverse-Received"},
    {-3, "Reverse Message Sender", "Reverse Message Sender  ", "Reverse-From"},
    {-4, "Reverse Lines in Message", "Reverse Lines in Message", "Reverse-Lines"},
    {-5, "Reverse Message Subject", "Reverse Message Subject ", "Reverse-Subject"},
    {-6, "Reverse Message Status", "Reverse Message Status  ", "Reverse-Status"},
    {-7, "Reverse Mailbox Order", "Reverse Mailbox Order   ", "Reverse-Mailbox"},
};

// Reduces a difference to -1, 0 or 1, so a 64-bit difference is never cut down to an int.
int sign(std::int64_t v) {
  return v < 0 ? -1 : v > 0 ? 1 : 0;
}

int compare_bytes(std::string_view a, std::string_view b) {
  return sign(a.compare(b));
}

// The display name that name_for_display picks from From and To for this user, passed through
// who.read so it compares as it reads.
std::string sender_key(const MessageHeader& h, const SortNames& who) {
  std::string name;
  name_for_display(h.from, h.to, who.login, who.full_name, &name);
  return read_header(who.read, name);
}

// The key's text for the keys that compare texts, computed once per entry.
std::string text_key(const MessageHeader& h, int key, const SortNames& who) {
  // Only sender and subject have a text; any other key gets an empty text, which sort_headers
  // never asks for.
  if (key == SORT_SENDER) return sender_key(h, who);
  if (key == SORT_SUBJECT) return subject_key(read_header(who.read, h.subject));
  return std::string();
}

// The key's value for the keys that compare numbers.
std::int64_t number_key(const MessageHeader& h, int key) {
  // Received has no case here because compare_entries compares its five fields. Mailbox order, and
  // any other key, falls to file_order.
  switch (key) {
    case SORT_SENT: return h.time_sent;
    case SORT_SIZE: return h.lines;
    case SORT_STATUS: return h.status;
    default: return h.file_order;
  }
}

}  // namespace

// Linear search. Any form other than padded and short gives the long name. Example: (-3,
// SORT_NAME_SHORT) gives "Reverse-From", and 9 gives UNKNOWN_SORT.
std::string_view sort_name(int sortby, int form) {
  for (const SortNameRow& r : SORT_NAMES)
    if (r.value == sortby)
      return form == SORT_NAME_PADDED  ? r.padded
             : form == SORT_NAME_SHORT ? r.short_name
                                       : r.long_name;
  return UNKNOWN_SORT;
}

std::string subject_key(std::string_view subject) {
  std::string s = fold_case(subject);
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  // Each round drops the text from an "re" to the next colon, along with the blanks after that
  // colon. Example: a folded "re: re:  lunch" passes the colons at 2 and 6 and leaves "lunch".
  while (s.compare(i, 2, "re") == 0) {
    std::size_t colon = s.find(':', i);
    // When no colon is left, the whole folded text is returned, including its leading blanks and
    // any prefixes already passed.
    if (colon == std::string::npos) return s;  // no prefix after all
    i = colon + 1;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  }
  return s.substr(i);
}

int compare_entries(const MessageHeader& a, const MessageHeader& b, int sortby,
                    const SortNames& who) {
  // The magnitude picks the key. The sign is applied once at the end, so every case below compares
  // in ascending order.
  int key = sortby < 0 ? -sortby : sortby;
  int r = 0;
  switch (key) {
    case SORT_SENT: r = sign(a.time_sent - b.time_sent); break;
    case SORT_RECEIVED: {
      const Received &x = a.received, &y = b.received;
      // Compares year, month, day, hour, then minute. The result is the raw difference of the
      // first field that differs, so it can be larger than 1 either way.
      r = x.year != y.year     ? x.year - y.year
          : x.month != y.month ? x.month - y.month
          : x.day != y.day     ? x.day - y.day
          : x.hour != y.hour   ? x.hour - y.hour
                               : x.minute - y.minute;
      break;
    }
    case SORT_SENDER: r = compare_bytes(sender_key(a, who), sender_key(b, who)); break;
    // Widened before the subtraction so the difference cannot overflow.
    case SORT_SIZE: r = sign(static_cast<std::int64_t>(a.lines) - b.lines); break;
    case SORT_SUBJECT:
      r = compare_bytes(text_key(a, SORT_SUBJECT, who), text_key(b, SORT_SUBJECT, who));
      break;
    case SORT_STATUS: r = static_cast<int>(a.status) - static_cast<int>(b.status); break;
    case SORT_MAILBOX: r = sign(static_cast<std::int64_t>(a.file_order) - b.file_order); break;
    // An unknown key ranks all entries as equal in both directions.
    default: return 0;
  }
  return sortby < 0 ? -r : r;
}

void sort_headers(FolderState& f, int count, int sortby, const SortNames& who) {
  // Never sorts past the entries the index holds.
  count = std::min<int>(count, max_headers(f));
  std::int32_t keep = 0;
  // current is 1-based. A current of 0, or one past count, leaves keep at 0, and then current is
  // not touched afterwards.
  if (count > 0 && f.current > 0 && f.current <= count) keep = f.headers[f.current - 1]->file_order;
  int key = sortby < 0 ? -sortby : sortby;
  // With fewer than two entries, or a key outside this range, nothing moves.
  if (count > 1 && key >= SORT_SENT && key <= SORT_MAILBOX) {
    // Keys are worked out once per entry, not once per comparison, and the
    // sort moves only (key, reference) pairs: the records stay where they are.
    bool reverse = sortby < 0;
    // The headers are moved out into the pairs. Their slots in f.headers stay null until the
    // headers are moved back in sorted order.
    if (key == SORT_SENDER || key == SORT_SUBJECT) {
      std::vector<std::pair<std::string, std::unique_ptr<MessageHeader>>> keyed;
      keyed.reserve(count);
      for (int k = 0; k < count; ++k)
        keyed.emplace_back(text_key(*f.headers[k], key, who), std::move(f.headers[k]));
      // Reversing swaps the operands rather than negating the result, so entries with equal keys
      // keep their old order in both directions. Texts compare as bytes.
      std::stable_sort(keyed.begin(), keyed.end(), [reverse](const auto& x, const auto& y) {
        return reverse ? y.first < x.first : x.first < y.first;
      });
      for (int k = 0; k < count; ++k) f.headers[k] = std::move(keyed[k].second);
    } else if (key == SORT_RECEIVED) {
      // This sorts the references in place with compare_entries, which applies the sign itself.
      std::stable_sort(
          f.headers.begin(), f.headers.begin() + count,
          [&](const auto& x, const auto& y) { return compare_entries(*x, *y, sortby, who) < 0; });
    } else {
      // The sent time, line count, status or file order, as a 64-bit number.
      std::vector<std::pair<std::int64_t, std::unique_ptr<MessageHeader>>> keyed;
      keyed.reserve(count);
      for (int k = 0; k < count; ++k)
        keyed.emplace_back(number_key(*f.headers[k], key), std::move(f.headers[k]));
      std::stable_sort(keyed.begin(), keyed.end(), [reverse](const auto& x, const auto& y) {
        return reverse ? y.first < x.first : x.first < y.first;
      });
      for (int k = 0; k < count; ++k) f.headers[k] = std::move(keyed[k].second);
    }
  }
  // Finds the remembered message by its file order. If no entry among the first count has it,
  // current is left as it was.
  if (keep > 0)
    for (int k = 0; k < count; ++k)
      if (f.headers[k]->file_order == keep) {
        f.current = k + 1;
        break;
      }
}

}  // namespace vek
