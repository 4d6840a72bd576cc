/*
 * Tells a mailbox separator line from text and writes one. from_line_shape counts the line's
 * blank-separated words and keeps the fifth and sixth, then judges the shape by the count and by
 * whether the right one is a time. from_line writes a seven-word separator that from_line_shape
 * reads as SENDER.
 */
#include "folder/mbox.h"

#include <cstdio>

#include "env/strings.h"
#include "platform/system.h"

namespace vek {

const char* const WEEKDAY_NAMES[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MONTH_NAMES[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {
bool is_time_word(std::string_view w) {
  return w.size() >= 3 && (w[1] == ':' || w[2] == ':');
}
}  // namespace

FromShape from_line_shape(std::string_view line) {
  if (!starts_with(line, "From ")) return FromShape::NOT_FROM;
  // Counted without building the word list: most "From " lines are text.
  std::size_t count = 0, i = 0;
  std::string_view fifth, sixth;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    std::size_t b = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    if (i == b) break;
    // Stops at a ninth word; no separator has that many.
    if (++count > 8) return FromShape::NOT_FROM;
    if (count == 5) fifth = line.substr(b, i - b);
    if (count == 6) sixth = line.substr(b, i - b);
  }
  // With a sender, the sixth word is the time: "From a Tue Jan 18 12:34:56 1994" counts 7, sixth
  // "12:34:56".
  if ((count == 7 || count == 8) && is_time_word(sixth)) return FromShape::SENDER;
  // "From  Tue Jan 18 12:34:56 1994": the null sender, written as nothing.
  if (line.size() > 5 && is_blank(line[5]) && (count == 6 || count == 7) && is_time_word(fifth))
    return FromShape::EMPTY_SENDER;
  return FromShape::NOT_FROM;
}

namespace {
bool is_one_safe_word(std::string_view w) {
  if (w.empty() || w.size() > FROM_SENDER_MAX) return false;
  for (char c : w)
    if (c <= ' ' || c >= 127) return false;
  return true;
}
}  // namespace

std::string from_line(std::string_view sender, std::int64_t t) {
  // A sender such as "a b" holds a blank and would add a word, so it becomes PLACEHOLDER_SENDER.
  if (!is_one_safe_word(sender)) sender = PLACEHOLDER_SENDER;
  std::tm tm = platform::local_time(t);
  char buf[64];
  // The % 7 and % 12 keep the indexes inside the name tables.
  std::snprintf(buf, sizeof buf, " %s %s %d %02d:%02d:%02d %d", WEEKDAY_NAMES[tm.tm_wday % 7],
                MONTH_NAMES[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                tm.tm_year + 1900);
  return "From " + std::string(sender) + buf;
}

}  // namespace vek
