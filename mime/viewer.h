// Running the programs a mailcap entry names on a part of a message: the
// private directory that holds the part files, the expansion of the
// %-codes, the entry's test, out-filters, and saving a part into a file.
//
// Nothing taken from a message reaches a command line as it came: the content
// type and the parameters are cut down to characters that mean nothing to a
// shell (after their own quotes are taken off), because a template may
// already quote its codes ('%s', "%{charset}") and quoting inside quotes
// breaks.  Part files get names of our own in a directory of our own, from
// the same safe characters.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "mime/mailcap.h"
#include "mime/message.h"

namespace vek {

// Characters a value from a message may keep in a command line.
inline constexpr std::string_view SAFE_COMMAND_CHARS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+@:,=%";

// The value without surrounding quotes, every character outside
// SAFE_COMMAND_CHARS dropped, and no leading '-' (never an option).
std::string safe_command_value(std::string_view value);

// The private directory of one run: created fresh (mode 0700) and removed,
// with everything in it, by close_part_files.  Part files are named
// "pshwt" and a counter that never repeats in the run.
struct PartFiles {
  std::string dir;  // host path; empty until opened
  int counter = 0;  // the next file's number
};
[[nodiscard]] int open_part_files(PartFiles* files, std::string* err);
void close_part_files(PartFiles* files);
// The next part file name, with ".ext" when `extension` (made safe) is
// not empty.
std::string next_part_file(PartFiles* files, std::string_view extension);

// What the %-codes of one part stand for.
struct CommandValues {
  std::string part_file;                           // every %s of a viewer command
  std::string filter_input;                        // the first %s of an out-filter command
  std::string content_type;                        // %t
  const std::vector<MimeParam>* params = nullptr;  // %{name}
};

// Expands a mailcap command.  %s gives the part file (an out-filter's first
// %s gives the filter input when `filter` is set), %t the content type,
// %{name} the Content-Type parameter (two double quotes when absent), %%
// one '%'; any other code gives nothing and a note.  *file_codes counts the
// %s codes.  Returns the command line.
std::string expand_mailcap_command(std::string_view command, const CommandValues& values,
                                   bool filter, int* file_codes, std::vector<std::string>* notes);

// Runs the entry's test (expanded like the command, output thrown away);
// true when there is none or it exits 0.
bool mailcap_test_passes(const MailcapEntry& entry, const CommandValues& values);

// The first entry for the type whose test passes and, when `need_copious`,
// that has copiousoutput (its output is text for a pager).  nullptr if none.
const MailcapEntry* find_usable_entry(const MailcapList& list, std::string_view content_type,
                                      const CommandValues& values, bool need_copious);

// How a viewer runs.
struct ViewerRun {
  std::string output_file;  // host path for the viewer's standard output; empty: the terminal
  bool stdin_when_no_file = true;  // a command without %s reads the part on its input
};

// Writes the part decoded into a new part file (with the entry's
// file-extension), runs the entry's out-filter when it has one, then the
// viewer, and removes the part files.  Returns the viewer's exit status,
// or -1 with *err when it could not be run.
[[nodiscard]] int run_mailcap_entry(const MailcapEntry& entry, const PartShow& show,
                                    const PartNode& part, PartFiles* files, const ViewerRun& how,
                                    std::vector<std::string>* notes, std::string* err);

// A name to save a part under in a directory the user chose: the base name
// only (after the last '/' or '\'), no leading dots, '-' or blanks, each run
// of characters outside SAFE_COMMAND_CHARS made one '_'; `fallback` when
// nothing is left.  Never names a file outside that directory.
std::string safe_save_name(std::string_view name, std::string_view fallback);

enum class SaveResult { saved, exists, failed };
// Writes the decoded part to `host_path`.  A file already there is kept
// (SaveResult::exists) unless `replace`; a link is never written through.
[[nodiscard]] SaveResult save_part(const PartShow& show, const PartNode& part,
                                   const std::string& host_path, bool replace, std::string* err);
// The same for bytes already decoded.
[[nodiscard]] SaveResult save_bytes(std::string_view data, const std::string& host_path,
                                    bool replace, std::string* err);

}  // namespace vek

namespace vek {

// Shows a text file through the user's pager ($PAGER, else "less"), which
// is his own command and runs as he wrote it.  Returns its exit status, or
// -1 when it could not be started.
[[nodiscard]] int run_pager(const std::string& host_path);

}  // namespace vek
