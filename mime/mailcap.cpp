/*
 * Turns mailcap text into MailcapEntry values, writes them back in mailcap syntax, and looks
 * entries up by content type. parse_mailcap_entry reads one logical line at a time from a position
 * the caller keeps, joining continued lines, splitting them with split_fields and filling one
 * entry; read_mailcap_file repeats it until the text ends. load_mailcap and load_terminal_mailcaps
 * decide which files feed the list and in what order. Lookups walk the list from the front, so the
 * entry read first wins.
 */
#include "mime/mailcap.h"

#include "env/strings.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace vek {
namespace {

// The %s receives the joined logical line as read, before trimming.
constexpr std::string_view INVALID_ENTRY = "partshow: Ignoring invalid mailcap entry: %s";
constexpr std::string_view MISSING_COMMAND = "#missing command for %s";
constexpr std::string_view VIEWER_DEFAULT_1 = "mailcap";
constexpr std::string_view VIEWER_DEFAULT_2 = "c:\\mail\\partshow\\mailcap";

// No '\n' here: next_line has already removed line ends, and '\r' is included so CRLF text trims
// cleanly.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// A line ends in a continuation mark when it ends in an odd number of '\'.
bool continues(std::string_view line) {
  // Counts the backslashes at the end: "a\" has one and continues, while "a\\" has two, an escaped
  // backslash, and does not.
  std::size_t n = 0;
  while (n < line.size() && line[line.size() - 1 - n] == '\\') ++n;
  return n % 2 == 1;
}

// The next physical line at *pos, without its line end; false at the end.
bool next_line(std::string_view text, std::size_t* pos, std::string_view* line) {
  // A last line without LF is still returned, and text ending in LF gives no extra empty line
  // because *pos then equals the size.
  if (*pos >= text.size()) return false;
  std::size_t nl = text.find('\n', *pos);
  std::size_t end = nl == std::string_view::npos ? text.size() : nl;
  *line = text.substr(*pos, end - *pos);
  while (!line->empty() && line->back() == '\r') line->remove_suffix(1);
  *pos = nl == std::string_view::npos ? text.size() : nl + 1;
  return true;
}

// The logical line split at unescaped ';', escapes resolved.
std::vector<std::string> split_fields(std::string_view line) {
  // Starts with one empty field, so a line without ';' yields exactly one field. A backslash as
  // the last character fails the i + 1 test and is kept as a literal. Example: "a\;b;c" gives
  // {"a;b", "c"}.
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\\' && i + 1 < line.size()) {
      char next = line[++i];
      fields.back() += next == '%' ? "%%" : std::string(1, next);
    } else if (c == ';') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Puts a backslash before '\' and ';' so split_fields reads the same characters back.
void escape(std::string_view text, std::string* out) {
  for (char c : text) {
    if (c == '\\' || c == ';') *out += '\\';
    *out += c;
  }
}

}  // namespace

bool parse_mailcap_entry(std::string_view text, std::size_t* pos, MailcapEntry* entry,
                         std::vector<std::string>* notes) {
  std::string_view line;
  // The '#' test looks at the physical line before any joining, so a comment line is never
  // continued.
  while (next_line(text, pos, &line)) {
    if (line.starts_with("#")) {
      *entry = MailcapEntry{};
      entry->type = MAILCAP_COMMENT_TYPE;
      entry->command = line;
      return true;
    }
    std::string joined;
    // Each continued line loses its final backslash; when the text ends right after one, whatever
    // was gathered becomes the entry.
    while (continues(line)) {
      joined.append(line.substr(0, line.size() - 1));
      if (!next_line(text, pos, &line)) {
        line = {};
        break;
      }
    }
    joined.append(line);
    std::string_view logical = trim(joined);
    if (logical.empty()) continue;
    std::vector<std::string> fields = split_fields(logical);
    // Fewer than two fields means the line had no unescaped ';'. notes may be null.
    if (fields.size() < 2) {
      if (notes) notes->push_back(format_text(INVALID_ENTRY.data(), joined.c_str()));
      continue;
    }
    *entry = MailcapEntry{};
    entry->type = trim(fields[0]);
    entry->command = trim(fields[1]);
    for (std::size_t i = 2; i < fields.size(); ++i) {
      std::string_view f = fields[i];
      std::size_t eq = f.find('=');
      // Without '=', substr(0, npos) takes the whole field as the name. A field such as "=x" has
      // an empty name and still becomes an extra field.
      std::string name = lower_copy(trim(f.substr(0, eq)));
      if (name.empty() && eq == std::string_view::npos) continue;  // ";;" or a trailing ';'
      if (name == "needsterminal") {
        entry->needsterminal = true;
      } else if (name == "copiousoutput") {
        entry->copiousoutput = true;
      } else if (name == "test" && eq != std::string_view::npos) {
        entry->test = std::string(trim(f.substr(eq + 1)));
      } else if (eq == std::string_view::npos) {
        entry->extra.push_back({name, std::nullopt});
      } else {
        entry->extra.push_back({name, std::string(trim(f.substr(eq + 1)))});
      }
    }
    return true;
  }
  return false;
}

