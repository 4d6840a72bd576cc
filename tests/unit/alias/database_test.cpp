// The database files byte for byte, the lookup, and the refresh by file
// stamp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alias/aliasdb.h"
#include "alias/aliastext.h"
#include "alias_fixture.h"
#include "env/strings.h"

namespace vek {
namespace {

// One filled slot as the test expects it: its index in the table, the name, and the record's byte
// offset into aliasdat.
struct Slot {
  int index;
  std::string name;
  std::int32_t offset;
};

// Expected hash file built by hand: name bytes, NUL padding, offset LE.
std::string table_bytes(int slots, const std::vector<Slot>& used) {
  // Each slot is 52 bytes: a 48-byte name field padded with NULs, then a 4-byte offset at bytes
  // 48..51. Slot 4 with offset 18, for example, puts bytes 0x12 0 0 0 at 256..259.
  std::string out(static_cast<std::size_t>(slots) * 52, '\0');
  for (const Slot& s : used) {
    std::size_t at = static_cast<std::size_t>(s.index) * 52;
    // replace over the same length overwrites in place, so the buffer keeps slots*52 bytes.
    out.replace(at, s.name.size(), s.name);
    auto v = static_cast<std::uint32_t>(s.offset);
    // Byte b holds bits 8b..8b+7, lowest first: 0x1234 becomes 34 12 00 00.
    for (int b = 0; b < 4; ++b) out[at + 48 + b] = static_cast<char>(v >> (8 * b));
  }
  return out;
}

// Worked sums: "ann" is 97+110+110 = 317, and 317 mod 63 = 2. "ab8" is 97+98+56 = 251, giving 62
// mod 63 and 6 mod 7. "JOE" and "eoj" sum like "joe". An empty name lands in slot 0. A high byte
// or zero slots gives -1.
TEST(AliasHash, SumOfLowerCaseBytesModuloSlots) {
  struct Case {
    std::string_view name;
    int slots, want;
  };
  constexpr Case CASES[] = {
      {"joe", 63, 3},  // 106+111+101 = 318
      {"JOE", 63, 3}, {"eoj", 63, 3}, {"ann", 63, 2},    {"ab8", 63, 62}, {"joe", 7, 3},
      {"ab8", 7, 6},  {"", 63, 0},    {"j\xe9", 63, -1},  // a byte above 127 has no slot
      {"joe", 0, -1},
  };
  for (const auto& c : CASES) EXPECT_EQ(alias_hash(c.name, c.slots), c.want) << c.name;
}

class DatabaseFiles : public AliasDir {};

// The text goes through the reader, the builder and the writer; the files
// must come out exactly as the mail client and addrlist read them.
TEST_F(DatabaseFiles, ExactBytes) {
  struct Case {
    std::string text;
    int slots;
    std::string data;
    std::vector<Slot> table;
  };
  // Records are the address, then the full name in parentheses when it is not empty. Groups get a
  // leading "!" and their members are rejoined with ", ". Offsets count the bytes before each
  // record: "joe (Joe Average)\n" is 18 bytes, so eoj starts at 18. Likewise 4 + 8 puts ann at 12.
  // eoj and ba8 share a home with joe and ab8 and take the next free slot. From slot 62 that next
  // slot is 0. "Joe" keeps its case in the table. "x" is 120 mod 63 = 57.
  const Case cases[] = {
      {"joe = Joe Average = joe\neoj = E = eoj@x.org\n",
       63,
       "joe (Joe Average)\neoj@x.org (E)\n",
       {{3, "joe", 0}, {4, "eoj", 18}}},  // collision: the next slot
      {"ab8 = x@y\nba8 = B = b@y\n# my own note\nann = Ann = a, b ,c@d\n",
       63,
       "x@y\nb@y (B)\n!a, b, c@d\n",
       {{62, "ab8", 0}, {0, "ba8", 4}, {2, "ann", 12}}},  // wrap from the last slot
      {"Joe = Joe = joe\r\nx =  = host!x\r\n",
       63,
       "joe (Joe)\nhost!x\n",
       {{3, "Joe", 0}, {57, "x", 10}}},
      {"ab8 = p@q\nba8 = r@s\njoe = J = j@x\n",
       7,
       "p@q\nr@s\nj@x (J)\n",
       {{6, "ab8", 0}, {0, "ba8", 4}, {3, "joe", 8}}},
      {"", 63, "", {}},
  };
  for (const Case& c : cases) {
    std::vector<AliasEntry> entries;
    std::vector<std::string> problems;
    parse_alias_text(c.text, &entries, &problems);
    // Every case must parse without a single problem before the files are compared.
    EXPECT_TRUE(problems.empty()) << c.text;
    AliasImage image;
    std::string err;
    ASSERT_EQ(build_alias_image(entries, c.slots, &image, &err), 0) << err;
    ASSERT_EQ(write_alias_database(dir(), image, &err), 0) << err;
    EXPECT_EQ(read("aliasdat"), c.data) << c.text;
    EXPECT_EQ(read("aliashsh"), table_bytes(c.slots, c.table)) << c.text;
    // Only aliasdat and aliashsh may remain, so the writer must clear away whatever else it
    // creates.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2)
        << "temporaries left";

    // Every name is found in another letter case, with its own record.
    if (c.slots != USER_ALIAS_SLOTS) continue;
    // Lookups run only on the 63-slot cases. The reader expects a 3,276-byte table, as the
    // short-file test shows, so the 7-slot case is skipped.
    AliasDb db(dir());
    for (const AliasEntry& e : entries) {
      std::string upper = e.name, got;
      // Upper-cases ASCII letters only, by hand, so the lookup's case folding is checked against a
      // separate conversion.
      for (char& ch : upper) ch = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
      AliasNotes notes;
      ASSERT_TRUE(get_alias_address(db, upper, false, &got, &notes)) << upper;
      EXPECT_EQ(got, alias_record(e));
      std::string lower = lower_copy(e.name);
      ASSERT_TRUE(get_alias_address(db, lower, false, &got, &notes)) << lower;
    }
  }
}

// Three whole slots and seven more bytes: the partial tail is ignored. The offset bytes 34 12 00
// 00 read as 0x1234, and ff ff ff ff as -1. A name filling all 48 bytes with no NUL is taken
// whole.
TEST(AliasTable, DecodesOffsetsLittleEndianAndSignedAndUnterminatedNames) {
  std::string bytes(52 * 3, '\0');
  bytes.replace(0, 3, "joe");
  bytes.replace(48, 4, "\x34\x12\x00\x00", 4);
  bytes.replace(52 + 48, 4, "\xff\xff\xff\xff", 4);
  bytes.replace(52, 1, "x");
  bytes.replace(104, 48, std::string(48, 'n'));  // no terminator in the field
  auto table = decode_alias_table(bytes + "partial");
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].name, "joe");
  EXPECT_EQ(table[0].offset, 0x1234);
  EXPECT_EQ(table[1].offset, -1);
  EXPECT_EQ(table[2].name, std::string(48, 'n'));
  // Re-encoding is compared over the first two slots only, 104 bytes.
  EXPECT_EQ(encode_alias_table(table).substr(0, 104), bytes.substr(0, 104));
}

