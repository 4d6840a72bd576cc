// mkaddrdb -h DIR | -s DIR: builds the alias database (aliashsh, aliasdat)
// of DIR from DIR's aliastxt; -h for a user's 63-slot table, -s for the
// package's 7-slot system table.  Lines it cannot use are reported on the
// standard error stream with their numbers and left out; the database is
// still built from the good ones, but the exit status is then 1 so that the
// mail client asks the user to check the text.  More aliases than the table
// holds, or any failure to read or write, leaves the old database as it was
// (exit status 1).  Status 2 for a wrong command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "alias/aliasdb.h"
#include "alias/aliastext.h"
#include "platform/fs.h"
#include "platform/replace_file.h"

namespace {

constexpr const char* USAGE = "usage: mkaddrdb -h DIR | -s DIR\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "-h") != 0 && std::strcmp(argv[1], "-s") != 0)) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  const int slots = argv[1][1] == 's' ? vek::SYSTEM_ALIAS_SLOTS : vek::USER_ALIAS_SLOTS;
  const std::string dir = argv[2];
  const std::string text_path = dir + "/" + std::string(vek::ALIAS_TEXT_FILE);

  std::string text;
  if (platform::read_whole_file(text_path, &text) != 0) {
    std::fprintf(stderr, "mkaddrdb: can't read %s: %s\n", text_path.c_str(), std::strerror(errno));
    return 1;
  }
  std::vector<vek::AliasEntry> entries;
  std::vector<std::string> problems;
  vek::parse_alias_text(text, &entries, &problems);
  for (const std::string& p : problems)
    std::fprintf(stderr, "mkaddrdb: %s: %s\n", text_path.c_str(), p.c_str());

  vek::AliasImage image;
  std::string err;
  if (vek::build_alias_image(entries, slots, &image, &err) != 0 ||
      vek::write_alias_database(dir, image, &err) != 0) {
    std::fprintf(stderr, "mkaddrdb: %s: %s\n", text_path.c_str(), err.c_str());
    return 1;
  }
  return problems.empty() ? 0 : 1;
}
