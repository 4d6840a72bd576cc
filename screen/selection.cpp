/*
 * Carries out the selection commands on the index screen. Each command prompts on the bottom
 * lines, passes the typed text to the folder-level routines and then redraws only the index lines
 * whose status changed. Index positions are 0-based, while FolderState::current is 1-based, so the
 * code converts between them at every boundary. limit_messages and drop_limit share the VISIBLE
 * bits and FolderState::selected, which counts the messages under a limit and is 0 when there is
 * no limit. The single-line rewrites save the cursor and put it back, so they can run in the
 * middle of a prompt.
 */
#include "screen/selection.h"

#include <cctype>
#include <string>
#include <vector>

#include "env/errno.h"
#include "env/strings.h"
#include "folder/positions.h"
#include "folder/selection.h"
#include "folder/store.h"
#include "platform/fdfile.h"
#include "screen/command_loop.h"
#include "screen/header_text.h"
#include "screen/index_screen.h"
#include "term/prompts.h"

namespace vek {
namespace {

constexpr std::string_view ADD_MORE = "Already have selection criteria - add more? (y/n) n";
constexpr std::string_view ADDING = "Adding criteria...";
constexpr std::string_view CHANGING = "Change criteria...";
constexpr std::string_view CRITERIA = "Enter criteria or '?' for help: ";
constexpr std::string_view CRITERIA_HELP_LIMITED =
    "Enter: {\"subject\",\"to\",\"from\"} [pattern] OR \"all\"";
constexpr std::string_view CRITERIA_HELP = "Enter: {\"subject\",\"to\",\"from\"} [pattern]";
constexpr const char* NOT_A_CRITERION = "\"%s\" not a valid criterion.";
constexpr std::string_view UNLIMITED = "Returned to unlimited display.";
constexpr const char* SELECTED = "%d message%s selected.";
constexpr std::string_view NONE_SELECTED = "No messages selected.";
constexpr const char* MATCH_TITLE = "%s messages that match pattern...";
constexpr std::string_view SOME_TAGGED = "Some messages are already tagged.";
constexpr std::string_view ONE_TAGGED = "A message is already tagged.";
constexpr const char* REMOVE_TAGS = "Remove tag%s? y";
constexpr std::string_view ENTER_PATTERN = "Enter pattern: ";
constexpr const char* MARKED = "%s %d messsage%s.";
constexpr const char* NO_MATCHES = "No matches. No messages %s.";
constexpr std::string_view MATCH_ANYWHERE = "/ = Match anywhere in messages.";
constexpr std::string_view MATCH_PATTERN = "Match pattern:";
constexpr std::string_view MATCH_FOLDER = "Match pattern (in entire folder):";
constexpr std::string_view SEARCHING = "Searching folder for pattern...";
constexpr const char* MATCH_FAILED = "VEK [match] failed looking %lld bytes into file (%s).";
constexpr std::string_view YES_TEXT = "Yes.";
constexpr std::string_view NO_TEXT = "No.";
constexpr int CRITERIA_NOTE_FROM_RIGHT = 30;
constexpr int MATCH_NOTE_COLUMN = 40;
constexpr int MATCH_FIELD_COLUMN = 16;

// Gives the plural suffix for counts: "" only for exactly 1 and "s" otherwise, so 0 and 2 both
// read "messages".
const char* plural(std::int32_t n) {
  return n == 1 ? "" : "s";
}

// current is 1-based, so current 1 is headers[0]; every caller checks has_current first, because
// current 0 would index before the array.
MessageHeader& current_header(Session& s) {
  return *s.folder.headers[s.folder.current - 1];
}

bool has_current(const Session& s) {
  return s.folder.current >= 1 && s.folder.current <= s.folder.message_count;
}

// Converts a 0-based position to its 1-based number among visible messages, then to a row on the
// page, e.g. visible number 23 with 20 headers a page gives (22 % 20) + FIRST_INDEX_ROW, the third
// index row.
int index_row(const Session& s, std::int32_t position) {
  const FolderState& f = s.folder;
  return (positions::visible_number(f, position + 1) - 1) % f.headers_per_page + FIRST_INDEX_ROW;
}

// Rewrites `text` at `column` of a message's index row, as the bar when the
// message is current and drawn as one.
void rewrite_on_row(Session& s, std::int32_t position, int column, std::string_view text) {
  // A message off the current page is not drawn; only its header keeps the change.
  if (!on_page(s, position)) return;
  Terminal& t = s.term;
  int row, col;
  // The cursor is saved and restored so a rewrite made while a prompt is being answered leaves the
  // cursor where the prompt had it.
  get_position(t, &row, &col);
  move_cursor(t, index_row(s, position), column);
  // Only the current line sits in the bar; without re-highlighting, the rewritten letters would
  // show as a plain gap inside it.
  bool bar = s.highlight_bar && position + 1 == s.folder.current;
  if (bar) start_highlight(t);
  write_text(t, text);
  if (bar) end_highlight(t);
  move_cursor(t, row, col);
}

// The letters start at column 3 and the tag mark follows two letters later at column 5, so
// show_status_letters writes both in one string from LETTER_COLUMN.
constexpr int LETTER_COLUMN = 3;
constexpr int TAG_COLUMN = 5;

// Every message visible again, as the reader left them: no limit.
void drop_limit(FolderState& f) {
  // Only VISIBLE is set; TAGGED, DELETED and the other bits stay as they were.
  for (std::int32_t i = 0; i < f.message_count; ++i) f.headers[i]->status |= VISIBLE;
  f.selected = 0;
}

}  // namespace

void show_status_letters(Session& s, std::int32_t position) {
  const MessageHeader& h = *s.folder.headers[position];
  // The mark is written as '+' or ' ', so a removed tag is also erased from the line.
  rewrite_on_row(s, position, LETTER_COLUMN,
                 format_text("%s%c", status_letters(h).c_str(), (h.status & TAGGED) ? '+' : ' '));
}

void delete_current(Session& s, bool always, bool show) {
  if (!has_current(s)) return;
  MessageHeader& h = current_header(s);
  // With `always` false a deleted message is undeleted; with `always` true it is marked DELETED
  // whatever its state.
  if (!always && (h.status & DELETED))
    h.status &= static_cast<std::uint16_t>(~DELETED);
  else
    h.status |= DELETED;
  // Only the first status letter is redrawn; the second letter and the tag mark are left on screen
  // as they were.
  if (show) rewrite_on_row(s, s.folder.current - 1, LETTER_COLUMN, status_letters(h).substr(0, 1));
}

void undelete_current(Session& s, bool show) {
  if (!has_current(s)) return;
  MessageHeader& h = current_header(s);
  h.status &= static_cast<std::uint16_t>(~DELETED);
  if (show) rewrite_on_row(s, s.folder.current - 1, LETTER_COLUMN, status_letters(h).substr(0, 1));
}

int tag_current(Session& s, bool show) {
  if (!has_current(s)) return 0;
  MessageHeader& h = current_header(s);
  // XOR flips the tag, so two calls leave the message as it was.
  h.status ^= TAGGED;
  bool tagged = (h.status & TAGGED) != 0;
  if (show) rewrite_on_row(s, s.folder.current - 1, TAG_COLUMN, tagged ? "+" : " ");
  return tagged ? 1 : 0;
}

int limit_messages(Session& s) {
  Terminal& t = s.term;
  FolderState& f = s.folder;
  // The count before the command is kept so a cancelled prompt can restore the old limit, even
  // after the y/n question has zeroed it.
  const std::int32_t before = f.selected;
  const bool was_limited = before != 0;
  bool narrowing = false;
  if (was_limited) {
    // The default n is shown after the question, and the backspace puts the cursor on it; any key
    // but y or Y means the criteria are changed.
    put_line(t, t.lines - 2, 0, ADD_MORE);
    write_char(t, '\b');
    flush(t);
    int key = read_char(t);
    narrowing = key == 'y' || key == 'Y';
    write_text(t, narrowing ? YES_TEXT : NO_TEXT);
    put_line(t, t.lines - 3, t.columns - CRITERIA_NOTE_FROM_RIGHT, narrowing ? ADDING : CHANGING);
    // Changing rather than adding drops the old count, and apply_limit is later called with
    // narrowing false.
    if (!narrowing) f.selected = 0;
  }
  std::string word, rest;
  for (;;) {
    put_line(t, t.lines - 2, 0, CRITERIA);
    clear_to_eol(t);
    std::string answer;
    int r = edit_line(t, answer, t.lines - 2, static_cast<int>(CRITERIA.size()), true, false);
    clear_message_line(t);
    // An aborted field or an all-blank answer cancels the command and returns 0 with the old count
    // back in place.
    if (r != FIELD_DONE || trim_blanks(answer).empty()) {
      f.selected = before;
      return 0;
    }
    split_first_word(answer, &word, &rest);
    // '?' shows the help and asks again; the help offers "all" only while a limit is active.
    if (word == "?") {
      put_message(t, was_limited ? CRITERIA_HELP_LIMITED : CRITERIA_HELP);
      continue;
    }
    if (word == "all") {
      drop_limit(f);
      break;
    }
    LimitField field;
    // "subj" is accepted as a short form; any other unknown word shows an error and asks again.
    if (word == "subj" || word == "subject") {
      field = LimitField::SUBJECT;
    } else if (word == "to") {
      field = LimitField::TO;
    } else if (word == "from") {
      field = LimitField::FROM;
    } else {
      put_message(t, format_text(NOT_A_CRITERION, word.c_str()));
      continue;
    }
    // The rest of the line after the criterion word is the pattern, and the count that apply_limit
    // returns becomes the new limit.
    f.selected = apply_limit(f, field, typed_pattern(t, rest), narrowing, header_reader(t));
    // Nothing matched: no limit, every message shown again, so the cursor
    // stays on a real message.
    if (f.selected == 0) drop_limit(f);
    break;
  }
  // "all" after a limit reports the return to unlimited display; otherwise a count gives, e.g., "1
  // message selected." or "3 messages selected.".
  if (word == "all" && was_limited)
    set_last_message(t, UNLIMITED);
  else if (f.selected != 0)
    set_last_message(t, format_text(SELECTED, f.selected, plural(f.selected)));
  else
    set_last_message(t, NONE_SELECTED);
  // There was no limit before and there is none now, so the display is unchanged and no redraw is
  // needed.
  if (!was_limited && f.selected == 0) return 0;
  // Under a limit the cursor must rest on a shown message; if it does not, it moves to the first
  // visible one, e.g. visible_position 4 makes current 5.
  if (f.selected != 0 && (!has_current(s) || !positions::shown(f, f.current - 1)))
    f.current = positions::visible_position(f, 1) + 1;
  // Paging restarts at zero before compute_page finds the page that holds current.
  f.header_page = 0;
  compute_page(s, f.current);
  return 1;
}

int mark_by_pattern(Session& s, std::uint16_t action) {
  Terminal& t = s.term;
  FolderState& f = s.folder;
  // Any action other than TAGGED or DELETED is handled as undelete.
  const char* verb = action == TAGGED ? "Tag" : action == DELETED ? "Delete" : "Undelete";
  show_command_name(s, format_text(MATCH_TITLE, verb));
  std::vector<std::int32_t> changed;
  // Before tagging, the user is offered to clear the existing tags (default yes; only n or N keeps
  // them); changed is emptied afterwards so the later count covers only the matches.
  if (action == TAGGED) {
    std::int32_t tagged = count_tagged(f);
    if (tagged > 0) {
      put_line(t, t.lines - 2, 0, tagged > 1 ? SOME_TAGGED : ONE_TAGGED);
      clear_to_eol(t);
      write_text(t, " ");
      write_text(t, format_text(REMOVE_TAGS, plural(tagged)));
      write_char(t, '\b');
      flush(t);
      int key = read_char(t);
      if (key == 'n' || key == 'N') {
        write_text(t, NO_TEXT);
      } else {
        write_text(t, YES_TEXT);
        clear_tags(f, &changed);
        for (std::int32_t i : changed) show_status_letters(s, i);
        changed.clear();
      }
    }
  }
  put_line(t, t.lines - 2, 0, ENTER_PATTERN);
  clear_to_eol(t);
  // The pattern is stored in the session's mark slot, so it outlives the command; it is cleared
  // first so the field starts empty.
  std::string& pattern = s.patterns.mark;
  pattern.clear();
  int r = edit_line(t, pattern, t.lines - 2, static_cast<int>(ENTER_PATTERN.size()), true, false);
  // A cancelled or empty pattern clears the prompt line and returns 0, with nothing marked.
  if (r != FIELD_DONE || pattern.empty()) {
    move_cursor(t, t.lines - 2, 0);
    clear_to_eol(t);
    return 0;
  }
  // mark_matching lists the positions whose status it changed; each of these lines is redrawn, and
  // the return value is 1 only if the current message is among them.
  mark_matching(f, action, typed_pattern(t, pattern), &changed, header_reader(t));
  bool current_changed = false;
  for (std::int32_t i : changed) {
    show_status_letters(s, i);
    if (i + 1 == f.current) current_changed = true;
  }
  move_cursor(t, t.lines - 2, 0);
  clear_to_eol(t);
  std::int32_t n = static_cast<std::int32_t>(changed.size());
  if (n > 0) {
    const char* done = action == TAGGED    ? "Tagged"
                       : action == DELETED ? "Marked for deletion"
                                           : "Undeleted";
    set_last_message(t, format_text(MARKED, done, n, plural(n)));
  } else {
    const char* done = action == TAGGED    ? "tagged"
                       : action == DELETED ? "marked for deletion"
                                           : "undeleted";
    set_last_message(t, format_text(NO_MATCHES, done));
  }
  return current_changed ? 1 : 0;
}

int search_pattern(Session& s) {
  Terminal& t = s.term;
  FolderState& f = s.folder;
  put_line(t, t.lines - 3, MATCH_NOTE_COLUMN, MATCH_ANYWHERE);
  put_line(t, t.lines - 1, 0, MATCH_PATTERN);
  clear_to_eol(t);
  // A negative result means cancelled, and 1 means the whole-folder field was used; any other
  // value searches the headers.
  int which = enter_pattern_field(t, s.patterns.search, s.patterns.folder_search, t.lines - 1,
                                  MATCH_FIELD_COLUMN, MATCH_FOLDER);
  if (which < 0) return 1;  // cancelled: nothing to report
  if (which == 1) {
    if (s.patterns.folder_search.empty()) return 1;
    // The folder-wide search is given a lowercased copy of the pattern, and the stored pattern is
    // not changed.
    std::string pattern = lower_copy(s.patterns.folder_search);
    put_message(t, SEARCHING);
    // The search starts at current's 0-based position; the max keeps it at 0 when current is 0.
    TextSearch found = search_text(f, std::max(f.current - 1, 0), pattern);
    // A read failure reports the byte offset and the error name, and returns 1 like a success
    // rather than the 0 of no match.
    if (found.outcome == TextSearch::READ_FAILED) {
      put_message(t, format_text(MATCH_FAILED, static_cast<long long>(found.failed_at),
                                 error_name(found.error).c_str()));
      return 1;
    }
    if (found.outcome == TextSearch::NOT_FOUND) return 0;
    f.current = found.position + 1;
    clear_message_line(t);
    return 1;
  }
  if (s.patterns.search.empty()) return 0;
  // The header search starts at the current message and uses the same typed-pattern form as limit
  // and mark.
  std::int32_t at =
      find_in_headers(f, f.current - 1, typed_pattern(t, s.patterns.search), header_reader(t));
  if (at < 0) return 0;
  f.current = at + 1;
  return 1;
}

}  // namespace vek
