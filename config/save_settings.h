// Writing the settings back: a complete settings file in the format that
// settings.h reads, every setting in a fixed order, each after the comment
// block the package's information file "vekrc.inf" holds for its key.
//
// The information file is blocks of a key name alone on a line followed by
// lines beginning with '#'; lines shorter than 2 characters or beginning
// with '#', a space or a tab are not key lines.
//
// Every value is written so that reading it back gives the same value:
// integers in full, texts byte for byte (eight-bit characters included),
// separators in the escaped form below, list entries with their blanks as
// '_' (which the reader turns back into blanks).
#pragma once
#include <map>
#include <string>
#include <string_view>

#include "config/rc_options.h"

namespace vek {

// What the saver needs besides the settings.
struct SaveNames {
  std::string settings;  // the settings file, "vek.rc" in the home directory
  std::string backup;    // copy of the file as it was before the first save
  std::string info;      // the information file "$E\vekrc.inf"
  std::string version;   // "IBM-PC v2.1 PL63"
};

// Key name -> its comment lines (each ending in "\n", carriage returns gone).
using InfoComments = std::map<std::string, std::string, std::less<>>;

// The comment blocks of an information file's text, for the saver's keys.
InfoComments read_info_comments(std::string_view text);

// Separator text in the form the reader's escapes turn back into it: '!'
// to '~' as they are ('\' doubled), "\n" and "\r", every other byte as a
// backslash and three octal digits of all its eight bits.
std::string escape_separator(std::string_view text);

// The settings-file word of a sort order ("Reverse-Sent" ...), or
// "*UNKNOWN-SORT-PARAMETER*".
std::string_view sort_word(int sortby);

// The whole text of the settings file.
std::string settings_text(const RcOptions& o, std::string_view version,
                          const InfoComments& comments);

// Writes the settings file: the new text goes to a private file (mode
// 0600) beside it, checked and synced; the file as it was is copied to the
// backup name when no backup exists yet; then the new file is renamed into
// place.  On any failure the settings file is as it was and *err holds the
// message to show.  A missing information file only leaves the comments out.
[[nodiscard]] int save_settings(const RcOptions& o, const SaveNames& n, std::string* err);

}  // namespace vek
