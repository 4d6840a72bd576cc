// Selection over the index: the comparison rule, the limit's marking,
// marking by pattern, the header search and the whole-folder search.  All
// in memory except the whole-folder search, which reads message text; the
// folder file changes only when the folder is left.
//
// The comparison rule: a text matches a pattern when the pattern (already
// case-folded, env/casefold.h) occurs anywhere in the folded text; an empty
// pattern matches nothing.  Header values are compared as they read
// (folder/header_text.h), never as their encoded bytes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "folder/folder_state.h"
#include "folder/header_text.h"

namespace vek {

constexpr std::size_t PATTERN_MAX_CHARS = 255;

// The patterns kept between commands.
struct SearchPatterns {
  std::string mark;           // the last marking pattern (tag, delete, undelete)
  std::string search;         // the last header search
  std::string folder_search;  // the last whole-folder search
};

bool pattern_matches(std::string_view text, std::string_view folded_pattern);

enum class LimitField { SUBJECT, TO, FROM };

// Gives VISIBLE to each message whose field matches (and, when narrowing,
// already had it) and takes it from every other; returns how many have it.
std::int32_t apply_limit(FolderState& f, LimitField field, std::string_view folded_pattern,
                         bool narrowing, const HeaderReader& read = {});

// Tags (`action` TAGGED), deletes (DELETED) or undeletes (0) every message
// whose sender or subject matches, under a limit only shown ones.  The
// 0-based positions changed go to `changed`.
void mark_matching(FolderState& f, std::uint16_t action, std::string_view folded_pattern,
                   std::vector<std::int32_t>* changed, const HeaderReader& read = {});

// Clears TAGGED everywhere; the positions that had it go to `changed`.
void clear_tags(FolderState& f, std::vector<std::int32_t>* changed);
std::int32_t count_tagged(const FolderState& f);

// The first shown message after `position` (0-based) whose sender or
// subject matches, up to the end of the folder; -1 when none does.
std::int32_t find_in_headers(const FolderState& f, std::int32_t position,
                             std::string_view folded_pattern, const HeaderReader& read = {});

// How a whole-folder search ended.
struct TextSearch {
  enum Outcome { FOUND, NOT_FOUND, READ_FAILED } outcome = NOT_FOUND;
  std::int32_t position = -1;  // the message found (0-based)
  std::int64_t failed_at = 0;  // where a read failed (the store's number for the message)
  int error = 0;               // its errno
};

// Searches the text of the messages from `position` (0-based, itself
// included) to the end of the folder, under a limit only shown ones, each
// line piece of the reader's count on its own.
TextSearch search_text(const FolderState& f, std::int32_t position,
                       std::string_view lowered_pattern);

}  // namespace vek
