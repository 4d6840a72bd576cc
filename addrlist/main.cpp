// addrlist [EXPRESSION]: prints every alias of the user's database, then of
// the system's, as "%-15s  %s" (name, two blanks, the record and its line
// end), in the order of the hash tables.  With an expression only the lines
// that match it (extended regular expression, as egrep takes it) are
// printed, sorted.
#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "alias/aliasdb.h"
#include "env/paths.h"
#include "env/strings.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace {

constexpr const char* USAGE = "Usage: addrlist <optional-regular-expression>\n";
constexpr const char* NO_DATA_TEXT = "Opened %s hash file, but couldn't open data file!\n";
constexpr const char* BAD_EXPRESSION_TEXT = "addrlist: bad regular expression \"%s\"\n";
constexpr const char* LINE_FORMAT = "%-15s  %s";

// The listing lines of one database; nothing when its hash file is missing.
void list_database(const std::string& hash_path, const std::string& data_path, const char* which,
                   std::vector<std::string>* lines) {
  std::FILE* hash = platform::open_file(hash_path, "rb");
  if (!hash) return;
  std::FILE* data = platform::open_file(data_path, "rb");
  if (!data) {
    std::fclose(hash);
    lines->push_back(vek::format_text(NO_DATA_TEXT, which));
    return;
  }
  char slot[vek::ALIAS_SLOT_BYTES];
  while (std::fread(slot, 1, sizeof slot, hash) == sizeof slot) {
    vek::AliasSlot s = vek::decode_alias_table(std::string_view(slot, sizeof slot))[0];
    if (s.name.empty()) continue;
    std::string record;
    bool line_end = false;
    if (vek::read_alias_record(data, s.offset, &record, &line_end) != 0) {
      record.clear();
      line_end = true;
    }
    if (line_end) record += '\n';
    lines->push_back(vek::format_text(LINE_FORMAT, s.name.c_str(), record.c_str()));
  }
  std::fclose(hash);
  std::fclose(data);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fputs(USAGE, stdout);
    return 1;
  }
  std::vector<std::string> lines;
  std::string home;
  if (platform::get_env("HOME", &home))
    list_database(home + "/" + std::string(vek::ALIAS_HASH_FILE),
                  home + "/" + std::string(vek::ALIAS_DATA_FILE), "user", &lines);
  vek::Names names;
  std::string hash_path, data_path, bad;
  if (vek::expand_config_path_checked(names, "$E\\aliashsh", &hash_path, &bad) &&
      vek::expand_config_path_checked(names, "$E\\aliasdat", &data_path, &bad))
    list_database(hash_path, data_path, "system", &lines);

  if (argc == 2) {
    std::regex pattern;
    try {
      pattern = std::regex(argv[1], std::regex::egrep | std::regex::nosubs);
    } catch (const std::regex_error&) {
      std::fprintf(stderr, BAD_EXPRESSION_TEXT, argv[1]);
      return 1;
    }
    std::erase_if(lines, [&](const std::string& l) {
      std::string_view text(l);
      if (text.ends_with('\n')) text.remove_suffix(1);
      return !std::regex_search(text.begin(), text.end(), pattern);
    });
    std::sort(lines.begin(), lines.end());
  }
  for (const std::string& l : lines) std::fputs(l.c_str(), stdout);
  return 0;
}
