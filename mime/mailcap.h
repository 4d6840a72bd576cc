// The mailcap file: which program shows which content type.
//
//   # a comment line
//   image/*; view %s; test=test -n "$DISPLAY"
//   text/html; w3m -dump -T text/html %s; copiousoutput; file-extension=html
//
// An entry is one logical line (a line ending in an unescaped '\' goes on
// with the next): the content type, the command, then fields that are a
// name alone ("needsterminal", "copiousoutput") or "name=value".  Fields end
// at each unescaped ';'; a backslash takes the next character as it is, and
// "\%" is a literal percent sign ("%%" in the command).  Lines and entries of
// any length are read whole.  Writing escapes '\' and ';' again, keeps the
// order of the fields and drops nothing, so a list written and read back is
// the list it was.
//
// The list is a plain vector of values: a deep copy for an editor is a copy,
// and replacing an entry is an assignment.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

inline constexpr std::string_view MAILCAP_COMMENT_TYPE = "#";

struct MailcapField {
  std::string name;                  // lower case, blanks removed
  std::optional<std::string> value;  // after '=', blanks around it removed; none without '='
};

struct MailcapEntry {
  std::string type;                 // "image/gif", "image/*"; "#" for a comment line
  std::string command;              // the viewer command; for a comment the whole line
  std::optional<std::string> test;  // the "test=" command
  bool needsterminal = false;
  bool copiousoutput = false;
  std::vector<MailcapField> extra;  // every other field, in file order
};

using MailcapList = std::vector<MailcapEntry>;

// Reads the next entry (or comment) of `text` from *pos, skipping blank
// lines and invalid entries (an entry without ';' adds the note "partshow:
// Ignoring invalid mailcap entry: %s").  False at the end of the text.
bool parse_mailcap_entry(std::string_view text, std::size_t* pos, MailcapEntry* entry,
                         std::vector<std::string>* notes);

// Appends every entry of the file at `host_path` to the list.  Returns the
// number of entries read, or -1 when the file cannot be read (*err).
[[nodiscard]] int read_mailcap_file(const std::string& host_path, MailcapList* list,
                                    std::vector<std::string>* notes, std::string* err);

// The files to try: MAILCAPS split at ';' when it is set, else
// `defaults`.  Names are in the package's path form.
std::vector<std::string> mailcap_search_path(const std::vector<std::string>& defaults);
// The viewer's defaults: "mailcap" (current directory), "c:\mail\partshow\mailcap".
std::vector<std::string> viewer_mailcap_defaults();

// Fills the list from the first file of `path` that can be read and yields
// at least one entry (comments count); later files are not read.  Returns 0,
// or -1 when no file gave entries (the list is then empty).
[[nodiscard]] int load_mailcap(MailcapList* list, const std::vector<std::string>& path,
                               std::vector<std::string>* notes);

// The mailcaps a terminal program reads: the files MAILCAPS names (the
// first that gives entries) when it is set, else ~/.mailcap and /etc/mailcap
// together; then `package` (a host path, may be empty), last, so that its
// entries serve only where the user and the system name nothing usable.
void load_terminal_mailcaps(MailcapList* list, const std::string& package,
                            std::vector<std::string>* notes);

// One entry in mailcap syntax, with its line end, appended to *out.
void write_mailcap_entry(const MailcapEntry& entry, std::string* out);
// Every entry, comments included, in order.
std::string write_mailcap(const MailcapList& list);

// Whether the entry's type matches a content type (lower case): the same
// text (the entry's trailing blanks ignored), or "major/*" for a content
// type "major/...".  Comments and a bare "*" match nothing.
bool mailcap_type_matches(const MailcapEntry& entry, std::string_view content_type);
// The first entry that matches, or nullptr.  The test is not run here.
const MailcapEntry* find_mailcap_entry(const MailcapList& list, std::string_view content_type);
// The first entry whose type text is exactly `type`, or nullptr.
const MailcapEntry* find_mailcap_type(const MailcapList& list, std::string_view type);

// A field by name: "test", "command", or an extra field (exact name).
std::optional<std::string> mailcap_field(const MailcapEntry& entry, std::string_view name);

}  // namespace vek