// In 7 slots, "ab8", "ba8" and "8ab" all sum to 251 and share home slot 6. ab8 takes 6 and ba8
// wraps to 0. The search for 8ab passes 6 and 0 and stops at empty slot 1.
TEST(AliasTable, LookupStopsAtEmptySlotAndAfterAFullWalk) {
  std::vector<AliasSlot> table(7);
  ASSERT_EQ(place_alias(table, "ab8", 0), 6);
  ASSERT_EQ(place_alias(table, "ba8", 1), 0);  // wraps
  EXPECT_EQ(find_alias_slot(table, "BA8"), 0);
  EXPECT_EQ(find_alias_slot(table, "8ab"), -1);  // same home; the walk stops at empty slot 1
  // These five fill the remaining slots, so all 7 are taken.
  for (int i = 0; i < 5; ++i) EXPECT_GE(place_alias(table, "n" + std::to_string(i), i), 0);
  EXPECT_EQ(place_alias(table, "one-more", 9), -1);  // full
  EXPECT_EQ(find_alias_slot(table, "absent"), -1);   // full table: walk ends
  EXPECT_EQ(find_alias_slot(table, "j\xe9"), -1);
}

class Database : public AliasDir {};

// write_db stores a 21-character name, which the text parser would refuse. The lookup must still
// find no alias for it.
TEST_F(Database, NamesLongerThanTwentyAreNeverAliases) {
  std::string n20(20, 'a'), n21(21, 'a');
  write_db({{n20, "twenty@x"}, {n21, "twentyone@x"}});
  AliasDb db(dir());
  AliasNotes notes;
  std::string got;
  EXPECT_TRUE(get_alias_address(db, n20, false, &got, &notes));
  EXPECT_EQ(got, "twenty@x");
  EXPECT_FALSE(get_alias_address(db, n21, false, &got, &notes));
}

