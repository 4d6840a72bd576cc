// The settings saver.  The file is written in one piece into a string
// first: the order of the settings, the comment blocks and the line wrapping
// of the two lists are all fixed, and building the text apart from the
// writing lets the writing be all-or-nothing.
#include "config/save_settings.h"

#include <cerrno>
#include <cstdio>

#include "env/errno.h"
#include "env/strings.h"
#include "platform/fs.h"
#include "platform/replace_file.h"

namespace vek {
namespace {

// Filled by the failed lambda in save_settings with the path of the file operation that failed and
// the name of its error.
constexpr const char* CANT_SAVE = "Can't save configuration! Can't write to %s [%s].";
// The header is three fixed pieces. HEADER_2_NAMED is used when fullname is not empty and HEADER_2
// when it is, so the user's name appears in the second header line only when one is set.
constexpr std::string_view HEADER_1 = "#\n# .vek/vekrc - options file for the VEK mail system\n#\n";
constexpr const char* HEADER_2_NAMED = "# Saved automatically by VEK %s for %s\n#\n\n";
constexpr const char* HEADER_2 = "# Saved automatically by VEK %s\n#\n";
constexpr std::string_view HEADER_3 =
    "# For yes/no settings with ?, ON means yes, OFF means no\n\n";
// Written as the sortby value when sort_word gets a number outside 1..7 and -7..-1.
constexpr std::string_view UNKNOWN_SORT = "*UNKNOWN-SORT-PARAMETER*";
// Appended right after the last weedout item. The leading tab keeps it on a line the reader treats
// as list text, and the reader's add_weeds stops at this word, so it closes the user's weed list.
constexpr std::string_view END_OF_USER_HEADERS = "\t\"*end-of-user-headers*\"\n\n";
constexpr int SETTINGS_MODE = 0600;  // private: it names servers and commands
constexpr int WRAP_COLUMN = 78;      // list lines are wrapped before passing it
// Where the column count restarts after "\n\t", counting the tab as eight columns.
constexpr int CONTINUATION_COLUMN = 8;

// The keys the information file may describe.  `signature` is known but
// never written: the two signature keys carry its value.
constexpr std::string_view SAVER_KEYS[] = {
    "alternatives", "alwaysdelete",
    "alwayskeep",   "alwaysstore",
    "arrow",        "ask",
    "askcc",        "attribution",
    "autocopy",     "bounceback",
    "calendar",     "copy",
    "editor",       "escape",
    "forcename",    "forms",
    "fullname",     "keepempty",
    "keypad",       "localsignature",
    "maildir",      "menu",
    "movepage",     "names",
    "noheader",     "pager",
    "pointnew",     "prefix",
    "print",        "promptafter",
    "receivedmail", "remotesignature",
    "resolve",      "savename",
    "sentmail",     "shell",
    "sigdashes",    "signature",
    "softkeys",     "sortby",
    "timeout",      "titles",
    "tmpdir",       "userlevel",
    "warnings",     "weed",
    "weedout",      "printsep",
    "monochrome",   "privacymode",
    "privacycom1",  "privacycmd1",
    "privacycom2",  "privacycmd2",
    "privacycom3",  "privacycmd3",
    "messagesep",   "poptime",
    "popserver",    "popsignature",
    "popcommand",   "smtpcommand",
    "smtpserver",   "passwordcommand",
    "tlstrustfile", "tlsfingerprint",
    "popkeep",
};

// Indexed by sortby - 1 in sort_word. The REVERSE table there follows the same order, so n and -n
// name the same field.
constexpr std::string_view SORT_WORDS[] = {"Sent",    "Received", "From",   "Lines",
                                           "Subject", "Status",   "Mailbox"};

// Linear search. read_info_comments uses it so that only blocks for keys the saver knows are kept,
// and a key line must match a name here exactly.
bool is_saver_key(std::string_view name) {
  for (auto k : SAVER_KEYS)
    if (k == name) return true;
  return false;
}

// Blanks become '_', which the reader turns back into blanks.
std::string blanks_to_underscores(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == ' ') c = '_';
  return out;
}

// Builds the settings text in out. Each entry is preceded by its key's comment block from
// comments, if there is one. comments is held by reference, so the map must outlive the Writer; in
// settings_text it is the caller's argument.
struct Writer {
  const InfoComments& comments;
  std::string out;

