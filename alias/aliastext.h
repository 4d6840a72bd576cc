// The alias text file `aliastxt` and the building of the database from it.
//
// An alias line is "name = full name = address" (the form the alias menu
// writes) or "name = address"; the fields are split at the first two " = ",
// so an address may itself hold " = ".  A line whose address holds commas
// is a group of those members.  Lines without " = " are the user's own and
// are passed over; lines with it that cannot be used are reported with
// their line numbers and not stored.
//
// Records (one line each in aliasdat):
//   person   "address (full name)"; just "address" when the full name is empty
//   group    "!" and the members, trimmed, joined by ", "
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "env/paths.h"

namespace vek {

struct AliasEntry {
  int line = 0;           // line number in the text, from 1
  std::string name;       // as written
  std::string full_name;  // may be empty
  std::string address;    // as written, trimmed; for a group the members joined by ", "
  bool group = false;     // the address held commas
};

// The aliases of `text` in file order, and one message a line for the lines
// that could not be used ("line %d: ...").
void parse_alias_text(std::string_view text, std::vector<AliasEntry>* entries,
                      std::vector<std::string>* problems);

// The data record of an entry.
std::string alias_record(const AliasEntry& e);

// The two files' bytes for a table of `slots`.  Returns 0, or -1 when the
// entries do not fit (*err names the limit).
struct AliasImage {
  std::string hash;  // exactly slots * 52 bytes
  std::string data;  // the records, each ending in "\n"
};
[[nodiscard]] int build_alias_image(const std::vector<AliasEntry>& entries, int slots,
                                    AliasImage* image, std::string* err);

// Writes aliasdat and aliashsh in `dir` through temporary names, each synced
// and renamed into place, the data file first; on any failure the old files
// stay as they were and the temporary ones are removed.  0 or -1 with *err.
[[nodiscard]] int write_alias_database(std::string_view dir, const AliasImage& image,
                                       std::string* err);

// Menu input that would change the meaning of the line it is written into:
// a line end anywhere, " = " in the name or the full name, a bad name.
// Returns 0, or -1 with *err.
[[nodiscard]] int check_alias_fields(std::string_view name, std::string_view full_name,
                                     std::string_view address, std::string* err);

// Appends "name = full name = address\n" to aliastxt in `dir`.  0, or 1 with
// *err (the menu's message).
[[nodiscard]] int add_alias_line(std::string_view dir, std::string_view name,
                                 std::string_view full_name, std::string_view address,
                                 std::string* err);

// Removes every line of aliastxt in `dir` that begins with the name and
// " =" (case as given).  The new text goes to a fresh temporary file (created
// exclusively, with the old file's mode), is synced and renamed over
// aliastxt; a failure at any step leaves aliastxt as it was.  *removed is
// the number of lines taken out.  0, or 1 with *err.
[[nodiscard]] int remove_alias_lines(std::string_view dir, std::string_view name, int* removed,
                                     std::string* err);

// The command line that rebuilds the user's database: "$E\bin\mkaddrdb -h
// HOME", run through the command runner; then refresh_user_aliases.
std::string mkaddrdb_command(const Names& names);

}  // namespace vek
