// The message index and the open folder.  The folder reader scans a folder
// once and leaves one MessageHeader per message; every later operation works
// on the index and asks the folder's store (`store.h`) for message text,
// which is never held in memory.  Counts, positions and line counts are
// 32-bit and file offsets 64-bit, so folders of any realistic size (more
// than 32767 messages, more than 2 GiB, attachments of many thousand lines)
// open whole.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/fdfile.h"
#include "platform/mailbox_lock.h"

namespace vek {

// Status bits of MessageHeader::status.
constexpr std::uint16_t ACTION = 0x0001;        // A: an "Action:" header
constexpr std::uint16_t CONFIDENTIAL = 0x0002;  // C: "Sensitivity: 3"
constexpr std::uint16_t DELETED = 0x0004;       // D: the delete commands
constexpr std::uint16_t EXPIRED = 0x0008;       // E: "Expires:" date has passed
constexpr std::uint16_t FORM_MSG = 0x0010;      // F: "Content-Type: mailform"
constexpr std::uint16_t NEW = 0x0020;           // N: arrived in the incoming mailbox
constexpr std::uint16_t PRIVATE = 0x0040;       // P: "Sensitivity: 2"
constexpr std::uint16_t TAGGED = 0x0080;        // T: the tag commands
constexpr std::uint16_t URGENT = 0x0100;        // U: "Priority: urgent", "Importance: 2"
constexpr std::uint16_t VISIBLE = 0x0200;       // V: shown under the limit
constexpr std::uint16_t NOT_READ = 0x0400;      // O: not read yet

// Letters of the status bits, bit 0 first (the debug screen prints them).
constexpr const char STATUS_LETTERS[] = "ACDEFNPTUVO";

// Starting status of a message from the incoming mailbox and from others.
constexpr std::uint16_t INCOMING_STATUS = NEW | NOT_READ | VISIBLE;  // 0x0620
constexpr std::uint16_t FOLDER_STATUS = VISIBLE;                     // 0x0200

// Limits of the text fields (characters kept).
constexpr std::size_t NAME_MAX_CHARS = 127;  // from, to, messageid, subject
// A subject or name holding RFC 2047 words ("=?") keeps up to this many,
// cut only between words: cut inside one, the last word would read raw.
constexpr std::size_t ENCODED_NAME_MAX_CHARS = 2048;
constexpr std::size_t DAYNAME_MAX_CHARS = 7;
constexpr std::size_t MONTH_MAX_CHARS = 9;
constexpr std::size_t DAY_MAX_CHARS = 2;
constexpr std::size_t YEAR_MAX_CHARS = 4;
constexpr std::size_t TIME_MAX_CHARS = 47;
constexpr std::size_t ZONE_MAX_CHARS = 11;
constexpr std::size_t STATUS_TEXT_MAX_CHARS = 19;

// `content` values.
constexpr int CONTENT_PLAIN = 0;    // plain text
constexpr int CONTENT_MIME = 1;     // a Content-Type other than plain text
constexpr int CONTENT_PGP = 2;      // a body line "-----BEGIN PGP"
constexpr int CONTENT_PRIVACY = 3;  // a body line "-----BEGIN PRIVACY"

// `folder_type` values.
constexpr int NO_FOLDER = 0;
constexpr int ORDINARY_FOLDER = 1;
constexpr int SPOOL_FOLDER = 2;  // the incoming mailbox, read through a copy

class FolderStore;

// Where a message is in its folder's store.  Only the store reads or sets
// it (through folder/'s own LocatorAccess); to everyone else it is opaque.
class MessageLocator {
 public:
  MessageLocator() = default;
  bool operator==(const MessageLocator&) const = default;

 private:
  friend struct LocatorAccess;
  std::int64_t value_ = 0;
};

// Arrival time from the From_ line.
struct Received {
  int month = 0;   // 0 = January
  int day = 0;     // 1..31
  int year = 0;    // years since 1900 (a year of 2026 is 126)
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
};

// One entry of the folder index.
struct MessageHeader {
  std::int32_t lines = 0;       // lines of the message, From_ line and trailing blank included
  std::uint16_t status = 0;     // status bits above
  std::int32_t file_order = 0;  // position in the file, from 1; sorting never changes it
  int encrypted = 0;            // 1 when a body line begins "[encode]"
  int leave_action = 0;         // disposition when the folder is left; 0 undecided
  int status_changed = 0;       // 1 once the read state changed while open
  MessageLocator where;         // the message in the folder's store
  Received received;            // arrival, from the From_ line
  std::string from;             // sender shown in the index, <= 127 chars
  std::string to;               // first recipient or the user's login name, <= 127
  std::string messageid;        // Message-Id value, "<no.id>" when absent
  std::string dayname;          // weekday as written, <= 7
  std::string month;            // month name, <= 9
  std::string day;              // day of the month, <= 2
  std::string year;             // two digits after normalisation, <= 4
  std::string time;             // "1:05 pm" after normalisation, <= 47
  std::string time_zone;        // zone name or offset in minutes, <= 11
  std::int64_t time_sent = 0;   // seconds since 1970 GMT (64-bit: dates past 2038)
  std::string subject;          // first Subject/Subj/Re, control chars made visible
  std::string status_text;      // value of the Status header, <= 19
  int content = CONTENT_PLAIN;  // CONTENT_* value
};

// The single open folder.
struct FolderState {
  std::string folder_path;             // as handed to newmbox; "Notarealfolder" during a fallback
  std::string temp_copy_path;          // the incoming mailbox's copy; empty for other folders
  int folder_type = NO_FOLDER;         // NO_FOLDER, ORDINARY_FOLDER or SPOOL_FOLDER
  std::shared_ptr<FolderStore> store;  // the folder's store (store.h); null with no folder
  std::int64_t mailbox_size = 0;       // the store's change stamp when last read (a file's size)
  std::int64_t text_end = 0;           // end of the message text the store reads (the copy's size)
  // The incoming mailbox's copy holds the mailbox's bytes at the same
  // offsets (false after a control-Z cut a read short): a rewrite may then
  // leave the mailbox's unchanged head where it is.
  bool copy_exact = false;
  platform::FileId copy_id;        // the temporary copy as created: reopened only if still it
  bool control_a_folder = false;   // its first separator is a control-A line ("From " is text)
  int copy_owner_fd = -1;          // holds the copy's owner mark (platform/owner_lock.h); -1: none
  std::int32_t message_count = 0;  // entries of the index in use
  // The index in display order; slots past message_count keep records for reuse.
  std::vector<std::unique_ptr<MessageHeader>> headers;
  std::int32_t current = 0;            // current message, from 1; 0 when empty
  std::int32_t header_page = 0;        // index page on screen, from 0
  std::int32_t last_header_page = -1;  // page drawn last; -1 forces a redraw
  std::int32_t last_current = 0;       // message that had the cursor mark when last drawn
  std::int32_t headers_per_page = 0;   // index lines per page
  std::int32_t selected = 0;           // messages shown under a limit; 0 without one
  int reads_done = 0;                  // folder reads in this run (progress form)
  platform::MailboxLock mailbox_lock;  // held only while the incoming mailbox is read
  int lock_wait_ms = platform::MAILBOX_LOCK_WAIT_MS;  // bound on waiting for that lock
};

// Number of slots of the index (allocated records and empty ones).
inline std::int32_t max_headers(const FolderState& f) {
  return static_cast<std::int32_t>(f.headers.size());
}

}  // namespace vek
