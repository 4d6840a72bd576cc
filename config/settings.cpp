// Reading the settings file.  The keys come in five groups, tried in this
// order: the path, command and text settings with the POP keys; the
// received folder; the escape character, attribution, numbers and lists;
// the yes/no settings and the keys with rules of their own; the privacy
// keys.  Every key is matched exactly except the last two rules of the
// yes/no group ("form..." and "menu..."), so a synonym such as "page" can
// never be mistaken for "movepage".
#include "config/settings.h"

#include <climits>
#include <cstdio>
#include <initializer_list>

#include "env/strings.h"
#include "platform/system.h"

namespace vek {
namespace {

// --- texts --------------------------------------------------------------
constexpr const char* CANT_UNDERSTAND_LINE =
    "I can't understand line %d in your \"vek.rc\" file:\n> %s\n";
// Formatted with the value as written and the reader's line number; sortby keeps its earlier
// value.
constexpr const char* BAD_SORT_KEY =
    "I can't understand sort key %s in line %d in your \"vek.vek\" file\n";
// Shown when a signature value is "on" or "off" in any case; neither signature is changed.
constexpr std::string_view OBSOLETE_SIGNATURE =
    "\"signature\" used in obsolete way in .vek/vekrc file. Ignored!\n\r"
    "\t(Signature should specify the filename to use rather than on/off.)\n\r\n";
// Formatted with MAX_BOUNCEBACK. The value is then set to 0.
constexpr const char* BOUNCEBACK_TOO_BIG =
    "Warning: bounceback is set to greater than %d (max-hops). Ignored.\n";
// Shown for any negative poptime, which take_string_setting then sets to 0.
constexpr std::string_view NEGATIVE_POPTIME =
    "Warning: poptime is less than 0; timed fetching is off.\n";
constexpr std::string_view TIMEOUT_TOO_SMALL =
    "Warning: timeout is set to less than 10 seconds. Ignored.\n";
// Shown when a weedout word would go beyond MAX_WEED_ENTRIES; the line becomes FATAL.
constexpr std::string_view TOO_MANY_WEEDS = "Too many weed headers!  Leaving...\n";
// Formatted with the name that could not be expanded; Line::expand then marks the line fatal.
constexpr const char* CANT_EXPAND = "\n\rCan't expand environment variable '%s'.\n\r";

// --- file names and fixed values ----------------------------------------
constexpr std::string_view DEFAULT_TMPDIR = "$E\\tmp";
// Used only when the SHELL environment variable is not set; PAGER, EDITOR and TMPDIR work the same
// way with the defaults below.
constexpr std::string_view DEFAULT_SHELL = "command.com /c";
constexpr std::string_view DEFAULT_PAGER = "builtin+";
constexpr std::string_view DEFAULT_EDITOR = "ws";
constexpr std::string_view DEFAULT_PRINT = "print %s";
// A weedout word equal to this ends the list. The saver writes it after the user's entries, and
// any words after it on the same line are ignored.
constexpr std::string_view END_OF_USER_HEADERS = "*end-of-user-headers*";
// Tab, blank, comma, and double and single quotes all separate list words, so the quotes the saver
// puts around weed entries disappear on reading.
constexpr std::string_view LIST_CUT = "\t ,\"'";
// The list ends with WEED_DEFAULTS_END. The saver looks for it to skip the defaults, is_weeded
// passes over it, and all of these entries count toward MAX_WEED_ENTRIES.
constexpr std::string_view DEFAULT_WEEDS[] = {
    ">From",       "In-Reply-To:",  "References:", "Newsgroups:", "Received:", "Apparently-To:",
    "Message-Id:", "Content-Type:", "From",        "X-Mailer:",   "Status:",   WEED_DEFAULTS_END,
};

std::string underscores_to_spaces(std::string_view value) {
  std::string out(value);
  for (char& c : out)
    if (c == '_') c = ' ';
  return out;
}

// --- one line -----------------------------------------------------------
struct Line {
  // Gathers everything one line needs. The take_* functions write into o and r through these
  // references, and messages collects what is to be shown.
  RcOptions& o;
  const Names& n;
  SettingsReader& r;
  std::string_view key;    // lower case, '_' read as '-'
  std::string_view value;  // trimmed, not empty
  std::string_view text;   // the whole line, for messages
  std::string* messages;
  // Set by expand or by a full weed list. read_settings_line turns it into LineStatus::FATAL after
  // the key has been handled.
  bool fatal = false;

