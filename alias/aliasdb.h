// The alias database: its three files, the in-memory copy of the user's
// hash table, the lookup of one name and the full expansion of a name into a
// list of addresses.
//
// Files, all in one directory (the user's home, or the package directory for
// the 7-slot system database):
//
//   aliastxt  the source text, one alias a line: "name = full name = address"
//             (see aliastext.h); every other line is the user's own.
//   aliashsh  the table: an array of 52-byte slots, no header, no trailer.
//             Bytes 0..47 the name, NUL-terminated, case as written (first
//             byte 0: empty slot); bytes 48..51 the record's offset in
//             aliasdat, 32-bit signed little-endian.  63 slots for a user,
//             7 for the system.
//   aliasdat  one record a line (LF; a CR also ends it), the alias's value:
//             "!" and comma-separated members for a group, else the address
//             text that stands in a header.
//
// Placement: a name's home slot is the sum of its bytes (signed 8-bit, ASCII
// capitals taken as small letters, summed in 16 bits) modulo the slot count;
// a taken slot sends it to the next, wrapping to slot 0.  Lookups ignore the
// case of ASCII letters.
//
// A record that begins with the alias's own name and then a blank or its end
// ("joe (Joe Average)" for joe) is final: it is used as it is.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs.h"

namespace vek {

inline constexpr int ALIAS_SLOT_BYTES = 52;
inline constexpr int ALIAS_NAME_BYTES = 48;  // name field, NUL included
inline constexpr int USER_ALIAS_SLOTS = 63;
inline constexpr int SYSTEM_ALIAS_SLOTS = 7;
inline constexpr int MAX_ALIAS_NAME = 20;            // longer names are never aliases
inline constexpr int ALIAS_RECORD_BUFFER = 512;      // what every reader must hold
inline constexpr int ALIAS_EXPANSION_BUFFER = 2560;  // a full expansion, NUL included
inline constexpr int MAX_ALIAS_DEPTH = 12;           // nesting of aliases and groups
// A record longer than this is refused by the reader (never cut short).
inline constexpr int MAX_ALIAS_RECORD = 65536;

inline constexpr std::string_view ALIAS_TEXT_FILE = "aliastxt";
inline constexpr std::string_view ALIAS_HASH_FILE = "aliashsh";
inline constexpr std::string_view ALIAS_DATA_FILE = "aliasdat";

// Texts of the rebuild, shown by the alias menu around the run of mkaddrdb.
inline constexpr std::string_view UPDATING_ALIASES = "Updating aliases...";
inline constexpr std::string_view MKADDRDB_FAILED = "'Mkaddrdb' failed.  Please check alias_text.";
inline constexpr std::string_view REREADING_ALIASES = "Re-reading the database in...";
inline constexpr std::string_view ALIASES_UPDATED = "Aliases updated successfully.";

struct AliasSlot {
  std::string name;         // empty for an empty slot
  std::int32_t offset = 0;  // record position in the data file
};

// Letters, digits, '-', '_' and '.' only (the length is not checked).
bool alias_name_chars_ok(std::string_view name);
// Home slot of a name in a table of `slots`; -1 for a name with a byte above
// 127 (never a valid alias name, so never found).
int alias_hash(std::string_view name, int slots);

// The table as stored: every full 52-byte slot of `bytes`.
std::vector<AliasSlot> decode_alias_table(std::string_view bytes);
std::string encode_alias_table(const std::vector<AliasSlot>& table);
// Slot index of `name` (ASCII case ignored), or -1.  Names longer than 20
// characters are never found.
int find_alias_slot(const std::vector<AliasSlot>& table, std::string_view name);
// Puts `name` in its slot by the hash and probe rule; returns the slot, or
// -1 when the table is full or the name cannot be hashed.
int place_alias(std::vector<AliasSlot>& table, std::string_view name, std::int32_t offset);

// Reads the record at `offset` of an open data file: up to a line feed, a
// carriage return or the end of the file, the line end not stored.  Returns
// 0, or -1 when it cannot be read (bad offset, read error, or a record
// longer than MAX_ALIAS_RECORD).  *line_end (optional) tells whether a line
// end followed the record.
[[nodiscard]] int read_alias_record(std::FILE* data, std::int64_t offset, std::string* record,
                                    bool* line_end = nullptr);

// What an alias operation wants shown; the caller decides where.
struct AliasNotes {
  std::vector<std::string> messages;  // for the message line, in order; the last one stays
  std::string error_stream;           // for the standard error stream, line ends included
};

// The user's database as the mail client holds it: one per run, built on
// the first expansion and refreshed when aliashsh changes.
struct AliasDb {
  std::string dir;                       // directory of the three files
  int slots = USER_ALIAS_SLOTS;          // table size read from aliashsh
  std::vector<AliasSlot> table;          // the slots as last read
  std::FILE* data = nullptr;             // open aliasdat; none: no name is an alias
  platform::FileStamp saved;             // aliashsh when the table was read
  std::int64_t last_record_offset = -1;  // record read by the last lookup

  AliasDb() = default;
  explicit AliasDb(std::string directory) : dir(std::move(directory)) {}
  AliasDb(const AliasDb&) = delete;
  AliasDb& operator=(const AliasDb&) = delete;
  ~AliasDb();
};

// Makes the table current: reread when aliashsh changed since it was read
// (or nothing is loaded).  A short hash file leaves no aliases and puts
// "Failed to read hash table, wanted %d, got %d\n" in notes->error_stream.
void refresh_user_aliases(AliasDb& db, AliasNotes* notes);
void close_user_aliases(AliasDb& db);

// The expansion of `name`, or false when it is no alias or the expansion
// failed (loop, too long: the message is in notes->messages).  With `fully`
// clear the record as stored (a group keeps its "!"); with it set nested
// aliases and groups are expanded into addresses separated by ", ".
[[nodiscard]] bool get_alias_address(AliasDb& db, std::string_view name, bool fully,
                                     std::string* out, AliasNotes* notes);

}  // namespace vek
