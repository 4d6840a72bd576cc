// Private working files: error files, hand-off files and scratch copies that
// hold mail or account details.  Each is made fresh, readable by its owner
// only, and never through a link somebody else left under the same name.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// Creates `host_path` (a host path, not the package form) for writing with
// mode 0600.  An old file of that name is removed first; the new one is
// created exclusively and without following a symbolic link, so a link or
// file planted under the name can neither be written through nor kept.
// Returns the descriptor, or -1 with the reason in *err.
[[nodiscard]] int create_private_file(const std::string& host_path, std::string* err);

// The same as a stdio stream opened for writing ("w"); nullptr on failure.
[[nodiscard]] std::FILE* open_private_file(const std::string& host_path, std::string* err);

// Writes `text` as the whole of a new private file.  When any of it cannot be
// written the file is removed again.  Returns 0, or -1 with *err filled.
[[nodiscard]] int write_private_file(const std::string& host_path, std::string_view text,
                                     std::string* err);

// An unnamed scratch file in the directory `host_dir`, open for reading and
// writing, mode 0600, gone when it is closed or the program ends.  Keeping it
// beside the data it will join puts it on the same file system.  nullptr on
// failure with *err filled.
[[nodiscard]] std::FILE* open_scratch_file(const std::string& host_dir, std::string* err);

}  // namespace platform