  // Each warning also counts as an error in the reader.
  void warn(std::string_view m) {
    ++r.errors;
    messages->append(m);
  }
  // Exact comparison with each name, so synonyms must be listed in full.
  bool is(std::initializer_list<std::string_view> names) const {
    for (auto name : names)
      if (key == name) return true;
    return false;
  }
  // The expanded form; an unexpandable '$' name makes the line fatal.
  std::string expand(std::string_view in) {
    std::string out, bad;
    if (!expand_config_path_checked(n, in, &out, &bad)) {
      messages->append(format_text(CANT_EXPAND, bad.c_str()));
      fatal = true;
    }
    return out;
  }
  // Keeps both forms. written is the text exactly as typed, which the saver writes back; expanded
  // is the form the program uses.
  void set_path(RcPath& p) {
    p.written = std::string(value);
    p.expanded = expand(value);
  }
};

// Adds the words of a weedout value; false when the list is full.
bool add_weeds(Line& l, std::string_view text) {
  // Splits text into words at LIST_CUT characters. The limit counts entries already in the list,
  // the defaults included, and is checked before each push. Words pushed before the limit is hit
  // stay in the list.
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = text.find_first_not_of(LIST_CUT, i);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find_first_of(LIST_CUT, start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(start, end - start);
    if (word == END_OF_USER_HEADERS) break;
    if (static_cast<int>(l.o.weedout.size()) >= MAX_WEED_ENTRIES) {
      l.messages->append(TOO_MANY_WEEDS);
      l.fatal = true;
      return false;
    }
    l.o.weedout.push_back(underscores_to_spaces(word));
    i = end;
  }
  return true;
}

// Same word splitting as add_weeds, but with no limit, no end marker and no '_' conversion.
void add_alternatives(Line& l, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = text.find_first_not_of(LIST_CUT, i);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find_first_of(LIST_CUT, start);
    if (end == std::string_view::npos) end = text.size();
    l.o.alternatives.emplace_back(text.substr(start, end - start));
    i = end;
  }
}

// The path, command and text settings and the POP keys.
bool take_string_setting(Line& l) {
  RcOptions& o = l.o;
  if (l.is({"maildir", "folders"})) {
    l.set_path(o.maildir);
  } else if (l.is({"tmpdir"})) {
    o.tmpdir = l.expand(l.value);
    // Makes sure the directory ends in a separator. For example, "C:\TMP" becomes "C:\TMP\", while
    // "C:/TMP/" is left as it is.
    if (o.tmpdir.empty() || (o.tmpdir.back() != '/' && o.tmpdir.back() != '\\')) o.tmpdir += '\\';
  } else if (l.is({"fullname", "name", "username"})) {
    o.fullname = std::string(l.value);
  } else if (l.is({"prefix"})) {
    o.prefix = underscores_to_spaces(l.value);
  } else if (l.is({"shell"})) {
    l.set_path(o.shell);
  } else if (l.is({"printsep"})) {
    o.printsep = unescape_separator(l.value);
  } else if (l.is({"sortby", "sort"})) {
    // On an unknown name, sortby keeps its previous value and a warning is counted.
    if (!parse_sort_name(l.value, &o.sortby))
      l.warn(format_text(BAD_SORT_KEY, std::string(l.value).c_str(), l.r.line_number));
  } else if (l.is({"editor", "mailedit"})) {
    // The line sets both the configured editor and the one in use.
    o.editor = o.editor_in_use = std::string(l.value);
  } else if (l.is({"sentmail", "savemail", "saveto"})) {
    l.set_path(o.sentmail);
    // Tells finish_folder_settings that sentmail was given and so must not get the default.
    l.r.sent_read = true;
  } else if (l.is({"calendar"})) {
    l.set_path(o.calendar);
  } else if (l.is({"print", "printmail"})) {
    l.set_path(o.print);
  } else if (l.is({"pager", "page"})) {
    l.set_path(o.pager);
    // Compares the expanded value. This line can set pager_clear_screen but never clears it.
    if (o.pager.expanded == "builtin+" || o.pager.expanded == "internal+")
      o.pager_clear_screen = true;
  } else if (l.is({"signature"})) {
    // Any other value is a path used for both signatures; remotesignature receives a copy of the
    // whole RcPath.
    const std::string v = lower_copy(l.value);
    if (v == "on" || v == "off") {
      l.warn(OBSOLETE_SIGNATURE);
    } else {
      l.set_path(o.localsignature);
      o.remotesignature = o.localsignature;
    }
  } else if (l.is({"localsignature"})) {
    l.set_path(o.localsignature);
  } else if (l.is({"remotesignature"})) {
    l.set_path(o.remotesignature);
  } else if (l.is({"messagesep"})) {
    o.messagesep = unescape_separator(l.value);
  } else if (l.is({"poptime"})) {
    o.poptime = parse_integer(l.value);
    // Left negative, every key would count as due and fetch again.
    if (o.poptime < 0) {
      l.warn(NEGATIVE_POPTIME);
      o.poptime = 0;
    }
  } else if (l.is({"popserver"})) {
    o.popserver = std::string(l.value);
  } else if (l.is({"popsignature"})) {
    o.popsignature = std::string(l.value);
  } else if (l.is({"popcommand"})) {
    o.popcommand = std::string(l.value);
  } else if (l.is({"smtpcommand"})) {
    o.smtpcommand = std::string(l.value);
  } else if (l.is({"smtpserver"})) {
    o.smtpserver = std::string(l.value);
  } else if (l.is({"passwordcommand"})) {
    o.passwordcommand = std::string(l.value);
  } else if (l.is({"tlstrustfile"})) {
    l.set_path(o.tlstrustfile);
  } else if (l.is({"tlsfingerprint"})) {
    o.tlsfingerprint = std::string(l.value);
  } else {
    return false;
  }
  return true;
}

bool take_received(Line& l) {
  // Lets finish_folder_settings know that receivedmail was given.
  if (!l.is({"receivedmail", "mailbox"})) return false;
  l.set_path(l.o.receivedmail);
  l.r.received_read = true;
  return true;
}

bool take_number_or_list(Line& l) {
  RcOptions& o = l.o;
  if (l.is({"escape"})) {
    // The value is never empty here, because read_settings_line returns before the groups on an
    // empty value.
    o.escape = l.value.front();
  } else if (l.is({"attribution"})) {
    o.attribution = std::string(l.value);
  } else if (l.is({"bounceback", "bounce"})) {
    // Values above MAX_BOUNCEBACK become 0 with a warning; negative values are kept as they are.
    o.bounceback = parse_integer(l.value);
    if (o.bounceback > MAX_BOUNCEBACK) {
      l.warn(format_text(BOUNCEBACK_TOO_BIG, MAX_BOUNCEBACK));
      o.bounceback = 0;
    }
  } else if (l.is({"userlevel"})) {
    o.userlevel = parse_integer(l.value);
  } else if (l.is({"timeout"})) {
    // Any value below MIN_TIMEOUT, negatives included, is replaced by 0 with a warning.
    o.timeout = parse_integer(l.value);
    if (o.timeout < MIN_TIMEOUT) {
      l.warn(TIMEOUT_TOO_SMALL);
      o.timeout = 0;
    }
  } else if (l.is({"weedout"})) {
    // The return value is not needed here: a full list has already set l.fatal, which the caller
    // reports.
    add_weeds(l, l.value);
  } else if (l.is({"alternatives"})) {
    add_alternatives(l, l.value);
  } else {
    return false;
  }
  return true;
}

// Ties a key and its optional synonym to an int member of RcOptions, set through a
// pointer-to-member.
struct YesNoKey {
  std::string_view key, synonym;  // synonym "" when none
  int RcOptions::*field;
};
// Searched before the special rules in take_yes_no, with both key and synonym matched exactly.
constexpr YesNoKey YES_NO_KEYS[] = {
    {"alwayskeep", "", &RcOptions::alwayskeep},
    {"alwaysstore", "store", &RcOptions::alwaysstore},
    {"alwaysdelete", "delete", &RcOptions::alwaysdelete},
    {"ask", "question", &RcOptions::ask},
    {"keepempty", "keep", &RcOptions::keepempty},
    {"askcc", "cc", &RcOptions::askcc},
    {"askmime", "", &RcOptions::askmime},
    {"autocopy", "", &RcOptions::autocopy},
    {"copy", "auto-cc", &RcOptions::copy},
    {"forcename", "", &RcOptions::forcename},
    {"savename", "savebyname", &RcOptions::savename},
    {"noheader", "", &RcOptions::noheader},
    {"names", "", &RcOptions::names},
    {"sigdashes", "", &RcOptions::sigdashes},
    {"weed", "", &RcOptions::weed},
    {"titles", "", &RcOptions::titles},
    {"promptafter", "", &RcOptions::promptafter},
    {"resolve", "", &RcOptions::resolve},
    {"pointnew", "", &RcOptions::pointnew},
    {"movepage", "movewhenpaged", &RcOptions::movepage},
    {"keypad", "hpkeypad", &RcOptions::keypad},
    {"warnings", "warning", &RcOptions::warnings},
    {"monochrome", "", &RcOptions::monochrome},
    {"popkeep", "", &RcOptions::popkeep},
};

// The value is parsed before the key is looked up, so a key not found here simply falls through to
// take_privacy.
bool take_yes_no(Line& l) {
  RcOptions& o = l.o;
  const int yes = parse_yes_no(l.value) ? 1 : 0;
  for (const auto& k : YES_NO_KEYS) {
    if (l.key == k.key || (!k.synonym.empty() && l.key == k.synonym)) {
      o.*k.field = yes;
      return true;
    }
  }
  if (l.is({"softkeys", "hpsoftkeys"})) {
    o.softkeys = yes;
    // Turning softkeys on also turns keypad on; turning it off leaves keypad alone.
    if (yes) o.keypad = 1;
  } else if (l.is({"arrow"})) {
    // The value is added: "on" adds 1 and "off" adds 0. So an arrow already at 1 stays 1 after
    // "arrow = off", and two "on" lines give 2.
    o.arrow += yes;  // an arrow turned on elsewhere stays on
  } else if (l.is({"alwaysleave"})) {
    o.alwayskeep = yes;
    // The two are set opposite: "alwaysleave = on" gives alwayskeep 1 and alwaysstore 0, and "off"
    // gives 0 and 1.
    o.alwaysstore = !yes;
  } else if (l.key.starts_with("form")) {
    o.forms = yes ? 2 : 0;
  } else if (l.key.starts_with("menu")) {
    if (o.menu) o.menu = yes;  // once off (-m or an earlier line), off for good
  } else {
    return false;
  }
  return true;
}

// Handles the number privacymode and the six privacy texts, whose '_' characters become blanks.
bool take_privacy(Line& l) {
  RcOptions& o = l.o;
  struct Text {
    std::string_view key;
    std::string RcOptions::*field;
  };
  static constexpr Text TEXTS[] = {
      {"privacycom1", &RcOptions::privacycom1}, {"privacycmd1", &RcOptions::privacycmd1},
      {"privacycom2", &RcOptions::privacycom2}, {"privacycmd2", &RcOptions::privacycmd2},
      {"privacycom3", &RcOptions::privacycom3}, {"privacycmd3", &RcOptions::privacycmd3},
  };
  if (l.is({"privacymode"})) {
    o.privacymode = parse_integer(l.value);
    return true;
  }
  for (const auto& t : TEXTS) {
    if (l.key == t.key) {
      o.*t.field = underscores_to_spaces(l.value);
      return true;
    }
  }
  return false;
}

}  // namespace

