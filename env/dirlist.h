// The listing of the folder directory that the "change folder" and save
// prompts show: names sorted, folders marked with '=', five to a line.
#pragma once
#include <cstdio>
#include <string_view>

namespace vek {

// Writes the listing of `dir` to `out` (standard output by default) and
// returns the number of lines written.  Only plain, writable, visible files
// are listed; with `folders_only`, only those that begin like a folder.
int list_folder_dir(std::string_view dir, bool folders_only, std::FILE* out = stdout);

}  // namespace vek
