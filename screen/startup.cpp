// Start-up of vekprog.  The order matters: options are applied to the
// settings record before the settings file is read (so -a and -m survive
// it); the user name must be known before any "$U" path is expanded; the
// terminal is set up only when there is one and the run is interactive.
#include "screen/startup.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "alias/aliasdb.h"
#include "alias/expand.h"
#include "config/settings.h"
#include "env/paths.h"
#include "env/strings.h"
#include "folder/newmbox.h"
#include "folder/store.h"
#include "platform/charset.h"
#include "platform/fs.h"
#include "platform/signal_hold.h"
#include "platform/system.h"
#include "platform/tty.h"
#include "screen/command_loop.h"
#include "screen/compose.h"
#include "screen/exitprog.h"
#include "screen/leave.h"
#include "screen/open_folder.h"
#include "screen/pop_fetch.h"
#include "screen/read_settings.h"
#include "screen/whoami.h"
#include "term/colours.h"
#include "term/prompts.h"

namespace vek {
namespace {

// A colon after a letter means that option takes a value, so d, f, s, U and u read one and the
// other letters are flags.
constexpr std::string_view OPTION_STRING = "?acd:f:hkKms:U:u:Vvwz";
constexpr std::string_view VERSION_NAME = "IBM-PC v2.1";
constexpr int PATCH_LEVEL = 63;
constexpr std::string_view VERSION_DATE = "Jan 18 1994";
// This is the longest allowed address list with its joining blanks; a word that would pass it ends
// the run.
constexpr std::size_t ADDRESS_LIMIT = 255;
constexpr std::string_view BATCH_SUBJECT = "no subject (file transmission)";

constexpr std::string_view USAGE_LINES[] = {
    "\nPossible Starting Arguments for VEK program:\n\n",
    "\targ\t\t\tMeaning\n",
    "\t -a \t\tArrow - use the arrow pointer regardless\n",
    "\t -c \t\tAddrcheck - check the given aliases only\n",
    "\t -dn\t\tDebug - set debug level to 'n'\n",
    "\t -fx\t\tFolder - read folder 'x' rather than incoming mailbox\n",
    "\t -h \t\tHelp - give this list of options\n",
    "\t -m \t\tMenu - Turn off menu, using more of the screen\n",
    "\t -sx\t\tSubject 'x' - for batchmailing\n",
    "\t -V \t\tEnable postout voyeur mode.\n",
    "\t -v \t\tPrint out VEK version information.\n",
    "\t -w \t\tSupress warning messages...\n",
    "\t -z \t\tZero - don't enter VEK if no mail is pending\n",
    "\n",
    "\n",
};

constexpr std::string_view DEBUG_WARNING =
    "Warning: system created without debugging enabled - request ignored\n";
constexpr std::string_view TOO_MANY_ADDRESSES =
    "\n\rToo many addresses, or addresses too long!\n\r";
constexpr std::string_view SUBJECT_NO_ONE =
    "\n\rDon't understand specifying a subject and no-one to send to!\n\r";
constexpr std::string_view CANT_OPEN_FOLDER = "Can't open folder '%s' for reading!\n";
constexpr std::string_view NOT_A_FOLDER_FILE =
    "'%s' is not a folder: it is a directory or a device.\n";
constexpr std::string_view NEGATIVE_POPTIME = "POPTIME is less than 0; timed fetching is off.";
constexpr std::string_view NO_PRIVATE_DIR = "No private directory for temporary files: %s\n";
constexpr std::string_view SEND_ONLY_TITLE = "Send only mode [VEK %s]";

// What the command line asked for besides the settings.
struct Arguments {
  std::string requested_folder;  // -f
  std::string user;              // -u / -U
  int debug_level = 0;
};

void print_usage() {
  for (auto line : USAGE_LINES) std::fputs(std::string(line).c_str(), stdout);
  std::fflush(stdout);
}

void print_version() {
  std::printf("\nVek Version and Identification Information:\n\n");
  std::printf("\tVek %s PL%d, of %s\n", VERSION_NAME.data(), PATCH_LEVEL, VERSION_DATE.data());
  std::printf("\tWith PARTSHOW support\n");
  std::printf("\tWith Privacy Enhanced Mail support\n");
  std::printf("\tWith Pretty Good Privacy support\n");
  std::printf("\tA personal mail reader and composer for mbox folders\n");
  std::printf("\tbuilt for Linux terminals, after the DOS original;\n");
  std::printf("\tthanks to everyone who reported a bug.\n");
  std::printf("\t----------------------------------\n");
  std::printf("\tFrom: and Reply-To: addresses are good: USE_EMBEDDED_ADDRESSES\n");
  std::printf("\tReturn addresses will not be optimized: not OPTIMIZE_RETURN\n");
  std::printf("\tPrefers Internet address formats: INTERNET\n");
  std::printf("\tNo debug options are available: not DEBUG\n");
  std::printf("\tCrypt function disabled: not CRYPT\n");
  std::printf("\tMailbox editing not included: not ALLOW_MAILBOX_EDITING\n");
  std::printf("\tCalendar file feature disabled: not ENABLE_CALENDAR\n");
  std::printf("\tAliases are expanded in addresses\n");
  std::printf("\tConfigured for %d User-aliases and %d System-aliases\n", 63, 7);
  std::printf("\n\n");
  std::fflush(stdout);
}

[[noreturn]] void quit(int status) {
  std::fflush(nullptr);
  std::exit(status);
}

// Prints, e.g., "vek: illegal option -- x", then the usage text, and exits with status 1.
void option_error(const char* prog, std::string_view what, char letter) {
  std::fprintf(stderr, "%s%s%c\n", prog, std::string(what).c_str(), letter);
  std::fflush(stderr);
  print_usage();
  quit(1);
}

// The standard single-letter scanner: values joined or in the next word,
// "--" ends the options, the first word without '-' ends them too.
int parse_options(Session& s, Arguments& a, int argc, char** argv) {
  // Returns the index of the first address word, e.g. "vek -m -s hi bob" returns 4, since "hi" is
  // consumed as the value of -s.
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view w = argv[i];
    // A lone "-" or a word without a leading dash ends the options; that word is the first
    // address.
    if (w.size() < 2 || w[0] != '-') break;
    if (w == "--") {
      ++i;
      break;
    }
    for (std::size_t j = 1; j < w.size(); ++j) {
      char c = w[j];
      auto pos = OPTION_STRING.find(c);
      // ':' is rejected separately because find would otherwise locate it inside OPTION_STRING.
      if (c == ':' || pos == std::string_view::npos)
        option_error(argv[0], ": illegal option -- ", c);
      bool takes_value = pos + 1 < OPTION_STRING.size() && OPTION_STRING[pos + 1] == ':';
      std::string value;
      if (takes_value) {
        if (j + 1 < w.size()) {
          value = std::string(w.substr(j + 1));
        } else if (i + 1 < argc) {
          value = argv[++i];
        } else {
          option_error(argv[0], ": option requires an argument -- ", c);
        }
        // A value uses up the rest of the word, so "-fx" reads x as the folder name and not as
        // more option letters.
        j = w.size();
      }
      switch (c) {
        case '?':
        // -h and -? print the usage and exit with 1, as -v does after the version text.
        case 'h': print_usage(); quit(1);
        case 'a':
          // A batch send takes "-a FILE" before the addresses; elsewhere
          // (and with nothing after the word) -a is the arrow cursor.
          if (w.size() == 2 && i + 2 < argc && argv[i + 1][0] != '-' &&
              !platform::stdin_is_terminal()) {
            s.attach_files.push_back(argv[++i]);
            j = w.size();
            break;
          }
          s.opts.arrow = 1;
          break;
        case 'c': s.flags.check_aliases_only = 1; break;
        case 'd': a.debug_level = std::atoi(value.c_str()); break;
        // The folder name is cut to 255 characters.
        case 'f': a.requested_folder = value.substr(0, 255); break;
        case 'k': s.opts.keypad = 1; break;
        case 'K': s.opts.keypad = s.opts.softkeys = 1; break;
        case 'm': s.opts.menu = 0; break;
        case 's': s.subject = value; break;
        case 'U':
        case 'u': a.user = value; break;
        case 'V': ++s.flags.postout_verbose; break;
        case 'v': print_version(); quit(1);
        case 'w': s.opts.warnings = 0; break;
        case 'z': s.flags.exit_if_no_mail = 1; break;
      }
    }
  }
  // After "--", i already points past it, so the word "--" is never taken as an address.
  return i;
}

// An empty domain returns host unchanged. A host at least as long as the domain keeps the domain
// or gains it, e.g. "mailhost" with ".lan" gives "mailhost.lan". A shorter host gives the domain
// without its first character, unless the host equals that.
std::string full_host_name(const std::string& host, const std::string& domain) {
  std::string bare = domain.empty() ? domain : domain.substr(1);
  if (host.size() >= domain.size()) return host.ends_with(domain) ? host : host + domain;
  return host == bare ? host : bare;
}

// The alias check: the address arguments expanded through the user's
// alias database, one address a line.  Messages of the expansion (a loop,
// a list too long) go to the standard output before it, since no screen
// is set up in this mode.
void check_aliases(Session& s) {
  std::string list = s.address_list, expanded;
  // Commas become blanks, so "a,b" and "a b" expand alike.
  commas_to_spaces(list);
  AliasDb db(s.names.home);
  AliasNotes notes;
  bool had_alias = false;
  int rc = expand_address_list(db, list, &expanded, &had_alias, &notes);
  std::fputs(notes.error_stream.c_str(), stderr);
  for (const std::string& m : notes.messages) std::printf("%s\n", m.c_str());
  // The expansion report is printed only when expand_address_list returns 0, while the notes are
  // printed whatever the outcome.
  if (rc == 0) std::fputs(expansion_report(expanded).c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int vekprog_main(Session& s, int argc, char** argv) {
  Arguments a;
  int first = parse_options(s, a, argc, argv);
  // A debug level only produces a warning; the flag is forced to 0 either way.
  if (a.debug_level != 0) std::fputs(std::string(DEBUG_WARNING).c_str(), stdout);
  s.flags.debug_level = 0;

  // Each word after the options joins the list, separated by blanks, and adds to send_only unless
  // -c was given, e.g. "vek bob amy" gives send_only 2.
  for (int i = first; i < argc; ++i) {
    std::string next = s.address_list;
    if (!next.empty()) next += ' ';
    next += argv[i];
    // The length is checked before the word is kept, so the list never grows past ADDRESS_LIMIT.
    if (next.size() > ADDRESS_LIMIT) {
      std::fputs(std::string(TOO_MANY_ADDRESSES).c_str(), stdout);
      quit(1);
    }
    s.address_list = next;
    if (!s.flags.check_aliases_only) ++s.flags.send_only;
  }
  if (first < argc) s.flags.exit_if_no_mail = 0;

  // This check runs before the batch default subject is set, so only a -s the user gave can
  // trigger it.
  if (!s.subject.empty() && s.flags.send_only == 0) {
    std::fputs(std::string(SUBJECT_NO_ONE).c_str(), stdout);
    quit(1);
  }
  s.term.has_terminal = platform::stdin_is_terminal();
  // With no terminal on stdin and no -c, the message comes from stdin in batch mode and gets the
  // default subject unless -s gave one.
  if (!s.term.has_terminal && !s.flags.check_aliases_only) {
    s.flags.batch_input = 1;
    if (s.subject.empty()) s.subject = BATCH_SUBJECT;
  }
  platform::install_interrupt_handler();
  platform::ignore_file_size_signal();  // an over-large write fails and takes the rescue path
  install_exit_paths();
  platform::use_locale_charset();  // header words are decoded into the terminal's set

  // Names and directories.
  s.names.version = std::string(VERSION_NAME) + " PL" + std::to_string(PATCH_LEVEL);
  s.names.install_dir = std::string(DEFAULT_INSTALL_DIR);
  s.names.install_drive = "c:";
  s.names.bin_dir = expand_config_path(s.names, "$E\\bin");
  std::string user = a.user;
  // The user name comes from -u/-U first, then the whoami lookup, then $USER; if none gives a name
  // the run exits with 1 and no message.
  if (user.empty() && !whoami_lookup(s, &user)) {
    if (!platform::get_env("USER", &user) || user.empty()) quit(1);
  }
  s.names.user = user;
  std::string home;
  if (!platform::get_env("HOME", &home)) home = expand_config_path(s.names, "$E/$U");
  s.names.home = home;
  s.names.mail_dir = home;

  bool interactive_terminal = !s.flags.check_aliases_only && !s.flags.batch_input;
  // The terminal size is read even when the terminal is not set up for interactive use.
  update_size(s.term);
  if (interactive_terminal) {
    init_terminal(s.term);
    const std::string charset = lower_copy(platform::terminal_charset());
    // utf8 is set only for "utf-8"; eight_bit is set for any other charset except the 7-bit ASCII
    // one, e.g. iso-8859-1 sets eight_bit.
    s.term.utf8 = charset == "utf-8";
    s.term.eight_bit = !s.term.utf8 && charset != "ansi_x3.4-1968";
    platform::install_resize_handler();
    raw(s.term, true);
  }

  std::string mail;
  // $MAIL wins; otherwise the mail directory, without a trailing separator, is joined with the
  // user name.
  if (platform::get_env("MAIL", &mail)) {
    s.names.incoming = mail;
  } else {
    std::string dir = s.names.mail_dir;
    if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    s.names.incoming = expand_config_path(s.names, dir + "\\" + s.names.user);
  }

  read_settings(s);
  std::string tmp_err;
  // The terminal is restored before the error is printed, so the message appears on a normal
  // screen.
  if (make_private_temp_dir(s.names, &tmp_err) != 0) {
    restore_terminal(s);
    std::fprintf(stderr, std::string(NO_PRIVATE_DIR).c_str(), tmp_err.c_str());
    quit(1);
  }
  // Before any folder is read: a write-back a kill interrupted is finished.
  const std::string finished = finish_interrupted_write_backs(s);
  const bool folder_run = !s.flags.send_only && !s.flags.check_aliases_only;
  // The report of finished write-backs is printed now only when no folder will be shown or -z may
  // exit first; otherwise it goes on the index's message line after newmbox.
  if (!finished.empty() && (!folder_run || s.flags.exit_if_no_mail))
    write_error_stream(s.term, finished + "\n");
  watch_run_files(s);

  // The domain is looked up only when the settings left it empty.
  if (s.names.domain.empty()) get_domain_suffix(s.names, &s.names.domain);
  s.names.full_host = full_host_name(s.names.host, s.names.domain);

  // The folder to open.
  std::string folder = s.names.incoming;
  if (!a.requested_folder.empty()) {
    FolderName fn;
    std::string msg;
    // A folder name that cannot be expanded prints the reason and exits with status 0.
    if (!expand_folder_name(s.names, a.requested_folder, false, &fn, &msg)) {
      write_raw(s.term, msg);
      restore_terminal(s);
      quit(0);
    }
    folder = fn.path;
  }
  std::function<void()> fetch;
  // A positive poptime at this point gives mail_check a fetch callback for the incoming mailbox;
  // otherwise it gets an empty callback.
  if (s.opts.poptime > 0) fetch = [&s] { (void)pop_fetch(s, s.names.incoming, true); };
  if (s.flags.exit_if_no_mail && mail_check(s, folder, fetch) != 0) {
    restore_terminal(s);
    quit(0);
  }
  if (!s.flags.send_only && !names_a_folder(folder)) {
    restore_terminal(s);
    std::fprintf(stderr, std::string(NOT_A_FOLDER_FILE).c_str(), folder.c_str());
    quit(1);
  }
  if (!s.flags.send_only && platform::access_path(folder, 4) != 0) {
    // An unreadable incoming mailbox that does not exist yet is not an error; any other unreadable
    // folder waits for Return so the message can be read before exit.
    bool missing_incoming = folder == s.names.incoming && !platform::file_exists(folder);
    if (!missing_incoming) {
      restore_terminal(s);
      std::fprintf(stderr, std::string(CANT_OPEN_FOLDER).c_str(), display_path(folder).c_str());
      press_return(s.term);
      quit(1);
    }
  }

  s.names.pickout = expand_config_path(s.names, "$E\\bin\\pickout");

  // The pointer stays "->" under -a or when the terminal lacks either the so or the se capability;
  // otherwise the current line is drawn as a highlighted bar.
  if (!s.flags.send_only && !s.flags.check_aliases_only) {
    s.arrow = "->";
    if (!s.opts.arrow) {
      std::string so = get_capability(s.term, "so"), se = get_capability(s.term, "se");
      if (!so.empty() && !se.empty()) {
        s.arrow = so;
        s.arrow_end = se;
        s.highlight_bar = true;
      }
    }
  }
  if (interactive_terminal) {
    normal_colour(s.term);
    clear_screen(s.term);
  }

  if (!s.flags.send_only && !s.flags.check_aliases_only) {
    // The index gets the screen lines less a fixed margin, and the margin is larger when the menu
    // is shown.
    s.folder.headers_per_page = s.opts.menu ? s.term.lines - 13 : s.term.lines - 8;
    newmbox(s, folder, false);
    if (!finished.empty()) {
      std::string line = finished;
      // The write-back report is placed after any message newmbox left, separated by two blanks.
      if (!s.term.last_message.empty()) line = s.term.last_message + "  " + line;
      set_last_message(s.term, line);
    }
  }

  std::string poptime;
  // POPTIME from the environment is read only after the -z check above, so it cannot affect that
  // check; a negative value turns fetching off with a note.
  if (platform::get_env("POPTIME", &poptime)) {
    s.opts.poptime = std::atoi(poptime.c_str());
    if (s.opts.poptime < 0) {
      s.opts.poptime = 0;
      set_last_message(s.term, NEGATIVE_POPTIME);
    }
  }
  // The session's clock is used, so tests that pin now also pin the start time.
  s.start_time = s.now();

  if (s.flags.send_only) {
    // The centred title with the version is skipped in batch mode, where there is no screen.
    if (!s.flags.batch_input) {
      char title[128];
      std::snprintf(title, sizeof title, SEND_ONLY_TITLE.data(), s.names.version.c_str());
      centre_line(s.term, 1, title);
    }
    send_only_run(s);
  }
  if (s.flags.check_aliases_only) {
    check_aliases(s);
    leave(s);
  }
  command_loop(s);
  leave(s);
}

}  // namespace vek