// --- value forms ----------------------------------------------------------

bool parse_yes_no(std::string_view value) {
  // Only the start of the value is checked, so "Yes please" and "onward" count as yes, while "1"
  // or "y" count as no.
  const std::string v = lower_copy(value);
  return v.starts_with("on") || v.starts_with("yes") || v.starts_with("true");
}

// Skips leading white space, reads one optional sign and then digits. For example, "  -42abc"
// gives -42 and "abc" gives 0. Large values saturate: "99999999999" gives INT_MAX, and with a
// minus sign it gives -INT_MAX.
int parse_integer(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && (is_blank(value[i]) || value[i] == '\n' || value[i] == '\r' ||
                              value[i] == '\f' || value[i] == '\v'))
    ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  long long v = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    v = v * 10 + (value[i] - '0');
    if (v > INT_MAX) v = INT_MAX;  // saturate rather than overflow
  }
  return static_cast<int>(negative ? -v : v);
}

// An optional "reverse-" or "rev-" prefix makes the order negative. For example, "Rev-Sender"
// gives -SORT_SENDER. *order is written only when the function returns true.
bool parse_sort_name(std::string_view value, int* order) {
  struct Name {
    std::string_view name;
    int order;
  };
  static constexpr Name NAMES[] = {
      {"sent", SORT_SENT},       {"from", SORT_SENDER},    {"sender", SORT_SENDER},
      {"size", SORT_SIZE},       {"lines", SORT_SIZE},     {"subject", SORT_SUBJECT},
      {"mailbox", SORT_MAILBOX}, {"folder", SORT_MAILBOX}, {"status", SORT_STATUS},
  };
  std::string v = lower_copy(value);
  int sign = 1;
  for (std::string_view reverse_prefix : {"reverse-", "rev-"}) {
    if (v.starts_with(reverse_prefix)) {
      v.erase(0, reverse_prefix.size());
      sign = -1;
      break;
    }
  }
  // After a reverse prefix, any word starting with "rec" means received, such as "rev-recv".
  // Without the prefix, only "received" or "recieved" is accepted.
  if (sign < 0 ? v.starts_with("rec") : (v == "received" || v == "recieved")) {
    *order = sign * SORT_RECEIVED;
    return true;
  }
  for (const auto& n : NAMES) {
    if (v == n.name) {
      *order = sign * n.order;
      return true;
    }
  }
  return false;
}

