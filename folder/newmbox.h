// Opening folders (newmbox) and the small whole-file operations the rest of
// the program shares.
//
// The incoming mailbox is never read for message text directly: its first
// read writes a temporary copy (named from the temporary directory, "mb" and
// the mailbox's last component) that every later operation reads.  The
// copy's existence tells a second running copy of the program that the
// mailbox is taken.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "folder/folder_state.h"

namespace vek {

struct Names;
struct Session;

// The name newmbox gives the folder whose open failed (during the fallback).
constexpr std::string_view NOT_A_REAL_FOLDER = "Notarealfolder";

// NO_FOLDER, ORDINARY_FOLDER or SPOOL_FOLDER, from the name alone.
int folder_kind(const Names& n, std::string_view name);
// The temporary copy's name for a spool folder.
std::string temp_copy_name(const Names& n, std::string_view name);

// Makes `name` the open folder (`adding` false) or reads new mail at the end
// of the open folder (`adding` true, `name` the open folder).  Returns 0;
// the fatal failures end the program.
int newmbox(Session& s, std::string_view name, bool adding);

// The screen that refuses a second reader of the incoming mailbox; ends the
// program, touching nothing.  `clear` clears the screen first.
[[noreturn]] void show_reader_guard(Session& s, std::string_view copy_name, bool clear);

// Size in bytes of a file; when it cannot be opened, says so and takes the
// emergency exit.
std::int64_t file_size(Session& s, std::string_view path);
// Size of an open file, or -1.
std::int64_t open_file_size(std::FILE* f);
// 0 when the file can be opened with the C `mode`, 1 otherwise.
int can_open(std::string_view path, const char* mode);
// Copies a whole file.  0, or 1 with the message shown.
int copy_file(Session& s, std::string_view from, std::string_view to);
// Appends a whole file to an open stream.  1 when the file cannot be opened,
// else 0; a failed write takes the write-failure exit.
int append_file(Session& s, std::FILE* to, std::string_view path);
// dir + '\' + name (one separator between them), expanded.
std::string join_path(const Names& n, std::string_view dir, std::string_view name);
// The "pickout" file in the home directory: the current message's file
// order and a newline, or just a newline.
void write_pickout_file(Session& s);

// Start-up check behind -z: 0 when there is mail; otherwise writes why and
// returns 1 (none), -1 (not readable) or 2 (forwarded).  `fetch`, when
// given, fetches mail first (polling on); the mailbox is then checked.
int mail_check(Session& s, std::string_view path, const std::function<void()>& fetch);

}  // namespace vek
