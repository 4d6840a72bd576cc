// What opening a folder needs besides the reader: the kind of a folder from
// its name, the incoming mailbox's temporary copy name, and the whole-file
// helpers that leaving, saving and copying share.  No screen here: failures
// come back as a status with the text in *err.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "env/paths.h"
#include "folder/folder_state.h"

namespace vek {

// The name newmbox gives the folder whose open failed (during the fallback).
constexpr std::string_view NOT_A_REAL_FOLDER = "Notarealfolder";

// NO_FOLDER, ORDINARY_FOLDER or SPOOL_FOLDER, from the name alone.
int folder_kind(const Names& n, std::string_view name);
// The temporary copy's name for a spool folder, in the user's private
// directory (the temporary directory itself until that is made).
std::string temp_copy_name(const Names& n, std::string_view name);

// Size of an open file, or -1; the file position is kept.
std::int64_t open_file_size(std::FILE* f);
// 0 when the file can be opened with the C `mode`, 1 otherwise.
int can_open(std::string_view path, const char* mode);
// Appends a whole file to an open stream.  0; 1 when the file cannot be
// opened; -1 when a write failed (the caller takes the write-failure exit).
[[nodiscard]] int append_file(std::FILE* to, std::string_view path, std::string* err);
// dir + '\' + name (one separator between them), expanded.
std::string join_path(const Names& n, std::string_view dir, std::string_view name);

}  // namespace vek
