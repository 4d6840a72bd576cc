/*
 * Sorts the open folder's index by the session's sortby setting. When progress is asked for and
 * more than 30 messages are sorted, it first names the sort key on the message line, and it clears
 * that line once the sort is done.
 */
#include "screen/sort_index.h"

#include <cstdio>
#include <string>

#include "folder/sort.h"
#include "screen/header_text.h"

namespace vek {
namespace {
constexpr std::string_view SORTING_TEXT = "Sorting messages by %s...";
// Only counts strictly above 30 show the note; a sort of exactly 30 messages runs silently.
constexpr int PROGRESS_ABOVE = 30;  // messages; fewer sort without a word
}  // namespace

void sort_index(Session& s, int count, bool show_progress) {
  if (count > PROGRESS_ABOVE && show_progress) {
    std::string name(sort_name(s.opts.sortby, SORT_NAME_LONG));
    char buf[96];
    std::snprintf(buf, sizeof buf, std::string(SORTING_TEXT).c_str(), name.c_str());
    put_message(s.term, buf);
  }
  SortNames who{s.names.user, s.opts.fullname, header_reader(s.term)};
  sort_headers(s.folder, count, s.opts.sortby, who);
  clear_message_line(s.term);
}

}  // namespace vek
