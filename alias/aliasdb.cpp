// The alias database reader and the expansion of aliases.  The expansion
// follows the package's rules closely, including the odd ones: a record made
// only of a name is looked up again, and a name nested deeper than 12 levels
// is reported and then treated as no alias.
#include "alias/aliasdb.h"

#include <cstring>
#include <utility>

#include "env/strings.h"

namespace vek {
namespace {

// Reported in notes->error_stream by refresh_user_aliases when aliashsh holds fewer than slots *
// 52 bytes; the text carries its own line end because that stream keeps line ends.
constexpr const char* SHORT_TABLE_TEXT = "Failed to read hash table, wanted %d, got %d\n";
constexpr const char* LOOP_TEXT = "Error expanding \"%s\" - probable alias definition loop.";
constexpr std::string_view TOO_LONG_TEXT = "Alias expansion is too long.";
constexpr std::string_view ITEM_SEPARATOR = ", ";

// Joins with a single '/' and does not look at the end of `dir`, so a directory ending in '/'
// gives a doubled slash.
std::string path_in(std::string_view dir, std::string_view file) {
  std::string p(dir);
  p += '/';
  p += file;
  return p;
}

// Equal lengths first, then ASCII letters compared without case, matching the case-free sum in
// alias_hash so a name and its home slot agree.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// One expansion in progress: the text so far and the room left in the
// 2,560-byte buffer.
struct Expansion {
  AliasDb& db;
  bool fully;
  // Must not be null: show writes to it without a check.
  AliasNotes* notes;
  std::string text;  // ", item, item..."
  // Each add takes the item's length plus 2 for its ", ", so the sum of (length + 2) over all
  // items may reach 2,560 and no more.
  int room = ALIAS_EXPANSION_BUFFER;

  void show(std::string message) { notes->messages.push_back(std::move(message)); }

  // The result is the text after its leading ", ", so it may use the whole
  // buffer: at most 2,558 characters and the terminator.
  bool add(std::string_view item) {
    // A negative room means an earlier add already overflowed and showed the message; later adds
    // fail quietly, so it appears once.
    if (room < 0) return false;
    room -= static_cast<int>(item.size()) + 2;
    if (room < 0) {
      room = -1;
      show(std::string(TOO_LONG_TEXT));
      return false;
    }
    text += ITEM_SEPARATOR;
    text += item;
    return true;
  }