  // When the key has no block, nothing is added. This is how a missing information file just
  // leaves the comments out.
  void comment(std::string_view key) {
    auto it = comments.find(key);
    if (it != comments.end()) out += it->second;
  }
  // One entry is "key = value" followed by a blank line. For example, text("editor", "ws") appends
  // the editor block and then "editor = ws\n\n".
  void text(std::string_view key, std::string_view value) {
    comment(key);
    ((((out += key) += " = ") += value) += "\n\n");
  }
  // Any nonzero value is written as ON, so a value of 2 reads back as 1 through parse_yes_no.
  void yes_no(std::string_view key, int value) { text(key, value != 0 ? "ON" : "OFF"); }
  void number(std::string_view key, long long value) { text(key, std::to_string(value)); }

  // A list line: "key = " and the items, wrapped onto lines that begin with
  // a tab (which no key does, so the reader continues the list).
  template <typename Item>
  void list(std::string_view key, const std::vector<std::string>& items, std::size_t first,
            int extra, Item item) {
    // Unlike text(), this writes no line end after the last item; the callers add what follows.
    comment(key);
    (out += key) += " = ";
    // The starting column is the key length plus 4, so "weedout" starts at column 11.
    int column = static_cast<int>(key.size()) + 4;
    for (std::size_t i = first; i < items.size(); ++i) {
      // The width is the raw item length plus what the caller passes as extra: 4 for weedout and 3
      // for alternatives.
      const int width = static_cast<int>(items[i].size()) + extra;
      // The test runs before each item is written, so even the first item can move to a new line.
      // For example, at column 11 an item of width 70 gives 81 > 78, so it starts "\n\t" at column
      // 8. An item wider than 70 still goes out whole on its own line.
      if (column + width > WRAP_COLUMN) {
        out += "\n\t";
        column = CONTINUATION_COLUMN;
      }
      out += item(items[i]);
      column += width;
    }
  }
};

}  // namespace

// Walks the text line by line. '#' lines are appended to the current block, any other line ends
// that block, and a line equal to a saver key starts a new block. Comment lines before the first
// key line belong to no key and are dropped.
InfoComments read_info_comments(std::string_view text) {
  InfoComments result;
  std::string* block = nullptr;  // the comments of the last key line
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // When the last line has no '\n', find gives npos and the whole rest is taken, which ends the
    // loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Carriage returns are removed wherever they occur, not only at the end, so files with CR LF
    // endings give clean keys.
    std::string clean;
    for (char c : line)
      if (c != '\r') clean += c;
    // Tested before the length check, so a lone "#" is kept as a comment line of the current
    // block.
    if (!clean.empty() && clean.front() == '#') {
      if (block) (*block += clean) += '\n';
      continue;
    }
    // Any non-comment line detaches what follows. A blank line between a key and its '#' lines
    // leaves that key with an empty block.
    block = nullptr;
    if (clean.size() < 2 || clean.front() == ' ' || clean.front() == '\t') continue;
    // The whole line must equal the key, so a key followed by trailing blanks is not a key line.
    if (is_saver_key(clean)) {
      // operator[] inserts the key on first sight. A pointer into a std::map element stays valid
      // while later keys are inserted.
      block = &result[clean];
      block->clear();  // a key described twice: the later block counts
    }
  }
  return result;
}

// Works byte by byte on the unsigned value, so eight-bit characters are octal-escaped rather than
// sign-extended. For example, byte 0xE9 becomes "\351", which the reader turns back into 3*64 +
// 5*8 + 1 = 233.
std::string escape_separator(std::string_view text) {
  std::string out;
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Backslashes are doubled first. The reader's default case turns "\\" back into one backslash.
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= '!' && c <= '~') {
      out += ch;
    } else if (c == '\n') {
      // "\n" and "\r" match the escapes that unescape_separator reads back.
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      // "%03o" always gives exactly three digits for a byte, with a maximum of "377". The reader
      // reads at most three digits, so a digit that follows is not absorbed: a blank followed by
      // '1' becomes "\0401" and reads back as a blank and then '1'.
      out += format_text("\\%03o", static_cast<unsigned>(c));
    }
  }
  return out;
}

