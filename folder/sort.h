// Sorting the index by the `sortby` setting: its magnitude picks the key, a
// negative value reverses.  Only the array of references is reordered; the
// folder file and every `file_order` stay as they are, and the current
// message stays current.
#pragma once
#include <string>
#include <string_view>

#include "config/rc_options.h"
#include "folder/folder_state.h"
#include "folder/header_text.h"

namespace vek {

// The keys are the SortOrder values of config/rc_options.h.

// `sort_name` forms.
constexpr int SORT_NAME_PADDED = 0;  // 24 characters, for the options editor
constexpr int SORT_NAME_SHORT = 10;  // the settings-file word
constexpr int SORT_NAME_LONG = 1;    // any other value

// Who the user is, for the sender key (whose own messages sort by recipient).
// Texts compare as they read (encoded words decoded by `read`), case-folded.
struct SortNames {
  std::string_view login;      // login name
  std::string_view full_name;  // the `fullname` setting
  HeaderReader read;           // how a header value reads; empty: as written
};

// Name of a `sortby` value in one of the forms above.
std::string_view sort_name(int sortby, int form);

// A subject (as it reads) case-folded, without leading reply prefixes.
std::string subject_key(std::string_view subject);

// Negative, zero or positive by `sortby`.
int compare_entries(const MessageHeader& a, const MessageHeader& b, int sortby,
                    const SortNames& who);

// Sorts the first `count` entries by `sortby` and keeps the current message
// current (by its file order).  Pure: no screen.
void sort_headers(FolderState& f, int count, int sortby, const SortNames& who);

}  // namespace vek
