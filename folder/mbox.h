// The mailbox folder format, owned in one place: what separates messages,
// how a separator line is written, and how body lines that would read as a
// separator are quoted.  The reader, pop3's append and (later) leaving,
// saving and copying all use these, so what one writes the other reads.
//
// A message starts at
//   - a From_ line: "From " and 7 words (From, sender, weekday, month, day,
//     time, year) or 8 (a zone before the year); the sixth word is a time,
//     at least 3 characters with ':' second or third;
//     The sender may be empty ("From  Tue Jan 18 12:34:56 1994", as delivery
//     agents write the null sender); the line is tested whole, whatever its
//     length;
//   - a control-A line (starting with two bytes of value 1); such lines
//     come in pairs, the first opens a message and the second closes it.
// A folder's kind is its first separator's: in a From_ folder a control-A
// line is text, in a control-A folder a "From " line is text, so a sender
// cannot make one message read as two with a line of the other kind.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vek {

// English three-letter names, as From_ lines and Date: headers write them.
extern const char* const WEEKDAY_NAMES[7];
extern const char* const MONTH_NAMES[12];

enum class FromShape {
  NOT_FROM,
  SENDER,        // "From" and 7 or 8 words
  EMPTY_SENDER,  // "From" and a blank where the sender would be, then 6 or 7 words
};
// The shape of a whole line (without its end).
FromShape from_line_shape(std::string_view line);
// Whether a line (without its end) is a From_ separator.
inline bool is_from_line(std::string_view line) {
  return from_line_shape(line) != FromShape::NOT_FROM;
}
// Whether a line opens or closes a control-A delimited message.
inline bool is_control_a_line(std::string_view line) {
  return line.starts_with("\x01\x01");
}
// Whether a writer must put '>' before a body line when the target's kind
// is not known.  Any "From " line, not only the ones our reader takes for
// separators: other mail readers split at every line that begins with
// "From ".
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
