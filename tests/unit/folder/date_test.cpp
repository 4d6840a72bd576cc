// Dates and zones: the "Date:" and From_ readers, normalisation, expiry and
// the outgoing date texts.  Times are checked against the calendar of
// std::chrono, not against the code's own arithmetic.
#include "folder/date.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vek {
namespace {

using namespace std::chrono;

// Gives seconds since the Unix epoch for a UTC date and time via the chrono calendar. Hours and
// minutes may carry past the day.
std::int64_t utc(int y, unsigned mo, unsigned d, int h, int mi) {
  sys_days date = year{y} / month{mo} / day{d};
  return duration_cast<seconds>(date.time_since_epoch()).count() + h * 3600 + mi * 60;
}

// Builds a local std::tm with tm_wday filled from the chrono calendar, so code reading the weekday
// sees the true one. Seconds and DST stay zero.
std::tm local(int y, int mo, int d, int h, int mi) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  weekday wd{sys_days{year{y} / month{static_cast<unsigned>(mo)} / day{static_cast<unsigned>(d)}}};
  t.tm_wday = static_cast<int>(wd.c_encoding());
  return t;
}

struct DateCase {
  const char* value;
  int ok;
  // After finish_header_dates:
  const char *dayname = "", *day = "", *month = "", *year = "", *time = "", *zone = "";
  std::int64_t sent = 0;
};

TEST(ReadDateHeader, Table) {
  // Numeric zones are kept as minutes east of UTC (-0500 gives -300), and named zones are
  // lower-cased. The sent time subtracts the offset, so 13:05 at -0500 is 18:05 UTC. In the 2065
  // row, "met dst" is stored as "met" but applies two hours, so 00:15 local becomes 22:15 UTC the
  // day before. Two-digit zone numbers and a weekday glued to other text are refused.
  const DateCase cases[] = {
      {" Tue, 18 Jan 1994 13:05:09 -0500", 1, "tue", "18", "Jan", "94", "1:05 pm", "-300",
       utc(1994, 1, 18, 18, 5)},
      {" 18 Jan 94 13:05 EST", 1, "", "18", "Jan", "94", "1:05 pm", "est", utc(1994, 1, 18, 18, 5)},
      // Mail of this century: four-digit years up to 2069 (and beyond) are read.
      {" 18 Jan 2001 10:00 GMT", 1, "", "18", "Jan", "01", "10:00 am", "gmt",
       utc(2001, 1, 18, 10, 0)},
      {" Sat, 12 Dec 2026 09:30:00 +0100", 1, "sat", "12", "Dec", "26", "9:30 am", "60",
       utc(2026, 12, 12, 8, 30)},
      {" Mon,  6 Nov 2017 16:41:07 +0000 (UTC)", 1, "mon", "6", "Nov", "17", "4:41 pm", "0",
       utc(2017, 11, 6, 16, 41)},
      {" Sun, 8 Aug 1999 10:04:17 +0200 (MET DST)", 1, "sun", "8", "Aug", "99", "10:04 am", "120",
       utc(1999, 8, 8, 8, 4)},
      {" Tue, 28 May 1996 12:24:23 cst", 1, "tue", "28", "May", "96", "12:24 pm", "cst",
       utc(1996, 5, 28, 18, 24)},
      {" Thu, 1 Jan 2065 00:15 met dst", 1, "thu", "1", "Jan", "65", "12:15 am", "met",
       utc(2065, 1, 1, 22, 15) - 86400 * 1},
      // The month-first form (asctime), zone before the year.
      {" Tue Jan 18 12:34:56 EST 1994", 1, "tue", "18", "Jan", "94", "12:34 pm", "est",
       utc(1994, 1, 18, 17, 34)},
      {" 29 Feb 2028 23:59 Z", 1, "", "29", "Feb", "28", "11:59 pm", "z", utc(2028, 2, 29, 23, 59)},
      // Refused: bad month, time, day, zone digits, year.
      {" 18 Foo 1994 10:00 GMT", 0},
      {" 18 Jan 1994 25:00 GMT", 0},
      {" 32 Jan 1994 10:00 GMT", 0},
      {" 29 Feb 2027 10:00 GMT", 0},
      {" 18 Jan 1994 10:00 +05", 0},
      {" 18 Jan 1850 10:00 GMT", 0},
      {" 18 Jan 123 10:00 GMT", 0},
      {"", 0},
      {" RANDOM_Wed, 21 Sep 2016 22:42:07 +0300", 0},
  };
  // time_sent is primed with -7 so that a refusal can be seen to leave it untouched.
  for (const DateCase& c : cases) {
    MessageHeader h;
    h.time_sent = -7;
    EXPECT_EQ(read_date_header(c.value, &h), c.ok) << c.value;
    if (!c.ok) {
      EXPECT_EQ(h.time_sent, -7) << c.value;
      EXPECT_EQ(h.year, "") << c.value;
      continue;
    }
    finish_header_dates(&h);
    EXPECT_EQ(h.dayname, c.dayname) << c.value;
    EXPECT_EQ(h.day, c.day) << c.value;
    EXPECT_EQ(h.month, c.month) << c.value;
    EXPECT_EQ(h.year, c.year) << c.value;
    EXPECT_EQ(h.time, c.time) << c.value;
    EXPECT_EQ(h.time_zone, c.zone) << c.value;
    EXPECT_EQ(h.time_sent, c.sent) << c.value;
  }
}

