// The settings file "vek.rc" in the user's home directory: lines of
// "key = value" read into RcOptions at start-up.
//
// Format, line by line:
//   - a line beginning with '#' or shorter than 2 characters is skipped;
//   - the key is the leading run of letters, digits, '-' and '_', taken in
//     lower case with '_' read as '-'; the character after it is skipped
//     whatever it is, then blanks, one optional '=', blanks; the rest, with
//     trailing blanks removed, is the value;
//   - a line with an empty value has no effect;
//   - a line that no key takes continues a `weedout` or `alternatives` line
//     before it (over comment and blank lines), else it is an error.
// Keys, synonyms, value forms and defaults are listed in settings.cpp.
#pragma once
#include <string>
#include <string_view>

#include "config/rc_options.h"
#include "env/paths.h"

namespace vek {

// What one line did.
enum class LineStatus {
  SKIPPED,         // comment, too short, or empty value: no effect
  TAKEN,           // a key took it (perhaps with a warning in *messages)
  CONTINUED,       // read as more weedout or alternatives words
  NOT_UNDERSTOOD,  // no key and no list to continue: an error
  FATAL,           // the program must end: *messages says why, exit status 1
};

// What the reader carries from line to line.
struct SettingsReader {
  enum class List { NONE, WEEDOUT, ALTERNATIVES };
  int line_number = 0;           // every line read counts
  int errors = 0;                // lines not understood and warnings
  List continuing = List::NONE;  // list of the last line not skipped
  bool received_read = false;    // a `receivedmail` line was taken
  bool sent_read = false;        // a `sentmail` line was taken
};

// Defaults that need the environment and the home directory (the rest are
// RcOptions' member initialisers): weed list, signatures, shell, pager,
// editor, tmpdir, print, maildir and calendar.
void set_default_settings(RcOptions& o, const Names& n);

// Offers one line (without its line end) to the keys.  Warnings, the "can't
// understand" report and fatal messages are appended to *messages exactly as
// they are shown.  Never ends the program itself.
LineStatus read_settings_line(RcOptions& o, const Names& n, SettingsReader& r,
                              std::string_view line, std::string* messages);

// Finishes the received and sent folders after the file: their defaults
// in the home directory, and "=name" ("+name", "%name") in the folder directory.
void finish_folder_settings(RcOptions& o, const Names& n, const SettingsReader& r);

// The value forms, for the options editor as well.
bool parse_yes_no(std::string_view value);                 // "on", "yes", "true" in any case
int parse_integer(std::string_view value);                 // C atoi: leading digits, else 0
bool parse_sort_name(std::string_view value, int* order);  // false: unknown
std::string unescape_separator(std::string_view value);    // "\n", "\101", "\x" ...

// The header weeding test of the pager: a header line is weeded when an
// entry of the list is a prefix of it (case counts).
bool is_weeded(const RcOptions& o, std::string_view header_line);

}  // namespace vek
