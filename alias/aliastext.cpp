// Reading the alias text, building the database files from it, and the two
// edits of the text the alias menu makes.  Nothing here may lose what the
// user wrote: edits go through a fresh file that replaces the old one only
// once it is complete on disk.
#include "alias/aliastext.h"

#include <cerrno>
#include <cstring>

#include "alias/aliasdb.h"
#include "env/strings.h"
#include "platform/fdfile.h"
#include "platform/fs.h"
#include "platform/replace_file.h"
#include "platform/system.h"

namespace vek {
namespace {

// Splitting uses SEPARATOR and writing uses LINE_FORMAT_JOIN; both must stay " = " for
// check_alias_fields' round trip to hold.
constexpr std::string_view SEPARATOR = " = ";
constexpr std::string_view LINE_FORMAT_JOIN = " = ";
// Appended to the aliastxt path; since the temporary file is created exclusively, a leftover one
// makes the deletion fail.
constexpr std::string_view DELETE_TEMP_SUFFIX = ".t";

constexpr const char* NO_NAME_TEXT = "line %d: no alias name before \" = \"; not stored";
constexpr const char* LONG_NAME_TEXT =
    "line %d: alias name \"%s\" is longer than %d characters; not stored";
constexpr const char* BAD_NAME_TEXT = "line %d: bad character(s) in alias name \"%s\"; not stored";
constexpr const char* NO_ADDRESS_TEXT = "line %d: no address for alias \"%s\"; not stored";
constexpr const char* DUPLICATE_TEXT =
    "line %d: alias \"%s\" is already defined on line %d; not stored";
constexpr const char* LONG_RECORD_TEXT =
    "line %d: the value of alias \"%s\" is longer than %d characters; not stored";
constexpr const char* TOO_MANY_TEXT =
    "%d aliases, but the table has room for %d; the database was not changed";

constexpr const char* EDIT_BAD_NAME_TEXT = "Bad character(s) in alias name %s.";
constexpr const char* EDIT_LONG_NAME_TEXT = "Alias name %s is longer than %d characters.";
constexpr std::string_view EDIT_LINE_END_TEXT = "An alias can't hold a line end.";
constexpr std::string_view EDIT_SEPARATOR_TEXT =
    "An \"=\" there would change the alias line; please leave it out.";
constexpr const char* ADD_OPEN_TEXT = "Couldn't open %s to add new alias!";
constexpr const char* ADD_WRITE_TEXT = "Couldn't write alias to file %s!";
constexpr const char* DELETE_OPEN_TEXT = "Couldn't open %s to delete alias!";
constexpr const char* DELETE_TEMP_TEXT = "Couldn't open tempfile %s to delete alias!";
constexpr const char* DELETE_WRITE_TEXT = "Couldn't write to tempfile %s!";
constexpr const char* DELETE_RENAME_TEXT = "Couldn't rename tempfile %s after deleting alias!";
constexpr const char* WRITE_FAILED_TEXT = "can't write %s: %s";
constexpr const char* RENAME_FAILED_TEXT = "can't rename %s to %s: %s";

std::string path_in(std::string_view dir, std::string_view file) {
  std::string p(dir);
  p += '/';
  p += file;
  return p;
}

// Only spaces and tabs are trimmed; an all-blank field becomes empty.
std::string_view trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Whole strings lowered and compared, so lengths must match as well.
bool same_name(std::string_view a, std::string_view b) {
  return lower_copy(a) == lower_copy(b);
}

// Splits one line; false when it holds no " = " (not an alias line).
bool split_line(std::string_view line, std::string* name, std::string* full, std::string* addr) {
  // The name is not trimmed: in "joe  = x" the first " = " leaves "joe " as the name, which
  // alias_name_chars_ok then refuses for its blank.
  std::size_t first = line.find(SEPARATOR);
  if (first == std::string_view::npos) return false;
  name->assign(line.substr(0, first));
  std::string_view rest = line.substr(first + SEPARATOR.size());
  std::size_t second = rest.find(SEPARATOR);
  // With one separator there is no full name; otherwise later " = " stay in the address, as in "a
  // = A = x = y" giving the address "x = y".
  if (second == std::string_view::npos) {
    full->clear();
    addr->assign(trim(rest));
  } else {
    full->assign(trim(rest.substr(0, second)));
    addr->assign(trim(rest.substr(second + SEPARATOR.size())));
  }
  return true;
}

// Members are trimmed, empty ones dropped and the rest rejoined: " a ,, b ," gives "a, b"; an
// address of only commas gives "", reported later as having no address.
std::string group_members(std::string_view address) {
  std::string out;
  std::size_t i = 0;
  while (i <= address.size()) {
    std::size_t comma = address.find(',', i);
    if (comma == std::string_view::npos) comma = address.size();
    std::string_view m = trim(address.substr(i, comma - i));
    if (!m.empty()) {
      if (!out.empty()) out += ", ";
      out += m;
    }
    i = comma + 1;
  }
  return out;
}

// Writes `bytes` to a new file `path` (which must not exist), synced.
int write_new_file(std::string_view path, std::string_view bytes, int mode, std::string* err) {
  int fd = platform::create_exclusive(path, mode);
  if (fd < 0) {
    *err = format_text(WRITE_FAILED_TEXT, std::string(path).c_str(), std::strerror(errno));
    return -1;
  }
  int rc = 0;
  // The mode is set on the descriptor as well as at creation.
  if (platform::set_descriptor_mode(fd, mode) != 0 ||
      platform::write_all_at(fd, bytes.data(), bytes.size()) != 0 ||
      platform::sync_descriptor(fd) != 0)
    rc = -1;
  // errno is kept before closing so a close cannot replace the first failure's cause; a close
  // failure counts only when all else succeeded.
  int saved = errno;
  if (platform::close_descriptor(fd) != 0 && rc == 0) {
    rc = -1;
    saved = errno;
  }
  if (rc != 0) {
    *err = format_text(WRITE_FAILED_TEXT, std::string(path).c_str(), std::strerror(saved));
    (void)platform::remove_file(path);
  }
  return rc;
}

}  // namespace

void parse_alias_text(std::string_view text, std::vector<AliasEntry>* entries,
                      std::vector<std::string>* problems) {
  entries->clear();
  int line_no = 0;
  std::size_t i = 0;
  // "i < size" means text ending in "\n" yields no extra empty line, while a last line without one
  // is still parsed.
  while (i < text.size()) {
    std::size_t nl = text.find('\n', i);
    std::string_view line = text.substr(i, nl == std::string_view::npos ? nl : nl - i);
    i = nl == std::string_view::npos ? text.size() : nl + 1;
    ++line_no;
    if (line.ends_with('\r')) line.remove_suffix(1);

    AliasEntry e;
    e.line = line_no;
    if (!split_line(line, &e.name, &e.full_name, &e.address)) continue;
    // Used only in messages; e.name is not changed before the entry is moved.
    const char* name = e.name.c_str();
    if (e.name.empty()) {
      problems->push_back(format_text(NO_NAME_TEXT, line_no));
      continue;
    }
    if (e.name.size() > MAX_ALIAS_NAME) {
      problems->push_back(format_text(LONG_NAME_TEXT, line_no, name, MAX_ALIAS_NAME));
      continue;
    }
    if (!alias_name_chars_ok(e.name)) {
      problems->push_back(format_text(BAD_NAME_TEXT, line_no, name));
      continue;
    }
    // Any comma in the address makes the line a group.
    if (e.address.find(',') != std::string::npos) {
      e.group = true;
      e.address = group_members(e.address);
    }
    if (e.address.empty()) {
      problems->push_back(format_text(NO_ADDRESS_TEXT, line_no, name));
      continue;
    }
    // Only accepted entries are searched, so a line refused for another reason does not block a
    // later one of the same name; the message names the accepted line.
    const AliasEntry* earlier = nullptr;
    for (const AliasEntry& o : *entries)
      if (same_name(o.name, e.name)) earlier = &o;
    if (earlier) {
      problems->push_back(format_text(DUPLICATE_TEXT, line_no, name, earlier->line));
      continue;
    }
    // A record must fit the 512-byte reader buffer with its NUL, so 511 characters at most, the
    // number reported.
    if (alias_record(e).size() >= ALIAS_RECORD_BUFFER) {
      problems->push_back(format_text(LONG_RECORD_TEXT, line_no, name, ALIAS_RECORD_BUFFER - 1));
      continue;
    }
    entries->push_back(std::move(e));
  }
}

std::string alias_record(const AliasEntry& e) {
  // Examples: a group "a, b" gives "!a, b"; address "joe@host" with full name "Joe" gives
  // "joe@host (Joe)".
  if (e.group) return "!" + e.address;
  if (e.full_name.empty()) return e.address;
  return e.address + " (" + e.full_name + ")";
}

int build_alias_image(const std::vector<AliasEntry>& entries, int slots, AliasImage* image,
                      std::string* err) {
  // Counting first means place_alias cannot run out of slots, so a later failure means only a name
  // that cannot be hashed or placed.
  if (static_cast<int>(entries.size()) > slots) {
    *err = format_text(TOO_MANY_TEXT, static_cast<int>(entries.size()), slots);
    return -1;
  }
  std::vector<AliasSlot> table(static_cast<std::size_t>(slots));
  image->data.clear();
  for (const AliasEntry& e : entries) {
    // Each record's offset is its byte position in the data built so far: records "a" and "bc" get
    // offsets 0 and 2.
    auto offset = static_cast<std::int32_t>(image->data.size());
    if (place_alias(table, e.name, offset) < 0) {
      *err = format_text(BAD_NAME_TEXT, e.line, e.name.c_str());
      return -1;
    }
    image->data += alias_record(e);
    image->data += '\n';
  }
  image->hash = encode_alias_table(table);
  return 0;
}

int write_alias_database(std::string_view dir, const AliasImage& image, std::string* err) {
  // The process number keeps the temporary names of concurrent builders apart.
  const std::string suffix = "." + std::to_string(platform::process_number());
  const std::string data = path_in(dir, ALIAS_DATA_FILE), hash = path_in(dir, ALIAS_HASH_FILE);
  const std::string data_tmp = data + suffix, hash_tmp = hash + suffix;
  if (write_new_file(data_tmp, image.data, 0644, err) != 0) return -1;
  // The data temporary is removed too, so a failed write leaves neither.
  if (write_new_file(hash_tmp, image.hash, 0644, err) != 0) {
    (void)platform::remove_file(data_tmp);
    return -1;
  }
  // Data first: a reader that loads the old table meanwhile sees its records
  // move only until the table itself is replaced a moment later, and then
  // rereads both.
  if (platform::rename_file(data_tmp, data) != 0) {
    *err = format_text(RENAME_FAILED_TEXT, data_tmp.c_str(), data.c_str(), std::strerror(errno));
    (void)platform::remove_file(data_tmp);
    (void)platform::remove_file(hash_tmp);
    return -1;
  }
  if (platform::rename_file(hash_tmp, hash) != 0) {
    *err = format_text(RENAME_FAILED_TEXT, hash_tmp.c_str(), hash.c_str(), std::strerror(errno));
    (void)platform::remove_file(hash_tmp);
    return -1;
  }
  return 0;
}

int check_alias_fields(std::string_view name, std::string_view full_name, std::string_view address,
                       std::string* err) {
  const std::string n(name);
  // An empty name reports the bad-name message; length is checked only after the characters, so an
  // over-long name with a blank gets the bad-name message.
  if (name.empty() || !alias_name_chars_ok(name)) {
    *err = format_text(EDIT_BAD_NAME_TEXT, n.c_str());
    return -1;
  }
  if (name.size() > MAX_ALIAS_NAME) {
    *err = format_text(EDIT_LONG_NAME_TEXT, n.c_str(), MAX_ALIAS_NAME);
    return -1;
  }
  for (std::string_view f : {full_name, address})
    if (f.find_first_of("\r\n") != std::string_view::npos) {
      *err = EDIT_LINE_END_TEXT;
      return -1;
    }
  // The line must read back as the three fields it was written from.
  std::string line = n + std::string(LINE_FORMAT_JOIN) + std::string(full_name) +
                     std::string(LINE_FORMAT_JOIN) + std::string(address);
  std::string rn, rf, ra;
  if (!split_line(line, &rn, &rf, &ra) || rn != name || rf != trim(full_name) ||
      ra != trim(address)) {
    *err = EDIT_SEPARATOR_TEXT;
    return -1;
  }
  return 0;
}

int add_alias_line(std::string_view dir, std::string_view name, std::string_view full_name,
                   std::string_view address, std::string* err) {
  if (check_alias_fields(name, full_name, address, err) != 0) return 1;
  const std::string path = path_in(dir, ALIAS_TEXT_FILE);
  // A last line without its line end would swallow the new alias.
  std::string old;
  // An unreadable or missing file adds no leading line end, and "ab" then creates it.
  bool needs_newline =
      platform::read_whole_file(path, &old) == 0 && !old.empty() && !old.ends_with('\n');
  std::FILE* f = platform::open_file(path, "ab");
  if (!f) {
    *err = format_text(ADD_OPEN_TEXT, path.c_str());
    return 1;
  }
  std::string line = needs_newline ? "\n" : "";
  line += std::string(name) + std::string(LINE_FORMAT_JOIN) + std::string(full_name) +
          std::string(LINE_FORMAT_JOIN) + std::string(address) + "\n";
  bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  // fclose runs even after a failed write, so the file is always closed.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    *err = format_text(ADD_WRITE_TEXT, path.c_str());
    return 1;
  }
  return 0;
}

