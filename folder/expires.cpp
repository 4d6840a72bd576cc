// The "Expires:" test.  The value comes in many shapes (written by this
// package as "Tue, 18 Jan 94", by others as full RFC dates or the compact
// "9401181305"); the shape is told by the number of words and where the
// digits are.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "folder/date.h"
#include "folder/mbox.h"

namespace vek {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::vector<std::string_view> split_words(std::string_view s) {
  std::vector<std::string_view> w;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::size_t b = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > b) w.push_back(s.substr(b, i - b));
  }
  return w;
}

// Leading decimal value of a word (atoi), 0 when there is none.
int value(std::string_view w) {
  int v = 0;
  for (char c : w) {
    if (!is_digit(c) || v > 100000) break;
    v = v * 10 + (c - '0');
  }
  return v;
}

// A year as written: two digits by the year rule, else as it stands.
int full_year(std::string_view w) {
  int v = value(w);
  std::size_t digits = 0;
  while (digits < w.size() && is_digit(w[digits])) ++digits;
  if (digits <= 2 && digits > 0) return v < 70 ? 2000 + v : 1900 + v;
  return v;
}

bool is_weekday(std::string_view w) {
  if (w.size() < 3) return false;
  for (const char* d : WEEKDAY_NAMES) {
    bool same = true;
    for (int k = 0; k < 3; ++k)
      if ((w[k] | 0x20) != (d[k] | 0x20)) same = false;
    if (same) return true;
  }
  return false;
}

}  // namespace

void check_expiry(std::string_view value_text, const std::tm& now, std::uint16_t* status) {
  std::vector<std::string_view> w = split_words(value_text);
  // A full RFC date ("Tue, 18 Jan 2026 13:05:09 +0100") has six words; its
  // weekday is dropped so the five-word shape reads it.
  if (w.size() >= 6 && is_weekday(w[0])) w.erase(w.begin());
  if (w.size() > 5) w.resize(5);
  int day = 0, month = -1, year = 0, hour = 0, minute = 0;
  std::size_t n = w.size();
  if (n == 5) {
    day = value(w[0]);
    month = month_number(w[1]);
    year = full_year(w[2]);
    int h = 0, m = 0;
    if (std::sscanf(std::string(w[3]).c_str(), "%02d%*c%02d", &h, &m) == 2) {
      hour = h;
      minute = m;
    }
  } else if (n >= 2) {
    std::string_view d, mo, y;
    if (n == 4) {
      if (is_digit(w[1][0])) {
        d = w[1], mo = w[2], y = w[3];
      } else {
        mo = w[1], d = w[2], y = w[3];
      }
    } else if (is_digit(w[0][0])) {
      d = w[0], mo = w[1];
      if (n == 3) y = w[2];
    } else {
      mo = w[0], d = w[1];
      if (n == 3) y = w[2];
    }
    day = value(d);
    month = month_number(mo);
    year = y.empty() ? 0 : full_year(y);
  } else if (n == 1 && w[0].size() >= 3 && is_digit(w[0][1]) && is_digit(w[0][2])) {
    int y = 0, mo = 0, d = 0, h = 0, m = 0;
    int got = std::sscanf(std::string(w[0]).c_str(), "%02d%02d%02d%02d%02d", &y, &mo, &d, &h, &m);
    if (got >= 3) {
      year = y < 70 ? 2000 + y : 1900 + y;
      month = mo - 1;
      day = d;
      if (got >= 5) hour = h, minute = m;
    }
  }
  if (day == 0 || year == 0 || month < 0) return;
  const int when[5] = {year, month, day, hour, minute};
  const int at[5] = {now.tm_year + 1900, now.tm_mon, now.tm_mday, now.tm_hour, now.tm_min};
  for (int k = 0; k < 5; ++k) {
    if (when[k] > at[k]) return;  // later than now
    if (when[k] < at[k]) break;
  }
  *status |= EXPIRED;
}

}  // namespace vek
