// The whole-folder search lowers each run of lines that the read buffer
// holds in one pass and looks for the pattern there, instead of line by
// line: a hit is then checked against the line pieces, because the pieces
// of a line longer than 511 characters are matched one at a time.
#include "folder/selection.h"

#include <algorithm>
#include <cstring>

#include "env/casefold.h"
#include "folder/message_text.h"
#include "folder/positions.h"
#include "folder/store.h"

namespace vek {
namespace {

constexpr std::size_t PIECE = 511;

inline char lower(char c) {
  return static_cast<unsigned char>(c - 'A') < 26u ? static_cast<char>(c + ('a' - 'A')) : c;
}

const std::string& field_of(const MessageHeader& h, LimitField field) {
  switch (field) {
    case LimitField::SUBJECT: return h.subject;
    case LimitField::TO: return h.to;
    case LimitField::FROM: break;
  }
  return h.from;
}

// A header value as it reads against a folded pattern.
bool value_matches(std::string_view raw, std::string_view pattern, const HeaderReader& read) {
  std::string text;
  if (read && read(raw, &text)) return folded_contains(text, pattern);
  return folded_contains(raw, pattern);
}

bool header_matches(const MessageHeader& h, std::string_view pattern, const HeaderReader& read) {
  return value_matches(h.from, pattern, read) || value_matches(h.subject, pattern, read);
}

// Whether [start, end) of a line of `length` characters lies within one of
// its pieces: the cuts are at 511, 1022, ... while more than 511 remain.
bool inside_one_piece(std::size_t length, std::size_t start, std::size_t end) {
  if (length <= PIECE) return true;
  std::size_t cut = (start / PIECE + 1) * PIECE;
  return cut >= length || end <= cut;
}

// Whether the lowered block holds the pattern within one line piece.
bool block_matches(std::string_view block, std::string_view pattern) {
  const char* base = block.data();
  std::size_t from = 0;
  while (from + pattern.size() <= block.size()) {
    const void* hit = ::memmem(base + from, block.size() - from, pattern.data(), pattern.size());
    if (!hit) return false;
    std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
    std::size_t end = at + pattern.size();
    // The line around the hit; a hit across a line end is no hit.
    std::size_t line_start = at;
    while (line_start > 0 && base[line_start - 1] != '\n') --line_start;
    const void* nl = std::memchr(base + at, '\n', block.size() - at);
    std::size_t line_end =
        nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - base) : block.size();
    std::size_t length = line_end - line_start;
    while (length > 0 && base[line_start + length - 1] == '\r') --length;
    if (end <= line_start + length && inside_one_piece(length, at - line_start, end - line_start))
      return true;
    from = at + 1;
  }
  return false;
}

}  // namespace

bool pattern_matches(std::string_view text, std::string_view folded_pattern) {
  return folded_contains(text, folded_pattern);
}

std::int32_t apply_limit(FolderState& f, LimitField field, std::string_view folded_pattern,
                         bool narrowing, const HeaderReader& read) {
  std::int32_t count = 0;
  for (std::int32_t i = 0; i < f.message_count; ++i) {
    MessageHeader& h = *f.headers[i];
    bool keep = value_matches(field_of(h, field), folded_pattern, read) &&
                (!narrowing || (h.status & VISIBLE));
    if (keep) {
      h.status |= VISIBLE;
      ++count;
    } else {
      h.status &= static_cast<std::uint16_t>(~VISIBLE);
    }
  }
  return count;
}

void mark_matching(FolderState& f, std::uint16_t action, std::string_view folded_pattern,
                   std::vector<std::int32_t>* changed, const HeaderReader& read) {
  for (std::int32_t i = 0; i < f.message_count; ++i) {
    MessageHeader& h = *f.headers[i];
    if (!positions::shown(f, i) || !header_matches(h, folded_pattern, read)) continue;
    if (action == TAGGED)
      h.status |= TAGGED;
    else if (action == DELETED)
      h.status |= DELETED;
    else
      h.status &= static_cast<std::uint16_t>(~DELETED);
    changed->push_back(i);
  }
}

void clear_tags(FolderState& f, std::vector<std::int32_t>* changed) {
  for (std::int32_t i = 0; i < f.message_count; ++i) {
    MessageHeader& h = *f.headers[i];
    if (!(h.status & TAGGED)) continue;
    h.status &= static_cast<std::uint16_t>(~TAGGED);
    changed->push_back(i);
  }
}

std::int32_t count_tagged(const FolderState& f) {
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < f.message_count; ++i)
    if (f.headers[i]->status & TAGGED) ++n;
  return n;
}

std::int32_t find_in_headers(const FolderState& f, std::int32_t position,
                             std::string_view folded_pattern, const HeaderReader& read) {
  for (std::int32_t i = position + 1; i < f.message_count; ++i)
    if (positions::shown(f, i) && header_matches(*f.headers[i], folded_pattern, read)) return i;
  return -1;
}

TextSearch search_text(const FolderState& f, std::int32_t position,
                       std::string_view lowered_pattern) {
  TextSearch r;
  if (lowered_pattern.empty()) return r;
  std::unique_ptr<MessageReader> reader = message_reader(f, TEXT_BUFFER);
  MessageReader& text = *reader;
  std::vector<char> low;
  for (std::int32_t i = std::max(position, 0); i < f.message_count; ++i) {
    if (!positions::shown(f, i)) continue;
    const MessageHeader& h = *f.headers[i];
    text.start(h);
    std::string_view block;
    for (;;) {
      MessageReader::Result got = text.next_block(&block);
      if (got == MessageReader::READ_FAILED) {
        r.outcome = TextSearch::READ_FAILED;
        r.failed_at = display_position(f, h);
        r.error = text.error();
        return r;
      }
      if (got != MessageReader::GOT) break;
      if (low.size() < block.size()) low.resize(block.size());
      for (std::size_t k = 0; k < block.size(); ++k) low[k] = lower(block[k]);
      if (block_matches(std::string_view(low.data(), block.size()), lowered_pattern)) {
        r.outcome = TextSearch::FOUND;
        r.position = i;
        return r;
      }
    }
  }
  return r;
}

}  // namespace vek