  bool expand_name(std::string_view raw, int depth);
  bool expand_group(std::string_view members, int depth);
};

bool Expansion::expand_name(std::string_view raw, int depth) {
  // Counted before any test, so the top-level call made with 0 works at depth 1.
  ++depth;
  std::string name = strip_comments(raw);
  trim_right(name);
  std::size_t start = name.find_first_not_of(" \t\r\n\f\v");
  if (start == std::string::npos) return false;
  name.erase(0, start);

  // Without an open data file no name is an alias, so a group member is then added as written.
  if (!db.data) return false;
  int slot = find_alias_slot(db.table, name);
  if (slot < 0) return false;
  std::string record;
  // Set before the read, so it changes even when the read then fails.
  db.last_record_offset = db.table[static_cast<std::size_t>(slot)].offset;
  if (read_alias_record(db.data, db.last_record_offset, &record) != 0) return false;

  // Case-sensitive, unlike the lookup: for "joe" the record "joe (Joe Average)" is added as is,
  // but "Joe (Joe Average)" goes on to the tests below.
  if (record.starts_with(name) && (record.size() == name.size() || record[name.size()] == ' '))
    return add(record);
  // Tested after the final-record check, so a final record is still accepted past the limit;
  // beyond 12 levels the message is shown and the false return makes the caller treat the name as
  // no alias.
  if (depth > MAX_ALIAS_DEPTH) {
    show(format_text(LOOP_TEXT, name.c_str()));
    return false;
  }
  // Without `fully` a group record is added as stored, "!" included.
  if (fully && record.starts_with('!'))
    return expand_group(std::string_view(record).substr(1), depth);
  // A record with none of '!', '@', ':' may be another alias name, e.g. "bob" stored for "robert";
  // when it is no alias the record itself is added.
  if (fully && record.find_first_of("!@:") == std::string::npos && expand_name(record, depth))
    return true;
  return add(record);
}

bool Expansion::expand_group(std::string_view members, int depth) {
  std::size_t i = 0;
  // "<=" visits the segment after the last comma, so "a, b" yields both members and "a, b," an
  // empty one, which is skipped.
  while (i <= members.size()) {
    std::size_t comma = members.find(',', i);
    if (comma == std::string_view::npos) comma = members.size();
    std::string member(members.substr(i, comma - i));
    i = comma + 1;
    std::size_t start = member.find_first_not_of(" \t\r\n\f\v");
    if (start == std::string::npos) continue;
    member.erase(0, start);
    trim_right(member);
    // A member that is no alias, or whose expansion failed, is added literally; the group stops
    // only when even that add finds no room.
    if (!expand_name(member, depth) && !add(member)) return false;
  }
  return true;
}

}  // namespace

// An empty name passes; callers test emptiness and length themselves.
bool alias_name_chars_ok(std::string_view name) {
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Example: "Ab" sums 97 + 98 = 195, and in 63 slots 195 % 63 = 6, its home slot.
int alias_hash(std::string_view name, int slots) {
  if (slots <= 0) return -1;
  std::int16_t sum = 0;
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte > 127) return -1;
    // Conversion to int16_t wraps (defined since C++20), as the 16-bit sum did.
    sum = static_cast<std::int16_t>(sum + static_cast<unsigned char>(ascii_lower(c)));
  }
  // Only names longer than 258 characters can wrap negative; none is valid.
  if (sum < 0) return -1;
  return sum % slots;
}

std::vector<AliasSlot> decode_alias_table(std::string_view bytes) {
  // The integer division drops a trailing partial slot.
  std::vector<AliasSlot> table(bytes.size() / ALIAS_SLOT_BYTES);
  for (std::size_t s = 0; s < table.size(); ++s) {
    const char* p = bytes.data() + s * ALIAS_SLOT_BYTES;
    const void* nul = std::memchr(p, '\0', ALIAS_NAME_BYTES);
    std::size_t len = nul ? static_cast<const char*>(nul) - p : ALIAS_NAME_BYTES;
    table[s].name.assign(p, len);
    std::uint32_t v = 0;
    // Bytes 48..51 are read high to low, each shifted in: bytes 34 12 00 00 (hex) give 0x1234,
    // offset 4660.
    for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(p[ALIAS_NAME_BYTES + b]);
    table[s].offset = static_cast<std::int32_t>(v);
  }
  return table;
}

std::string encode_alias_table(const std::vector<AliasSlot>& table) {
  // The zero fill leaves every unused byte 0: names are cut to 47 bytes so a NUL always follows,
  // and an empty slot's first byte is 0.
  std::string out(table.size() * ALIAS_SLOT_BYTES, '\0');
  for (std::size_t s = 0; s < table.size(); ++s) {
    char* p = out.data() + s * ALIAS_SLOT_BYTES;
    std::size_t len = std::min<std::size_t>(table[s].name.size(), ALIAS_NAME_BYTES - 1);
    std::memcpy(p, table[s].name.data(), len);
    auto v = static_cast<std::uint32_t>(table[s].offset);
    for (int b = 0; b < 4; ++b) p[ALIAS_NAME_BYTES + b] = static_cast<char>((v >> (8 * b)) & 0xff);
  }
  return out;
}

int find_alias_slot(const std::vector<AliasSlot>& table, std::string_view name) {
  // Long names are refused before hashing, which also keeps the case-free sum from wrapping.
  if (name.size() > MAX_ALIAS_NAME || table.empty()) return -1;
  int n = static_cast<int>(table.size());
  int slot = alias_hash(name, n);
  if (slot < 0) return -1;
  for (int visited = 0; visited < n; ++visited) {
    const AliasSlot& s = table[static_cast<std::size_t>(slot)];
    // An empty slot ends the search, since place_alias fills the first empty slot on the same
    // probe path; the visited count stops a full table from looping forever.
    if (s.name.empty()) return -1;
    if (same_name(s.name, name)) return slot;
    slot = (slot + 1) % n;
  }
  return -1;
}

