/*
 * Builds the folder listing from one directory read. Maildir directories and plain files carrying
 * only the archive attribute are kept, files are marked as folders by their first two bytes, and
 * the names are sorted by byte value and printed in fixed-width cells, five to a line.
 */
#include "env/dirlist.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fs.h"

namespace vek {
namespace {
constexpr int PER_LINE = 5;

// A folder starts with a From_ line or a control-A separator.
bool starts_like_folder(const std::string& path) {
  std::FILE* f = platform::open_file(path, "r");
  if (!f) return false;
  char head[2] = {0, 0};
  std::size_t n = std::fread(head, 1, 2, f);
  std::fclose(f);
  // An empty or one-byte file counts as not a folder.
  return n == 2 && ((head[0] == 'F' && head[1] == 'r') || (head[0] == 1 && head[1] == 1));
}

// A Maildir folder: a directory holding cur, new and tmp.
bool is_maildir_dir(const std::string& path) {
  return platform::is_directory(path + "\\cur") && platform::is_directory(path + "\\new") &&
         platform::is_directory(path + "\\tmp");
}
}  // namespace

int list_folder_dir(std::string_view dir, bool folders_only, std::FILE* out) {
  std::vector<platform::DirEntry> entries;
  // An unreadable directory prints nothing and reports zero lines.
  if (platform::list_directory(dir, &entries) != 0) return 0;
  struct Item {
    std::string name;
    bool folder;
  };
  std::vector<Item> items;
  std::string base(dir);
  // Adds a separator so entry names can be appended; an empty dir stays empty and the names are
  // used as given.
  if (!base.empty() && base.back() != '/' && base.back() != '\\') base.push_back('\\');
  for (const auto& e : entries) {
    // A Maildir is listed as a folder, its name ending in the slash that
    // names one.
    if ((e.attrs & ~platform::ATTR_READONLY) == platform::ATTR_DIRECTORY &&
        is_maildir_dir(base + e.name)) {
      items.push_back({e.name + "/", true});
      continue;
    }
    if (e.attrs != platform::ATTR_ARCHIVE) continue;  // archive-only: plain visible files
    std::string full = base + e.name;
    if (!platform::file_exists(full) || platform::access_path(full, 4) != 0) continue;
    bool folder = starts_like_folder(full);
    if (folders_only && !folder) continue;
    items.push_back({e.name, folder});
  }
  // Compares as unsigned bytes, so capitals sort before small letters and bytes from 0x80 up sort
  // after all ASCII.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return std::lexicographical_compare(
        a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), [](char x, char y) {
          return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
  });
  int lines = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string cell = (items[i].folder ? "=" : " ") + items[i].name;
    // Each cell is padded to 14 characters plus a blank; a longer name is printed whole and pushes
    // the rest of its line to the right.
    std::fprintf(out, "%-14s ", cell.c_str());
    if ((i + 1) % PER_LINE == 0) {
      std::fputc('\n', out);
      ++lines;
    }
  }
  // A partial last row still ends its line: 7 items give 2 lines, 10 items give 2, and none give
  // 0.
  if (items.size() % PER_LINE != 0) {
    std::fputc('\n', out);
    ++lines;
  }
  return lines;
}

}  // namespace vek