// Maps the signed sort order to its word; a negative value means the reverse order of the same
// field.
std::string_view sort_word(int sortby) {
  static constexpr std::string_view REVERSE[] = {
      "Reverse-Sent",    "Reverse-Received", "Reverse-From",   "Reverse-Lines",
      "Reverse-Subject", "Reverse-Status",   "Reverse-Mailbox"};
  // For example, sortby 3 gives SORT_WORDS[2], "From".
  if (sortby >= 1 && sortby <= 7) return SORT_WORDS[sortby - 1];
  // For example, -3 gives REVERSE[2], "Reverse-From".
  if (sortby <= -1 && sortby >= -7) return REVERSE[-sortby - 1];
  return UNKNOWN_SORT;
}

std::string settings_text(const RcOptions& o, std::string_view version,
                          const InfoComments& comments) {
  Writer w{comments, {}};
  // Copied so that c_str() has a terminated string; a string_view may not end in a null.
  const std::string v(version);
  w.out += HEADER_1;
  w.out += o.fullname.empty() ? format_text(HEADER_2, v.c_str())
                              : format_text(HEADER_2_NAMED, v.c_str(), o.fullname.c_str());
  w.out += HEADER_3;

  // Path settings write .written, the form the user typed, not the expanded one, so '$' names and
  // "=name" forms survive a save.
  w.text("calendar", o.calendar.written);
  w.text("editor", o.editor);
  // The escape character goes out as a one-character value; the reader takes the value's first
  // character.
  w.text("escape", std::string(1, o.escape));
  w.text("fullname", o.fullname);
  w.text("receivedmail", o.receivedmail.written);
  w.text("maildir", o.maildir.written);
  w.text("tmpdir", o.tmpdir);
  w.text("pager", o.pager.written);
  // Blanks are stored as '_' so that the value reads back through the reader's
  // underscores_to_spaces as the same text.
  w.text("prefix", blanks_to_underscores(o.prefix));
  w.text("print", o.print.written);
  w.text("sentmail", o.sentmail.written);
  w.text("shell", o.shell.written);
  w.text("localsignature", o.localsignature.written);
  w.text("remotesignature", o.remotesignature.written);

  w.yes_no("sigdashes", o.sigdashes);
  w.text("sortby", sort_word(o.sortby));

  w.yes_no("alwaysdelete", o.alwaysdelete);
  w.yes_no("alwaysstore", o.alwaysstore);
  w.yes_no("alwayskeep", o.alwayskeep);
  w.yes_no("arrow", o.arrow);
  w.yes_no("ask", o.ask);
  w.yes_no("askcc", o.askcc);
  w.yes_no("askmime", o.askmime);
  w.text("attribution", o.attribution);
  w.yes_no("autocopy", o.autocopy);
  w.number("bounceback", o.bounceback);
  w.yes_no("copy", o.copy);
  w.yes_no("forcename", o.forcename);
  w.yes_no("forms", o.forms);
  w.yes_no("keepempty", o.keepempty);
  w.yes_no("keypad", o.keypad);
  w.yes_no("menu", o.menu);
  w.yes_no("movepage", o.movepage);
  w.yes_no("names", o.names);
  w.yes_no("noheader", o.noheader);
  w.yes_no("pointnew", o.pointnew);
  w.yes_no("promptafter", o.promptafter);
  w.yes_no("resolve", o.resolve);
  w.yes_no("savename", o.savename);
  w.yes_no("softkeys", o.softkeys);

  w.number("poptime", o.poptime);
  w.text("popserver", o.popserver);
  // No password is written, not even scrambled: passwordcommand fetches it.
  w.yes_no("popkeep", o.popkeep);
  w.text("popcommand", o.popcommand);
  w.text("smtpserver", o.smtpserver);
  w.text("smtpcommand", o.smtpcommand);
  w.text("passwordcommand", o.passwordcommand);
  w.text("tlstrustfile", o.tlstrustfile.written);
  w.text("tlsfingerprint", o.tlsfingerprint);
  w.yes_no("monochrome", o.monochrome);
  w.number("privacymode", o.privacymode);
  // The six privacy texts use the same blank-to-'_' form, which take_privacy undoes.
  w.text("privacycom1", blanks_to_underscores(o.privacycom1));
  w.text("privacycmd1", blanks_to_underscores(o.privacycmd1));
  w.text("privacycom2", blanks_to_underscores(o.privacycom2));
  w.text("privacycmd2", blanks_to_underscores(o.privacycmd2));
  w.text("privacycom3", blanks_to_underscores(o.privacycom3));
  w.text("privacycmd3", blanks_to_underscores(o.privacycmd3));

  w.number("timeout", o.timeout);
  w.yes_no("titles", o.titles);
  w.number("userlevel", o.userlevel);
  w.yes_no("warnings", o.warnings);

  // An unset separator is written with an empty value. The reader skips empty-valued lines, so on
  // reading back the default stays.
  w.text("printsep", escape_separator(o.printsep.value_or("")));
  w.text("messagesep", escape_separator(o.messagesep.value_or("")));
  w.yes_no("weed", o.weed);

  // The user's weed entries follow the marker after the defaults.
  std::size_t first = 0;
  // Entries up to and including the marker are the defaults from set_default_settings and are not
  // written. Without a marker, first stays 0 and every entry is written.
  for (std::size_t i = 0; i < o.weedout.size(); ++i) {
    if (o.weedout[i] == WEED_DEFAULTS_END) {
      first = i + 1;
      break;
    }
  }
  // Each entry is quoted with a blank after it. The reader cuts words at quotes and blanks, which
  // is why the entries' own blanks become '_'.
  w.list("weedout", o.weedout, first, 4,
         [](const std::string& e) { return "\"" + blanks_to_underscores(e) + "\" "; });
  w.out += END_OF_USER_HEADERS;

  // The whole alternatives entry, comment block included, is left out when the list is empty.
  if (!o.alternatives.empty()) {
    w.list("alternatives", o.alternatives, 0, 3, [](const std::string& a) { return a + "  "; });
    w.out += "\n\n";
  }
  return w.out;
}

