// Every setting of the settings file "vek.rc", one field per keyword.
//
// The record is filled in two steps: the member initialisers below are the
// package defaults that need no outside knowledge; read_settings (settings.h)
// then fills the defaults that come from the environment and the home
// directory, and reads the file.  Command-line options are applied to the
// record before the file is read, so the file's `arrow` and `menu` keys act
// on what the options set.
//
// Path and command settings are kept twice: `written` is the text as the file
// (or the options editor) gave it, which saving writes back; `expanded` is
// the form the rest of the program uses.  Yes/no settings are ints holding 0
// or 1 (arrow may reach 2 when two means turn it on).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vek {

// A path or command setting, as written and as expanded.
struct RcPath {
  std::string written;   // as in the settings file; saved back
  std::string expanded;  // after expand_config_path; what the program uses
};

// Sort orders as signed numbers; the negative number is the reverse form.
enum SortOrder : int {
  SORT_SENT = 1,
  SORT_RECEIVED = 2,
  SORT_SENDER = 3,
  SORT_SIZE = 4,
  SORT_SUBJECT = 5,
  SORT_STATUS = 6,
  SORT_MAILBOX = 7,
};

// Limits of the lists.
inline constexpr int MAX_WEED_ENTRIES = 151;       // weed list, defaults included
inline constexpr int MAX_ALTERNATIVE_LENGTH = 47;  // one alternatives word
inline constexpr int MAX_BOUNCEBACK = 35;          // bounceback hop limit
inline constexpr int MIN_TIMEOUT = 10;             // seconds
// Marker between the default weed entries and the user's own.
inline constexpr const char* WEED_DEFAULTS_END = "*end-of-defaults*";

struct RcOptions {
  // --- paths and commands --------------------------------------------------
  RcPath maildir;             // folder directory, target of =name; home + "folders"
  std::string tmpdir;         // temporary directory, expanded only; ends in '\' or '/'
  RcPath shell;               // shell command; SHELL, else "command.com /c"
  RcPath sentmail;            // "sent" folder (synonyms savemail, saveto); home + "sent"
  RcPath calendar;            // calendar file; the home directory itself
  RcPath print;               // print command, "%s" is the file; "print %s"
  RcPath pager;               // PAGER, else "builtin+"; display is always builtin
  RcPath localsignature;      // signature file for local mail; none when empty
  RcPath remotesignature;     // signature file for remote mail; none when empty
  RcPath receivedmail;        // "received" folder (synonym mailbox); home + "received"
  std::string editor;         // the `editor` setting (mailedit); EDITOR, else "ws"
  std::string editor_in_use;  // the editor composing uses now; follows `editor`

  // --- texts ---------------------------------------------------------------
  std::string fullname;                   // the user's full name (name, username); empty
  std::string prefix = "> ";              // quote prefix of replies; '_' in the file is ' '
  std::string attribution;                // attribution text of replies; empty
  std::optional<std::string> printsep;    // between printed messages; escapes done
  std::optional<std::string> messagesep;  // after each message saved to a plain file
  std::string popserver;                  // POP server host; empty
  std::string popsignature;               // the POP password, scrambled; read, never saved
  std::string popcommand;                 // POP fetch command template; empty
  std::string smtpcommand;                // submission command template; empty
  std::string smtpserver;                 // submission server; empty: the POP server's host
  std::string passwordcommand;            // prints the password or token on its first line; empty
  RcPath tlstrustfile;                    // PEM certificates trusted instead of the system's; empty
  std::string tlsfingerprint;             // "sha256:HEX" of the one certificate accepted; empty
  std::string privacycom1 = "PEM MIC-CLEAR";             // name of privacy type 1
  std::string privacycmd1 = "pem -mc -f %f %i %o";       // command of privacy type 1
  std::string privacycom2 = "PEM ENCRYPTED";             // name of privacy type 2
  std::string privacycmd2 = "pem -e -f %f -t %t %i %o";  // command of privacy type 2
  std::string privacycom3 = "PGP SIGNED ONLY";           // name of privacy type 3
  // GnuPG signs in clear text, so a reader without it still reads the mail.
  std::string privacycmd3 = "gpg --clearsign -u %u -o %o %i";  // command of privacy type 3

  // --- numbers -------------------------------------------------------------
  int sortby = -SORT_SENT;     // SortOrder, negative for reverse (sort); reverse-sent
  char escape = '~';           // escape character of the builtin editor
  int bounceback = 0;          // bounce-back hop limit (bounce), 0..35
  int userlevel = 0;           // 0 beginner, 1 intermediate, 2 and up expert
  std::int32_t timeout = 600;  // input time-out, seconds; 0 after a bad value
  int poptime = 0;             // interval of the timed POP fetch; 0 = never
  int privacymode = 2;         // privacy type in use, 0..2; the GnuPG one at first

  // --- lists ---------------------------------------------------------------
  // The weed list: the default headers, WEED_DEFAULTS_END, then the user's
  // `weedout` words; at most MAX_WEED_ENTRIES.  Entries are header prefixes.
  std::vector<std::string> weedout;
  std::vector<std::string> alternatives;  // the user's other addresses, file order

  // --- yes/no --------------------------------------------------------------
  int alwayskeep = 1;    // default: unread messages stay in the incoming mailbox
  int alwaysstore = 0;   // default: read messages move to "received" (store)
  int alwaysdelete = 0;  // default: deleted messages are deleted (delete)
  int ask = 1;           // ask the leaving questions (question)
  int keepempty = 0;     // keep a folder file that became empty (keep)
  int askcc = 1;         // prompt for copies (cc)
  int askmime = 0;       // the multi-media question for text mail too
  int autocopy = 0;      // include the message in replies without asking
  int copy = 1;          // keep a copy of outgoing mail in `sentmail` (auto_cc, auto-cc)
  int forcename = 0;     // save by name even when the folder is new
  int savename = 1;      // save by the sender's or recipient's name (savebyname)
  int noheader = 1;      // leave the header out of included messages
  int names = 1;         // names only on the index screen
  int sigdashes = 1;     // "\n-- \n" before the signature
  int weed = 1;          // hide the weeded headers when showing a message
  int titles = 1;        // title block above a shown message (with weed)
  int promptafter = 1;   // prompt at the end of a shown message
  int resolve = 1;       // move off a message after delete/save
  int pointnew = 1;      // start at the first new message
  int movepage = 0;      // paging moves the current message (movewhenpaged)
  int keypad = 0;        // HP keypad (hpkeypad); -k, -K
  int warnings = 1;      // start-up warnings (warning); -w turns off
  int monochrome = 0;    // no colour sequences on the screen
  int popkeep = 0;       // leave fetched mail on the POP server (by UIDL)

  // --- keys with their own rules -------------------------------------------
  int softkeys = 0;  // soft keys (hpsoftkeys); yes also turns keypad on; -K
  int arrow = 0;     // arrow cursor: each yes adds 1 (-a, the file); 1 = on
  int forms = 0;     // forms: 2 when yes, 0 when no (any key beginning "form")
  int menu = 1;      // mini-menu; once off (-m or the file) it stays off

  // Clear the screen for each page of the builtin pager: raised when the
  // file gives `pager` as "builtin+" or "internal+".
  bool pager_clear_screen = false;
};

}  // namespace vek