// Does not look for an earlier entry of the same name; parse_alias_text drops duplicates before
// build_alias_image places them.
int place_alias(std::vector<AliasSlot>& table, std::string_view name, std::int32_t offset) {
  int n = static_cast<int>(table.size());
  int slot = alias_hash(name, n);
  if (slot < 0 || name.empty()) return -1;
  for (int visited = 0; visited < n; ++visited) {
    AliasSlot& s = table[static_cast<std::size_t>(slot)];
    if (s.name.empty()) {
      s.name.assign(name);
      s.offset = offset;
      return slot;
    }
    slot = (slot + 1) % n;
  }
  return -1;
}

int read_alias_record(std::FILE* data, std::int64_t offset, std::string* record, bool* line_end) {
  record->clear();
  if (line_end) *line_end = false;
  // The offset is cast to long for fseek; a failed seek leaves *record empty.
  if (!data || offset < 0 || std::fseek(data, static_cast<long>(offset), SEEK_SET) != 0) return -1;
  int c;
  while ((c = std::getc(data)) != EOF) {
    if (c == '\n' || c == '\r') {
      if (line_end) *line_end = true;
      return 0;
    }
    // Checked before each append, so a record of exactly 65,536 characters is still read.
    if (record->size() >= MAX_ALIAS_RECORD) {
      record->clear();
      return -1;
    }
    *record += static_cast<char>(c);
  }
  // End of file without a line end is a success with *line_end false.
  return std::ferror(data) ? -1 : 0;
}

// With copying deleted, only this object closes its data file.
AliasDb::~AliasDb() {
  close_user_aliases(*this);
}

void close_user_aliases(AliasDb& db) {
  if (db.data) std::fclose(db.data);
  // Nulling makes a second close, as in the destructor after an explicit close, do nothing.
  db.data = nullptr;
}

void refresh_user_aliases(AliasDb& db, AliasNotes* notes) {
  const std::string hash_path = path_in(db.dir, ALIAS_HASH_FILE);
  platform::FileStamp now;
  bool have_stamp = platform::file_stamp(hash_path, &now);
  // Skipped only when the file is open, the stamp was taken and it is unchanged; without a stamp
  // the table is reread on every call.
  if (db.data && have_stamp && now == db.saved) return;
  // Closing first means any failure below leaves data null, so no name is an alias until a later
  // refresh succeeds.
  close_user_aliases(db);

  std::FILE* f = platform::open_file(hash_path, "rb");
  if (!f) return;
  // Exactly this many bytes are read; a longer aliashsh has the rest ignored.
  const int wanted = db.slots * ALIAS_SLOT_BYTES;
  std::string bytes(static_cast<std::size_t>(wanted), '\0');
  int got = static_cast<int>(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  if (got != wanted) {
    notes->error_stream += format_text(SHORT_TABLE_TEXT, wanted, got);
    return;
  }
  db.table = decode_alias_table(bytes);
  db.data = platform::open_file(path_in(db.dir, ALIAS_DATA_FILE), "rb");
  if (!db.data) return;
  // Stored only once both files are open, so a failed open is retried on the next call.
  db.saved = now;
}

bool get_alias_address(AliasDb& db, std::string_view name, bool fully, std::string* out,
                       AliasNotes* notes) {
  // notes must be non-null here, as the refresh may write to it; *out is left untouched on a false
  // return.
  refresh_user_aliases(db, notes);
  Expansion x{db, fully, notes, {}};
  if (!x.expand_name(name, 0)) return false;
  // A group without members adds nothing.
  *out = x.text.size() > ITEM_SEPARATOR.size() ? x.text.substr(ITEM_SEPARATOR.size()) : "";
  return true;
}

}  // namespace vek