// The weekday is still stored even though 99 is refused as a day.
TEST(ReadDateHeader, DaynameSetEvenWhenTheDateFails) {
  MessageHeader h;
  EXPECT_EQ(read_date_header("Wed, 99 Jan 1994 10:00", &h), 0);
  EXPECT_EQ(h.dayname, "wed");
}

TEST(ZoneOffset, Table) {
  // Offsets are minutes east of UTC. Names match regardless of case, and " dst" adds an hour, so
  // met is 60 and met dst is 120. cet and the empty name give 0.
  const std::pair<const char*, int> cases[] = {
      {"ut", 0},     {"GMT", 0},      {"est", -300}, {"EDT", -240},    {"cst", -360},
      {"pdt", -420}, {"wet dst", 60}, {"met", 60},   {"met dst", 120}, {"eet dst", 180},
      {"nst", -210}, {"ndt", -150},   {"yst", -540}, {"hst", -600},    {"jst", 540},
      {"nzst", 720}, {"nzdt", 780},   {"wdt", 540},  {"cet", 0},       {"", 0},
  };
  for (const auto& [name, minutes] : cases) EXPECT_EQ(zone_offset(name), minutes) << name;
}

// An optional zone before the year shifts the result, so 23:30 EST on 31 January is 04:30 UTC on 1
// February. Without a zone, the time is taken as UTC. A bad month or the year 1850 returns 0 and
// leaves time_sent as it was.
TEST(TimeSent, FromLine) {
  const std::pair<const char*, std::int64_t> cases[] = {
      // The zone moves it past midnight into the next month.
      {"From joe Mon Jan 31 23:30:00 EST 1994", utc(1994, 2, 1, 4, 30)},
      {"From joe Tue Jan 18 12:34:56 1994", utc(1994, 1, 18, 12, 34)},
      {"From x@y Wed Feb  9 22:02 MET 2000", utc(2000, 2, 9, 21, 2)},
      {"From deliver@deliver.test Sat Dec 12 14:18:15 2026", utc(2026, 12, 12, 14, 18)},
      {"From joe Thu Mar  1 00:00:00 2068", utc(2068, 3, 1, 0, 0)},
  };
  for (const auto& [line, want] : cases) {
    MessageHeader h;
    EXPECT_EQ(time_sent(line, &h), 1) << line;
    EXPECT_EQ(h.time_sent, want) << line;
  }
  MessageHeader h;
  h.time_sent = 5;
  EXPECT_EQ(time_sent("From joe Mon Foo 31 23:30:00 1994", &h), 0);
  EXPECT_EQ(time_sent("From joe Mon Jan 31 23:30:00 1850", &h), 0);
  EXPECT_EQ(h.time_sent, 5);
}

// received stores the month as 0 to 11 and the year as years since 1900, so 2026 gives 126 while a
// two-digit 94 stays 94.
TEST(Received, MonthLettersDayTimeYear) {
  const std::pair<const char*, int> months[] = {
      {"Jan", 0}, {"Feb", 1}, {"Mar", 2}, {"Apr", 3}, {"May", 4},  {"Jun", 5},
      {"Jul", 6}, {"Aug", 7}, {"Sep", 8}, {"Oct", 9}, {"Nov", 10}, {"Dec", 11},
  };
  for (const auto& [word, m] : months) {
    Received r;
    received(word, "9", "22:02", "2026", &r);
    EXPECT_EQ(r.month, m) << word;
    EXPECT_EQ(r.day, 9);
    EXPECT_EQ(r.year, 126);
    EXPECT_EQ(r.hour, 22);
    EXPECT_EQ(r.minute, 2);
  }
  MessageHeader h;
  read_from_line_date("From x Wed Feb  9 22:02 MET 2000", &h);
  EXPECT_EQ(h.received.month, 1);
  EXPECT_EQ(h.received.year, 100);
  EXPECT_EQ(h.time_sent, utc(2000, 2, 9, 21, 2));

  Received r;
  r.month = 4;
  received("Xyz", "1", "1:2", "94", &r);
  EXPECT_EQ(r.month, 4);  // an unknown month word leaves it
  EXPECT_EQ(r.year, 94);
}

