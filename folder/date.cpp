/*
 * Turns the date texts of mail into MessageHeader fields and also makes outgoing date texts. The
 * `Scan` cursor walks a text one word or number at a time. `read_month_first` reads the
 * month-first date shared by From_ lines (`time_sent`) and one `Date:` shape. Every reader keeps
 * years counted from 1900 and hands the result to `seconds_since_1970`. `finish_header_dates` then
 * rewrites the stored year and time texts for display, and `rfc_date_text` and `date_in_days`
 * format the present or a later day for outgoing headers.
 */
#include "folder/date.h"

#include <cstdio>

#include "env/strings.h"
#include "folder/mbox.h"
#include "platform/system.h"

namespace vek {

namespace {

constexpr const char* WEEKDAYS_LOWER[7] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
constexpr const char* MONTHS_LOWER[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
// Lengths in a year without 29 February; `read_date_header` adds the extra day for February
// itself.
constexpr int MONTH_DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days before each month in a year without 29 February.
constexpr int DAYS_BEFORE[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

struct Zone {
  std::string_view name;
  int minutes;  // east of Greenwich
};
// Names are lowercase because lookups lower the word first; two-word entries such as "met dst"
// (120) are found by `read_date_header` joining a zone word with a following "dst".
constexpr Zone ZONES[] = {
    {"ut", 0},     {"gmt", 0},       {"est", -300},   {"edt", -240}, {"cst", -360},
    {"cdt", -300}, {"mst", -420},    {"mdt", -360},   {"pst", -480}, {"pdt", -420},
    {"z", 0},      {"wet", 0},       {"wet dst", 60}, {"met", 60},   {"met dst", 120},
    {"eet", 120},  {"eet dst", 180}, {"bst", 60},     {"ast", -240}, {"adt", -180},
    {"nst", -210}, {"ndt", -150},    {"yst", -540},   {"ydt", -480}, {"hst", -600},
    {"jst", 540},  {"sst", 480},     {"nzst", 720},   {"nzdt", 780}, {"wst", 480},
    {"wdt", 540},
};

// Years are read from 1900 up to here (four digits) and counted from 1900.
constexpr int LAST_FOUR_DIGIT_YEAR = 2099;

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Index of a three-letter table entry that `word` begins with, or -1.
int table_index(std::string_view word, const char* const* table, int n) {
  // Only the first three letters are compared, lowered, so "January" and "JAN" both give 0; table
  // entries must be lowercase.
  if (word.size() < 3) return -1;
  for (int i = 0; i < n; ++i)
    if (lower(word[0]) == table[i][0] && lower(word[1]) == table[i][1] &&
        lower(word[2]) == table[i][2])
      return i;
  return -1;
}

bool leap(int year_from_1900) {
  return year_from_1900 % 4 == 0;
}

// A cursor over a date text.
struct Scan {
  std::string_view s;
  std::size_t i = 0;
  bool end() const { return i >= s.size(); }
  char peek(std::size_t k = 0) const { return i + k < s.size() ? s[i + k] : '\0'; }
  void blanks() {
    while (!end() && is_blank(s[i])) ++i;
  }
  std::string_view word() {  // up to the next blank
    std::size_t b = i;
    while (!end() && !is_blank(s[i])) ++i;
    return s.substr(b, i - b);
  }
  // Decimal digits; false when there are none.  *count gets their number.
  bool number(int* v, int* count = nullptr) {
    std::size_t b = i;
    long n = 0;
    while (!end() && is_digit(s[i])) {
      // Past nine digits the value stops growing but the digits are still consumed and counted, so
      // a huge number cannot overflow.
      if (n < 100000000) n = n * 10 + (s[i] - '0');
      ++i;
    }
    if (count) *count = static_cast<int>(i - b);
    *v = static_cast<int>(n);
    return i > b;
  }
};

// A year of two digits (70..99 -> 19yy, 00..69 -> 20yy) or four (1900..2099),
// counted from 1900.
bool year_value(int v, int digits, int* year) {
  // One digit is accepted like two: 5 gives 105 (2005) and 94 stays 94. Four digits 2026 give 126;
  // three digits fail.
  if (digits == 1 || digits == 2) {
    *year = v < 70 ? v + 100 : v;
    return true;
  }
  if (digits == 4 && v >= 1900 && v <= LAST_FOUR_DIGIT_YEAR) {
    *year = v - 1900;
    return true;
  }
  return false;
}

bool read_year(Scan& sc, int* year) {
  int v, digits;
  if (!sc.number(&v, &digits)) return false;
  // The year must end at a blank or the end of the text, so "1994," is rejected.
  if (!sc.end() && !is_blank(sc.peek())) return false;
  return year_value(v, digits, year);
}

// Hours and minutes ("13:05", "13:05:09"), or a count of minutes ("785").
bool read_time(Scan& sc, int* hour, int* minute) {
  int a;
  if (!sc.number(&a)) return false;
  if (sc.peek() == ':') {
    ++sc.i;
    int m;
    if (!sc.number(&m)) return false;
    if (a > 23 || m > 59) return false;
    *hour = a;
    *minute = m;
  } else {
    // A bare number is minutes: "785" gives 13:05. Only the colon form checks the hour against 23.
    if (a >= 24 * 60) return false;
    *hour = a / 60;
    *minute = a % 60;
  }
  if (sc.peek() == ':') {
    ++sc.i;
    int sec;
    // Seconds are checked for range and then dropped.
    if (!sc.number(&sec) || sec > 59) return false;
  }
  sc.blanks();
  return true;
}

// Month, day, time, optional zone word, year: the date part of a From_ line
// and of the "Date:" form that starts with the month.
bool read_month_first(Scan& sc, int* year, int* month, int* day, int* hour, int* minute, int* zone,
                      std::string* zone_name) {
  int m = table_index(sc.word(), MONTHS_LOWER, 12);
  if (m < 0) return false;
  sc.blanks();
  if (!sc.number(day)) return false;
  // Skips whatever follows the day digits, such as "18," or "18th".
  sc.word();  // rest of the day word
  sc.blanks();
  if (!read_time(sc, hour, minute)) return false;
  *zone = 0;
  // A zone word is taken only when it starts with a letter. An unknown name gives offset 0.
  if (is_alpha(sc.peek())) {
    std::string_view z = sc.word();
    if (zone_name) *zone_name = lower_copy(z.substr(0, ZONE_MAX_CHARS));
    *zone = zone_offset(z);
    sc.blanks();
  }
  if (!read_year(sc, year)) return false;
  *month = m;
  return true;
}

std::string fmt(const char* format, int a) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, a);
  return buf;
}

}  // namespace

int month_of_word(std::string_view word) {
  return table_index(word, MONTHS_LOWER, 12);
}

int month_number(std::string_view word) {
  char a = word.size() > 0 ? lower(word[0]) : '\0';
  char b = word.size() > 1 ? lower(word[1]) : '\0';
  char c = word.size() > 2 ? lower(word[2]) : '\0';
  switch (a) {
    // Each month is told apart by as few letters as needed: "ap" gives 3, "au" gives 7, "mar"
    // gives 2 and "may" gives 4. Any word starting 'd', 'f', 'n', 'o' or 's' is accepted on that
    // letter alone.
    case 'a': return b == 'p' ? 3 : b == 'u' ? 7 : -1;
    case 'd': return 11;
    case 'f': return 1;
    case 'j':
      if (b == 'a') return 0;
      if (b == 'u') return c == 'n' ? 5 : c == 'l' ? 6 : -1;
      return -1;
    case 'm': return c == 'r' ? 2 : c == 'y' ? 4 : -1;
    case 'n': return 10;
    case 'o': return 9;
    case 's': return 8;
    default: return -1;
  }
}

int zone_offset(std::string_view word) {
  std::string w = lower_copy(word);
  // The whole lowered word must equal a table name. An unknown zone returns 0, the same as "gmt".
  for (const Zone& z : ZONES)
    if (z.name == w) return z.minutes;
  return 0;
}

std::int64_t seconds_since_1970(int year, int month, int day, int hour, int minute,
                                int zone_minutes) {
  std::int64_t y = year - 70;
  // Leap years from 1970 up to but not including `year`; floor division so
  // years before 1970 count the right way too.
  std::int64_t leaps = (y + 1) >= 0 ? (y + 1) / 4 : -((-(y + 1) + 3) / 4);
  std::int64_t days = 365 * y + leaps + DAYS_BEFORE[month] + day - 1;
  if (month > 1 && leap(year)) ++days;
  // Subtracting the zone gives GMT: 13:05 at "est" (-300) adds five hours.
  return (days * 1440 + hour * 60 + minute - zone_minutes) * 60;
}

void received(std::string_view month_word, std::string_view day_word, std::string_view time_word,
              std::string_view year_word, Received* r) {
  std::string w = lower_copy(month_word);
  char a = w.size() > 0 ? w[0] : '\0';
  switch (a) {
    // Unlike `month_number`, this never fails once the first letter is known: 'a' without 'p' is
    // August, and "j" without 'a' and without 'n' third is July.
    case 'a': r->month = (w.size() > 1 && w[1] == 'p') ? 3 : 7; break;
    case 'd': r->month = 11; break;
    case 'f': r->month = 1; break;
    case 'j':
      if (w.size() > 1 && w[1] == 'a')
        r->month = 0;
      else
        r->month = (w.size() > 2 && w[2] == 'n') ? 5 : 6;
      break;
    case 'm': r->month = (w.size() > 2 && w[2] == 'r') ? 2 : 4; break;
    case 'n': r->month = 10; break;
    case 'o': r->month = 9; break;
    case 's': r->month = 8; break;
    default: break;
  }
  Scan d{day_word};
  int v = 0;
  d.number(&v);
  r->day = v;
  Scan y{year_word};
  v = 0;
  y.number(&v);
  // A value over 100 is taken as a full year (2026 gives 126); a smaller one is stored as written.
  r->year = v > 100 ? v - 1900 : v;
  Scan t{time_word};
  int h = 0, m = 0;
  // Hour and minute are set only when digits are present; otherwise they keep their earlier
  // values.
  if (t.number(&h)) {
    r->hour = h;
    if (t.peek() == ':') {
      ++t.i;
      if (t.number(&m)) r->minute = m;
    }
  }
}

int time_sent(std::string_view from_line, MessageHeader* h) {
  Scan sc{from_line};
  // The month follows the first three words, for example "From user Tue Jan 18 13:05:09 1994".
  for (int k = 0; k < 3; ++k) {  // "From", the sender, the weekday
    sc.blanks();
    sc.word();
  }
  sc.blanks();
  int year, month, day, hour, minute, zone;
  if (!read_month_first(sc, &year, &month, &day, &hour, &minute, &zone, nullptr)) return 0;
  h->time_sent = seconds_since_1970(year, month, day, hour, minute, zone);
  return 1;
}

void read_from_line_date(std::string_view from_line, MessageHeader* h) {
  std::string_view w[8];
  int n = 0;
  Scan sc{from_line};
  for (sc.blanks(); !sc.end() && n < 8; sc.blanks()) w[n++] = sc.word();
  // With eight words, a zone word sits before the year, so the year is word 7; fewer than seven
  // words leave both fields untouched.
  if (n < 7) return;
  received(w[3], w[4], w[5], n == 8 ? w[7] : w[6], &h->received);
  (void)time_sent(from_line, h);
}

int read_date_header(std::string_view value, MessageHeader* h) {
  // Works on a lowered copy of at most 511 characters, so `dayname` and `time_zone` come out
  // lowercase.
  std::string low = lower_copy(value.substr(0, 511));
  Scan sc{low};
  sc.blanks();
  {
    std::size_t b = sc.i;
    while (!sc.end() && is_alpha(sc.peek())) ++sc.i;
    std::string_view w = sc.s.substr(b, sc.i - b);
    if (table_index(w, WEEKDAYS_LOWER, 7) >= 0) {
      h->dayname = std::string(w.substr(0, 3));
      sc.blanks();
      if (sc.peek() == ',') ++sc.i;
      sc.blanks();
    } else {
      // No weekday word: rewind so the month-first reader sees the month.
      sc.i = b;
    }
  }
  int year, month, day, hour, minute, zone = 0;
  std::string zone_name;
  // A leading digit selects the "18 Jan 1994 13:05:09 +0100" shape; otherwise the value is read
  // month first.
  if (is_digit(sc.peek())) {
    sc.number(&day);
    sc.blanks();
    month = table_index(sc.word(), MONTHS_LOWER, 12);
    if (month < 0) return 0;
    sc.blanks();
    if (!read_year(sc, &year)) return 0;
    sc.blanks();
    if (!read_time(sc, &hour, &minute)) return 0;
    char c = sc.peek();
    if ((c == '+' || c == '-') && is_digit(sc.peek(1))) {
      ++sc.i;
      int hhmm, digits;
      sc.number(&hhmm, &digits);
      if (digits != 4) return 0;
      // An offset must have exactly four digits: "+0130" gives 90 minutes and "-0500" gives -300,
      // stored as text.
      zone = (hhmm / 100) * 60 + hhmm % 100;
      if (c == '-') zone = -zone;
      zone_name = fmt("%d", zone);
    } else {
      if (c == '+' || c == '-') {
        ++sc.i;
        sc.blanks();
      }
      std::string_view z = sc.word();
      sc.blanks();
      std::size_t save = sc.i;
      // The "dst" form is used only when the joined name is in the table. Otherwise the cursor
      // returns so that word is not consumed.
      if (sc.word() == "dst" && zone_offset(std::string(z) + " dst") != 0) {
        zone = zone_offset(std::string(z) + " dst");
      } else {
        sc.i = save;
        zone = zone_offset(z);
      }
      zone_name = std::string(z.substr(0, ZONE_MAX_CHARS));
    }
  } else {
    if (!read_month_first(sc, &year, &month, &day, &hour, &minute, &zone, &zone_name)) return 0;
  }
  // February 29 passes only in a year `leap` accepts.
  int length = MONTH_DAYS[month] + ((month == 1 && leap(year)) ? 1 : 0);
  if (day < 1 || day > length) return 0;
  // Year 126 is shown as "26".
  h->year = fmt("%02d", year % 100);
  h->month = MONTH_NAMES[month];
  h->day = fmt("%d", day);
  char t[16];
  // Seconds are always written as 00, since `read_time` drops them.
  std::snprintf(t, sizeof t, "%02d:%02d:%02d", hour, minute, 0);
  h->time = t;
  h->time_zone = zone_name;
  h->time_sent = seconds_since_1970(year, month, day, hour, minute, zone);
  return 1;
}

void finish_header_dates(MessageHeader* h) {
  Scan y{h->year};
  int v;
  // Only a year text of three or more digits is shortened: "1994" becomes "94" and "2026" becomes
  // "26".
  if (y.number(&v) && v >= 100) {
    // Four-digit years keep their last two digits ("94", "26").
    h->year = (v >= 1900 && v <= 1999) ? fmt("%d", v - 1900) : fmt("%02d", v % 100);
  }
  Scan t{h->time};
  int hour, minute;
  bool neg = t.peek() == '-';
  if (neg) ++t.i;
  if (!t.number(&hour) || t.peek() != ':') return;
  ++t.i;
  if (!t.number(&minute)) return;
  if (neg) hour = -hour;
  char buf[32];
  // Hour 0 or 24 reads as "12:05 am" and 13 as "1:05 pm". A text that is not hour:minute, or an
  // hour past 24, is left as it was.
  if (hour <= 0 || hour == 24)
    std::snprintf(buf, sizeof buf, "12:%02d am", minute);
  else if (hour < 12)
    std::snprintf(buf, sizeof buf, "%d:%02d am", hour, minute);
  else if (hour == 12)
    std::snprintf(buf, sizeof buf, "12:%02d pm", minute);
  else if (hour < 24)
    std::snprintf(buf, sizeof buf, "%d:%02d pm", hour - 12, minute);
  else
    return;
  h->time = buf;
}

std::string rfc_date_text(const std::tm& now, std::string_view zone_name) {
  char buf[96];
  // The modulo keeps table indices in range. The zone name is printed by length, so it needs no
  // terminator.
  std::snprintf(buf, sizeof buf, "%s, %d %s %d %d:%02d:%02d %.*s", WEEKDAY_NAMES[now.tm_wday % 7],
                now.tm_mday, MONTH_NAMES[now.tm_mon % 12], now.tm_year % 100, now.tm_hour,
                now.tm_min, now.tm_sec, static_cast<int>(zone_name.size()), zone_name.data());
  return buf;
}

std::string rfc_date_text() {
  std::tm now = platform::local_time(platform::now_seconds());
  char zone[64] = "";
  // `%Z` gives the zone abbreviation of `now`, or leaves the buffer empty.
  std::strftime(zone, sizeof zone, "%Z", &now);
  return rfc_date_text(now, zone);
}

std::string date_in_days(int days, const std::tm& today) {
  // The double modulo keeps the weekday in 0..6 even when `days` is negative.
  int wday = ((today.tm_wday + days) % 7 + 7) % 7;
  int day = today.tm_mday + days;
  int month = today.tm_mon;
  int year = today.tm_year;
  auto length = [&](int m, int y) {
    return MONTH_DAYS[m] + ((m == 1 && y % 4 == 0 && y % 100 != 0) ? 1 : 0);
  };
  // Surplus days carry forward month by month: 30 January plus 5 gives 35, then 4 February.
  while (day > length(month, year)) {
    day -= length(month, year);
    if (++month == 12) {
      month = 0;
      ++year;
    }
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %d %s %d", WEEKDAY_NAMES[wday], day, MONTH_NAMES[month],
                year % 100);
  return buf;
}

std::string date_in_days(int days) {
  return date_in_days(days, platform::local_time(platform::now_seconds()));
}

}  // namespace vek
