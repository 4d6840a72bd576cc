// The mailbox folder format, owned in one place: what separates messages,
// how a separator line is written, and how body lines that would read as a
// separator are quoted.  The reader, pop3's append and (later) leaving,
// saving and copying all use these, so what one writes the other reads.
//
// A message starts at
//   - a From_ line: "From " and 7 words (From, sender, weekday, month, day,
//     time, year) or 8 (a zone before the year); the sixth word is a time,
//     at least 3 characters with ':' second or third;
//   - a control-A line (starting with two bytes of value 1); such lines
//     come in pairs, the first opens a message and the second closes it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vek {

// English three-letter names, as From_ lines and Date: headers write them.
extern const char* const WEEKDAY_NAMES[7];
extern const char* const MONTH_NAMES[12];

// Whether a line (without its end) is a From_ separator.
bool is_from_line(std::string_view line);
// Whether a line opens or closes a control-A delimited message.
inline bool is_control_a_line(std::string_view line) {
  return line.starts_with("\x01\x01");
}
// Whether a writer must put '>' before a body line.  Any "From " line, not
// only the ones our reader takes for separators: other mail readers split
// at every line that begins with "From ".
inline bool needs_from_quote(std::string_view line) {
  return line.starts_with("From ") || is_control_a_line(line);
}

// Longest sender a From_ line carries; the whole line stays far below the
// reader's piece of 511 characters, past which it would not be a separator.
constexpr std::size_t FROM_SENDER_MAX = 256;
// Written in place of a sender that is empty, too long or not one word of
// printable characters (the full address stays in the message's headers).
constexpr std::string_view PLACEHOLDER_SENDER = "MAILER-DAEMON";

// "From SENDER Www Mmm D HH:MM:SS YYYY" for the local time `t`.  The day is
// not padded, so the line always has seven words.
std::string from_line(std::string_view sender, std::int64_t t);

}  // namespace vek