TEST(FinishHeaderDates, TimeAndYear) {
  // Hour 0 and hour 24 both show as 12 am, and 12:00 as 12 pm. Hours past 24 and empty text are
  // left alone. Four-digit years keep their last two digits, including a leading zero.
  const std::pair<const char*, const char*> times[] = {
      {"00:15:00", "12:15 am"}, {"12:00:00", "12:00 pm"}, {"13:05:09", "1:05 pm"},
      {"24:00", "12:00 am"},    {"09:07:00", "9:07 am"},  {"23:59", "11:59 pm"},
      {"11:59", "11:59 am"},    {"25:00", "25:00"},       {"", ""},
  };
  for (const auto& [in, want] : times) {
    MessageHeader h;
    h.time = in;
    finish_header_dates(&h);
    EXPECT_EQ(h.time, want) << in;
  }
  const std::pair<const char*, const char*> years[] = {
      {"1994", "94"}, {"2026", "26"}, {"2005", "05"}, {"94", "94"}, {"", ""},
  };
  for (const auto& [in, want] : years) {
    MessageHeader h;
    h.year = in;
    finish_header_dates(&h);
    EXPECT_EQ(h.year, want) << in;
  }
}

TEST(MonthNumber, LooseRules) {
  // Case is ignored and longer words such as February match. "mab" fails because "ma" must go on
  // with r or y.
  const std::pair<const char*, int> cases[] = {
      {"jan", 0}, {"February", 1}, {"mar", 2},  {"apr", 3}, {"may", 4},  {"jun", 5},
      {"jul", 6}, {"aug", 7},      {"sep", 8},  {"oct", 9}, {"nov", 10}, {"dec", 11},
      {"ax", -1}, {"jx", -1},      {"mab", -1}, {"x", -1},  {"", -1},
  };
  for (const auto& [w, m] : cases) EXPECT_EQ(month_number(w), m) << w;
}

TEST(CheckExpiry, AgainstNow) {
  const std::tm now = local(2026, 12, 12, 14, 0);
  // now is 14:00 local on 12 December 2026. Dates without a time expire once their day is past.
  // With a time, 13:59 has passed, 14:00 counts as expired and 14:01 does not. The compact form
  // reads yymmddhhmm, and unreadable values do not set EXPIRED.
  const std::pair<const char*, bool> cases[] = {
      {" Fri, 11 Dec 26", true},           // yesterday, as this package writes it
      {" Sun, 13 Dec 26", false},          // tomorrow
      {" 1 Jan 2027", false},              // next year
      {" Dec 11 2026", true},              // month first
      {" 11 Dec 2026", true},              // day first
      {" Fri Dec 11 2026", true},          // weekday, month, day, year
      {" 12 Dec 2026 13:59 +0100", true},  // five words: time counts
      {" 12 Dec 2026 14:01 +0100", false},
      {" 12 Dec 2026 14:00 GMT", true},             // not later than now
      {" Sat, 12 Dec 2026 14:01:00 +0000", false},  // full RFC date
      {" Fri, 11 Dec 2026 14:01:00 +0000", true},
      {" 2612111200", true},  // compact yymmddhhmm
      {" 2612131200", false},
      {" Tue, 18 Jan 94", true},
      {" soon", false},
      {" 11 Xyz 2026", false},
      {"", false},
  };
  for (const auto& [value, expired] : cases) {
    std::uint16_t status = VISIBLE;
    check_expiry(value, now, &status);
    EXPECT_EQ((status & EXPIRED) != 0, expired) << value;
    EXPECT_TRUE(status & VISIBLE);
  }
}

// rfc_date_text writes a two-digit year and an unpadded hour. date_in_days crosses month, year and
// leap-day boundaries: 31 January 2026 plus 62 days is 3 April (28 + 31 + 3).
TEST(OutgoingDates, RfcDateAndDaysAhead) {
  std::tm t = local(1994, 1, 18, 13, 5);
  t.tm_sec = 9;
  EXPECT_EQ(rfc_date_text(t, "PST"), "Tue, 18 Jan 94 13:05:09 PST");
  t = local(2026, 12, 12, 9, 3);
  t.tm_sec = 0;
  EXPECT_EQ(rfc_date_text(t, "UTC"), "Sat, 12 Dec 26 9:03:00 UTC");

  const struct {
    std::tm today;
    int days;
    const char* want;
  } cases[] = {
      {local(2026, 12, 12, 0, 0), 0, "Sat, 12 Dec 26"},
      {local(2026, 12, 12, 0, 0), 20, "Fri, 1 Jan 27"},
      {local(2028, 2, 27, 0, 0), 2, "Tue, 29 Feb 28"},
      {local(2027, 2, 27, 0, 0), 2, "Mon, 1 Mar 27"},
      {local(2026, 1, 31, 0, 0), 62, "Fri, 3 Apr 26"},
  };
  for (const auto& c : cases) EXPECT_EQ(date_in_days(c.days, c.today), c.want) << c.want;
}

}  // namespace
}  // namespace vek
