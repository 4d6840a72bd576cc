// The alias text reader and the database builder on arbitrary text: every
// alias stored must be found again by its name and give back its record,
// and no record may outgrow the readers' 512-byte buffer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "alias/aliasdb.h"
#include "alias/aliastext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<vek::AliasEntry> entries;
  std::vector<std::string> problems;
  vek::parse_alias_text(text, &entries, &problems);
  for (int slots : {vek::USER_ALIAS_SLOTS, vek::SYSTEM_ALIAS_SLOTS}) {
    vek::AliasImage image;
    std::string err;
    if (vek::build_alias_image(entries, slots, &image, &err) != 0) {
      if (static_cast<int>(entries.size()) <= slots) std::abort();
      continue;
    }
    if (image.hash.size() != static_cast<std::size_t>(slots) * vek::ALIAS_SLOT_BYTES) std::abort();
    std::vector<vek::AliasSlot> table = vek::decode_alias_table(image.hash);
    for (const vek::AliasEntry& e : entries) {
      int slot = vek::find_alias_slot(table, e.name);
      if (slot < 0 || table[static_cast<std::size_t>(slot)].name != e.name) std::abort();
      std::string record = vek::alias_record(e);
      if (record.size() >= vek::ALIAS_RECORD_BUFFER) std::abort();
      std::size_t at = static_cast<std::size_t>(table[static_cast<std::size_t>(slot)].offset);
      if (image.data.compare(at, record.size() + 1, record + "\n") != 0) std::abort();
    }
  }
  return 0;
}