// A backslash at the very end is kept as it is. "\f", "\n", "\r" and "\t" become control
// characters, digits are read as octal, and any other character after a backslash stands for
// itself, so "\\" gives one backslash.
std::string unescape_separator(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char c = value[++i];
    switch (c) {
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      default:
        if (c >= '0' && c <= '9') {
          // Up to three digits read as octal; 8 and 9 count as octal digits.
          int v = 0;
          int digits = 0;
          // For example, "\101" gives 65, and "\777" gives 511, which is masked to 255. The digit
          // 9 counts as 9, so "\19" gives 8 + 9 = 17.
          while (digits < 3 && i < value.size() && value[i] >= '0' && value[i] <= '9') {
            v = v * 8 + (value[i] - '0');
            ++i;
            ++digits;
          }
          // Steps back one place because the for loop's ++i moves past the last digit read.
          --i;
          out += static_cast<char>(v & 0xFF);
        } else {
          out += c;
        }
    }
  }
  return out;
}

// Matches entries from the start of the header line, case sensitively. The marker entry is
// skipped, and both the default and the user's entries take part.
bool is_weeded(const RcOptions& o, std::string_view header_line) {
  for (const auto& entry : o.weedout)
    if (entry != WEED_DEFAULTS_END && header_line.starts_with(entry)) return true;
  return false;
}