int read_mailcap_file(const std::string& host_path, MailcapList* list,
                      std::vector<std::string>* notes, std::string* err) {
  std::string text;
  // On a read failure the list is left untouched; otherwise entries are appended after any already
  // present.
  if (platform::read_whole_file(host_path, &text, err, platform::FileKinds::any) != 0) return -1;
  std::size_t pos = 0;
  int count = 0;
  MailcapEntry e;
  // Reusing e after the move works because parse_mailcap_entry assigns a fresh MailcapEntry before
  // filling it.
  while (parse_mailcap_entry(text, &pos, &e, notes)) {
    list->push_back(std::move(e));
    ++count;
  }
  return count;
}

std::vector<std::string> mailcap_search_path(const std::vector<std::string>& defaults) {
  std::string env;
  // An unset MAILCAPS gives the defaults; a set but empty one gives an empty path. Empty names are
  // skipped: "a;;b;" gives {"a", "b"}.
  if (!platform::get_env("MAILCAPS", &env)) return defaults;
  std::vector<std::string> path;
  std::size_t start = 0;
  for (;;) {
    std::size_t semi = env.find(';', start);
    std::string name = env.substr(start, semi - start);
    if (!name.empty()) path.push_back(name);
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return path;
}

std::vector<std::string> viewer_mailcap_defaults() {
  return {std::string(VIEWER_DEFAULT_1), std::string(VIEWER_DEFAULT_2)};
}

int load_mailcap(MailcapList* list, const std::vector<std::string>& path,
                 std::vector<std::string>* notes) {
  // A file is used only when it yields entries; otherwise its entries are discarded, though its
  // notes stay in notes.
  list->clear();
  for (const auto& name : path) {
    std::string err;
    MailcapList found;
    if (platform::is_directory(name)) continue;
    if (read_mailcap_file(platform::host_path(name), &found, notes, &err) > 0) {
      *list = std::move(found);
      return 0;
    }
  }
  return -1;
}

void load_terminal_mailcaps(MailcapList* list, const std::string& package,
                            std::vector<std::string>* notes) {
  list->clear();
  std::string env, home, err;
  // With MAILCAPS set, neither ~/.mailcap nor /etc/mailcap is read, and a failed load leaves the
  // list empty.
  if (platform::get_env("MAILCAPS", &env)) {
    (void)load_mailcap(list, mailcap_search_path({}), notes);
  } else {
    // ~/.mailcap is appended first, so its entries win lookups over those of /etc/mailcap.
    if (platform::get_env("HOME", &home) && !home.empty())
      (void)read_mailcap_file(home + "/.mailcap", list, notes, &err);
    (void)read_mailcap_file("/etc/mailcap", list, notes, &err);
  }
  if (!package.empty()) (void)read_mailcap_file(package, list, notes, &err);
}

void write_mailcap_entry(const MailcapEntry& entry, std::string* out) {
  // A comment entry is written as its stored line; an entry with an empty command becomes a
  // MISSING_COMMAND line.
  if (entry.type.starts_with("#")) {
    *out += entry.command;  // a comment, whole
  } else if (entry.command.empty()) {
    *out += format_text(MISSING_COMMAND.data(), entry.type.c_str());
  } else {
    escape(entry.type, out);
    *out += "; ";
    escape(entry.command, out);
  }
  if (!entry.type.starts_with("#")) {
    if (entry.test) {
      *out += "; test=";
      escape(*entry.test, out);
    }
    // The test and flags always come here, before the extra fields, whatever their place in the
    // file.
    if (entry.needsterminal) *out += " ; needsterminal";
    if (entry.copiousoutput) *out += " ; copiousoutput";
    for (const auto& f : entry.extra) {
      *out += " ; ";
      escape(f.name, out);
      if (f.value) {
        *out += '=';
        escape(*f.value, out);
      }
    }
  }
  *out += '\n';
}

std::string write_mailcap(const MailcapList& list) {
  std::string out;
  for (const auto& e : list) write_mailcap_entry(e, &out);
  return out;
}

bool mailcap_type_matches(const MailcapEntry& entry, std::string_view content_type) {
  std::string_view type = entry.type;
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  if (type.empty() || type.starts_with("#")) return false;
  if (type == content_type) return true;
  if (type.size() >= 3 && type.ends_with("/*")) {
    std::string_view major = type.substr(0, type.size() - 1);  // "image/"
    return content_type.starts_with(major);
  }
  return false;
}

const MailcapEntry* find_mailcap_entry(const MailcapList& list, std::string_view content_type) {
  // The first match in list order wins, and its test is not run.
  for (const auto& e : list)
    if (mailcap_type_matches(e, content_type)) return &e;
  return nullptr;
}

const MailcapEntry* find_mailcap_type(const MailcapList& list, std::string_view type) {
  for (const auto& e : list)
    if (e.type == type) return &e;
  return nullptr;
}

// The command always yields a value, even an empty one. Extra names are stored lower case, so only
// a lower-case name finds them, and a name-only field returns nullopt just like a missing one.
std::optional<std::string> mailcap_field(const MailcapEntry& entry, std::string_view name) {
  if (name == "test") return entry.test;
  if (name == "command") return entry.command;
  for (const auto& f : entry.extra)
    if (f.name == name) return f.value;
  return std::nullopt;
}

}  // namespace vek
