// The database reader on files from a hostile source.  The first two bytes
// give the hash file's length; it takes that many of the rest, the data file
// the remainder.  Every name of the table is looked up and expanded both
// ways, and a typed list is expanded: nothing may crash, and no expansion
// may pass the 2,560-byte buffer.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "alias/aliasdb.h"
#include "alias/expand.h"
#include "platform/system.h"

namespace {

const std::string& scratch_dir() {
  static const std::string dir = [] {
    auto d = std::filesystem::temp_directory_path() /
             ("vek-alias-fuzz-" + std::to_string(platform::process_number()));
    std::filesystem::create_directories(d);
    return d.string();
  }();
  return dir;
}

void write(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::size_t hash_len = (data[0] | (data[1] << 8)) % 4000;
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  hash_len = std::min(hash_len, rest.size());
  const std::string& dir = scratch_dir();
  write(dir + "/aliashsh", rest.substr(0, hash_len));
  write(dir + "/aliasdat", rest.substr(hash_len));

  vek::AliasDb db(dir);
  vek::AliasNotes notes;
  std::string out;
  std::vector<vek::AliasSlot> names = vek::decode_alias_table(rest.substr(0, hash_len));
  names.push_back({"joe", 0});
  for (const vek::AliasSlot& s : names) {
    for (bool fully : {false, true}) {
      if (vek::get_alias_address(db, s.name, fully, &out, &notes) &&
          out.size() > vek::ALIAS_EXPANSION_BUFFER - 2)
        std::abort();
    }
  }
  bool had = false;
  std::string typed;
  for (std::size_t i = 0; i < names.size() && i < 8; ++i) typed += names[i].name + " ";
  if (vek::expand_address_list(db, typed, &out, &had, &notes) == 0 &&
      out.size() >= static_cast<std::size_t>(vek::ALIAS_EXPANSION_BUFFER))
    std::abort();
  return 0;
}