// The 702-byte record must come back whole. As the first record it sits at offset 0, which
// last_record_offset reports.
TEST_F(Database, LongRecordReadWhole) {
  std::string record = "x@" + std::string(700, 'y');
  write_db({{"big", record}, {"next", "n@x"}});
  AliasDb db(dir());
  AliasNotes notes;
  std::string got;
  ASSERT_TRUE(get_alias_address(db, "big", true, &got, &notes));
  EXPECT_EQ(got, record);
  EXPECT_EQ(db.last_record_offset, 0);
}

// 3,275 bytes is one short of 63 slots * 52 = 3,276. The lookup fails and the shortfall goes to
// error_stream, not to messages.
TEST_F(Database, ShortHashFileMeansNoAliasesAndAMessage) {
  write_db({{"joe", "joe@x"}});
  write("aliashsh", read("aliashsh").substr(0, 3275));
  AliasDb db(dir());
  AliasNotes notes;
  std::string got;
  EXPECT_FALSE(get_alias_address(db, "joe", true, &got, &notes));
  EXPECT_EQ(notes.error_stream, "Failed to read hash table, wanted 3276, got 3275\n");
  EXPECT_TRUE(notes.messages.empty());
}

// The AliasDb exists before any file. With both files missing, or only aliashsh present, lookups
// fail without a word.
TEST_F(Database, MissingFilesMeanNoAliasesSilently) {
  AliasDb db(dir());
  AliasNotes notes;
  std::string got;
  EXPECT_FALSE(get_alias_address(db, "joe", true, &got, &notes));
  write_db({{"joe", "joe@x"}});
  std::filesystem::remove(path("aliasdat"));
  EXPECT_FALSE(get_alias_address(db, "joe", true, &got, &notes));
  EXPECT_TRUE(notes.error_stream.empty());
  EXPECT_TRUE(notes.messages.empty());
}

// One AliasDb object answers both lookups. After the rebuild, joe's record moves to offset 4,
// behind "a@x\n", and ann exists only in the new table, so stale data would fail both checks.
TEST_F(Database, RewrittenTableIsReadAgain) {
  AliasDb db(dir());
  AliasNotes notes;
  std::string got;
  write_db({{"joe", "old@x"}});
  ASSERT_TRUE(get_alias_address(db, "joe", true, &got, &notes));
  EXPECT_EQ(got, "old@x");
  // Rebuilt through the writer within the same second: new files renamed in.
  std::vector<AliasEntry> entries;
  std::vector<std::string> problems;
  parse_alias_text("ann = a@x\njoe = new@x\n", &entries, &problems);
  AliasImage image;
  std::string err;
  ASSERT_EQ(build_alias_image(entries, USER_ALIAS_SLOTS, &image, &err), 0);
  ASSERT_EQ(write_alias_database(dir(), image, &err), 0) << err;
  ASSERT_TRUE(get_alias_address(db, "joe", true, &got, &notes));
  EXPECT_EQ(got, "new@x");
  EXPECT_TRUE(get_alias_address(db, "ann", true, &got, &notes));
}

}  // namespace
}  // namespace vek