// --- the reader -----------------------------------------------------------

void set_default_settings(RcOptions& o, const Names& n) {
  o.weedout.assign(std::begin(DEFAULT_WEEDS), std::end(DEFAULT_WEEDS));
  o.alternatives.clear();
  o.localsignature = RcPath{};
  o.remotesignature = RcPath{};
  std::string env;
  const std::string shell = platform::get_env("SHELL", &env) ? env : std::string(DEFAULT_SHELL);
  o.shell = RcPath{shell, shell};
  const std::string pager = platform::get_env("PAGER", &env) ? env : std::string(DEFAULT_PAGER);
  o.pager = RcPath{pager, pager};
  o.editor = platform::get_env("EDITOR", &env) ? env : std::string(DEFAULT_EDITOR);
  o.editor_in_use = o.editor;
  // The TMPDIR value, or the default, is expanded and then given a trailing separator in the same
  // way as the tmpdir key.
  o.tmpdir = expand_config_path(n, platform::get_env("TMPDIR", &env) ? env : DEFAULT_TMPDIR);
  if (o.tmpdir.empty() || (o.tmpdir.back() != '/' && o.tmpdir.back() != '\\')) o.tmpdir += '\\';
  o.print = RcPath{std::string(DEFAULT_PRINT), std::string(DEFAULT_PRINT)};
  // maildir and calendar are derived from the expanded home directory. Their written form is the
  // expanded one, so the saver writes full paths unless the file gave its own.
  const std::string home = expand_config_path(n, n.home);
  o.maildir.expanded = expand_config_path(n, home + "/folders");
  o.maildir.written = o.maildir.expanded;
  o.calendar.expanded = expand_config_path(n, home + "/");
  o.calendar.written = o.calendar.expanded;
}