// Returns 0 on success or -1 with *err set; err must point to a string. The text is built
// completely before any file is touched.
int save_settings(const RcOptions& o, const SaveNames& n, std::string* err) {
  InfoComments comments;
  std::string info;
  // Comments are used only when reading the information file returns 0; on any failure comments
  // stays empty and the saving goes on.
  if (platform::read_whole_file(n.info, &info) == 0) comments = read_info_comments(info);
  const std::string text = settings_text(o, n.version, comments);

  auto failed = [&](const platform::FileFailure& f) {
    *err = format_text(CANT_SAVE, f.path.c_str(), error_name(f.error).c_str());
    return -1;
  };
  platform::FileFailure f;
  std::string temp;
  // The new text goes to a temporary file whose name comes back in temp. If this fails, nothing
  // else has been changed.
  if (platform::write_beside(n.settings, text, SETTINGS_MODE, &temp, &f) != 0) return failed(f);
  // The backup keeps the file from before the first save (the user's own,
  // with his comments); later saves leave it alone.
  if (platform::file_exists(n.settings) &&
      platform::copy_to_new_file(n.settings, n.backup, SETTINGS_MODE, &f) != 0 &&
      f.error != EEXIST) {
    (void)platform::remove_file(temp);
    // EEXIST means a backup is already there, which is the normal case after the first save. Any
    // other copy failure removes the temporary file and returns with the settings file untouched.
    return failed(f);
  }
  // The rename comes last, so the settings file is replaced only after the backup step has
  // succeeded or been found unnecessary.
  if (platform::rename_over(temp, n.settings, &f) != 0) {
    (void)platform::remove_file(temp);
    return failed(f);
  }
  // Success: the temporary name no longer exists because it was renamed onto n.settings.
  return 0;
}

}  // namespace vek
