// The messages pop3 has already fetched from a server whose mail stays
// there (-k): their unique ids (UIDL), one private file per server and user
// in the user's directory, always replaced whole (written beside, synced,
// renamed), so a run that dies leaves the old list or the new one.
//
// The file's lines: "+ ID" for a message safely in the mailbox, and at
// most one "? ID SIZE" for the message being appended when the list was
// written, with the mailbox size before it.  Reading the list again
// settles that entry: the append took place when the mailbox is now larger
// than SIZE.  For a Maildir mailbox the entry is "? ID -1 NAME", NAME the
// unique name of the message's file, and the append took place when new/
// or cur/ holds it.  So a run killed at any moment neither loses a message nor
// fetches one twice.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace vek {

struct UidlList {
  std::set<std::string, std::less<>> seen;
  std::string pending;             // empty: none
  std::int64_t pending_size = -1;  // the mailbox size before the pending append
  std::string pending_name;        // a Maildir's: the unique name of its file
};

// The file's name for `user` at `server` (host and port) inside `dir`:
// every byte outside A-Z a-z 0-9 . - _ @ becomes '_', and a hash of the
// exact words keeps two servers apart whose names differ only there.
std::string uidl_file_name(std::string_view dir, std::string_view user, std::string_view server);

// Reads the list; a missing file is an empty list.  A pending entry is
// settled against the size of `mailbox` now.  Returns 0, or -1 with *err.
[[nodiscard]] int load_uidls(std::string_view path, std::string_view mailbox, UidlList* list,
                             std::string* err);

// Replaces the file with `list` (mode 0600).  Returns 0, or -1 with *err.
[[nodiscard]] int save_uidls(std::string_view path, const UidlList& list, std::string* err);

// Whether a text is a UIDL as RFC 1939 allows: 1 to 70 bytes 0x21-0x7E.
bool valid_uidl(std::string_view id);

}  // namespace vek