int remove_alias_lines(std::string_view dir, std::string_view name, int* removed,
                       std::string* err) {
  *removed = 0;
  const std::string path = path_in(dir, ALIAS_TEXT_FILE);
  const std::string temp = path + std::string(DELETE_TEMP_SUFFIX);
  // Matched case-sensitively at the line start: for "jo" the line "jo = x" goes but "joe = x"
  // stays; kept lines are copied with their own line ends.
  const std::string pattern = std::string(name) + " =";
  std::string old;
  if (platform::read_whole_file(path, &old) != 0) {
    *err = format_text(DELETE_OPEN_TEXT, path.c_str());
    return 1;
  }
  std::string kept;
  kept.reserve(old.size());
  for (std::size_t i = 0; i < old.size();) {
    std::size_t nl = old.find('\n', i);
    std::size_t end = nl == std::string::npos ? old.size() : nl + 1;
    std::string_view line(old.data() + i, end - i);
    if (line.starts_with(pattern))
      ++*removed;
    else
      kept += line;
    i = end;
  }
  // Nothing matched: the file is not touched.
  if (*removed == 0) return 0;

  int mode = platform::file_mode(path);
  // The old file's mode is reused; 0600 when it cannot be read.
  if (mode < 0) mode = 0600;
  int fd = platform::create_exclusive(temp, mode);
  if (fd < 0) {
    *err = format_text(DELETE_TEMP_TEXT, temp.c_str());
    return 1;
  }
  bool ok = platform::set_descriptor_mode(fd, mode) == 0 &&
            platform::write_all_at(fd, kept.data(), kept.size()) == 0 &&
            platform::sync_descriptor(fd) == 0;
  ok = platform::close_descriptor(fd) == 0 && ok;
  if (!ok) {
    *err = format_text(DELETE_WRITE_TEXT, temp.c_str());
    (void)platform::remove_file(temp);
    return 1;
  }
  // Only here is aliastxt replaced, after the new text has been synced and closed.
  if (platform::rename_file(temp, path) != 0) {
    *err = format_text(DELETE_RENAME_TEXT, temp.c_str());
    (void)platform::remove_file(temp);
    return 1;
  }
  return 0;
}

std::string mkaddrdb_command(const Names& names) {
  // Both paths go through command_line_path; "-h" is followed by the home directory.
  return command_line_path(names.bin_dir + "\\mkaddrdb") + " -h " + command_line_path(names.home);
}

}  // namespace vek
