// Dates of mail: the From_ line, the "Date:" header and the forwarding trail
// become the display fields and `time_sent` of a MessageHeader; the two date
// texts that outgoing mail carries are made here too.  The readers are pure
// (the current time comes in as an argument) so tests and the fuzzer can call
// them directly.
//
// Years: two digits yy are 19yy for 70..99 and 20yy for 00..69; four digits
// are read from 1900 to 2069 and kept as two.  Internally a year counts from
// 1900 (2026 is 126).
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "folder/folder_state.h"

namespace vek {

// Month of a word by its first three letters (any case): 0..11, or -1.
int month_of_word(std::string_view word);
// The loose month rules of the expiry reader: 0..11, or -1.
int month_number(std::string_view word);
// Minutes east of Greenwich for a zone name (any case); 0 when unknown.
int zone_offset(std::string_view word);

// Seconds since 1970 GMT for a date: year from 1900 (0..169), month 0..11,
// day from 1, local hour and minute, zone offset in minutes east.
std::int64_t seconds_since_1970(int year, int month, int day, int hour, int minute,
                                int zone_minutes);

// The arrival fields from the words of a From_ line: month, day, time and
// year words.  A month word that is not recognised leaves the month as it was.
void received(std::string_view month_word, std::string_view day_word, std::string_view time_word,
              std::string_view year_word, Received* r);

// `time_sent` from a whole From_ line.  Returns 1 when the date was read
// (and stores it), 0 when not (the field is left alone).
int time_sent(std::string_view from_line, MessageHeader* h);

// `received` and `time_sent` from a whole From_ line (7 or 8 words).
void read_from_line_date(std::string_view from_line, MessageHeader* h);

// Reads a "Date:" value.  1 and every date field filled, or 0 with them left
// (`dayname` may be set even then).
int read_date_header(std::string_view value, MessageHeader* h);

// Normalisation at the end of a header block: two-digit year, "1:05 pm" time.
void finish_header_dates(MessageHeader* h);

// Sets EXPIRED in *status when the "Expires:" value is not later than `now`
// (local broken-down time).
void check_expiry(std::string_view value, const std::tm& now, std::uint16_t* status);

// "Tue, 18 Jan 94 13:05:09 PST" for the local time `now` and its zone name.
std::string rfc_date_text(const std::tm& now, std::string_view zone_name);
// The same for the present moment and the zone that TZ names.
std::string rfc_date_text();
// "Tue, 18 Jan 94": the date `days` days after `today`.
std::string date_in_days(int days, const std::tm& today);
// The same counted from today.
std::string date_in_days(int days);

}  // namespace vek