LineStatus read_settings_line(RcOptions& o, const Names& n, SettingsReader& r,
                              std::string_view text, std::string* messages) {
  // Counted before any skip, so messages cite the line's place in the file.
  ++r.line_number;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.size() < 2 || text.front() == '#') return LineStatus::SKIPPED;

  std::string key;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
    if (!word) break;
    key += c == '_' ? '-' : ascii_lower(c);
  }
  // For example, in "editor=vi" the '=' is consumed here and the optional '=' test finds none. In
  // "editor = vi" the blank is consumed instead. '_' in keys is read as '-', so "Auto_CC" matches
  // "auto-cc".
  if (i < text.size()) ++i;  // the character that ends the key, whatever it is
  while (i < text.size() && is_blank(text[i])) ++i;
  if (i < text.size() && text[i] == '=') ++i;
  while (i < text.size() && is_blank(text[i])) ++i;
  std::string_view value = text.substr(i);
  while (!value.empty() && (is_blank(value.back()) || value.back() == '\n')) value.remove_suffix(1);
  // An empty value leaves continuing unchanged, as comment lines do, so a list can continue past
  // them.
  if (value.empty()) return LineStatus::SKIPPED;

  Line l{o, n, r, key, value, text, messages};
  // The groups are tried in this order and the first one that takes the key wins.
  const bool taken = take_string_setting(l) || take_received(l) || take_number_or_list(l) ||
                     take_yes_no(l) || take_privacy(l);
  if (taken) {
    // Every taken key resets continuing, so only a weedout or alternatives line leaves a list
    // open.
    r.continuing = key == "weedout"        ? SettingsReader::List::WEEDOUT
                   : key == "alternatives" ? SettingsReader::List::ALTERNATIVES
                                           : SettingsReader::List::NONE;
    return l.fatal ? LineStatus::FATAL : LineStatus::TAKEN;
  }
  // A continuation line uses the whole text, not value, because key parsing would have eaten its
  // first word. The saver starts these lines with a tab, which gives an empty key that no group
  // takes.
  switch (r.continuing) {
    case SettingsReader::List::WEEDOUT:
      add_weeds(l, text);
      return l.fatal ? LineStatus::FATAL : LineStatus::CONTINUED;
    case SettingsReader::List::ALTERNATIVES:
      add_alternatives(l, text);
      return LineStatus::CONTINUED;
    case SettingsReader::List::NONE: break;
  }
  // Counted and reported with the line as read, without its line end.
  ++r.errors;
  messages->append(format_text(CANT_UNDERSTAND_LINE, r.line_number, std::string(text).c_str()));
  return LineStatus::NOT_UNDERSTOOD;
}

// Must run after the last line, since it depends on the received_read and sent_read flags and on
// the final maildir. If home cannot be expanded, its unexpanded text is used.
void finish_folder_settings(RcOptions& o, const Names& n, const SettingsReader& r) {
  std::string home, bad;
  if (!expand_config_path_checked(n, n.home, &home, &bad)) home = n.home;
  auto finish = [&](RcPath& p, bool read, std::string_view name) {
    // A folder not given in the file defaults to home + "\received" or home + "\sent".
    if (!read) p.written = p.expanded = home + "\\" + std::string(name);
    const char c = p.expanded.empty() ? '\0' : p.expanded.front();
    // A leading '+', '%' or '=' is replaced by the folder directory. For example, with maildir
    // expanded to "C:\MAIL", "=out" becomes "C:\MAIL\out", while written stays "=out".
    if (c == '+' || c == '%' || c == '=')
      p.expanded = o.maildir.expanded + "\\" + p.expanded.substr(1);
  };
  finish(o.receivedmail, r.received_read, "received");
  finish(o.sentmail, r.sent_read, "sent");
}

}  // namespace vek
