// Paths as the package keeps them (either slash, optional drive letter),
// configuration-path expansion ($E, $D, $U, $NAME, ~), folder-name
// resolution (=name, !, >, <, ...), the default mail-domain suffix, temporary
// names, and the small services the DOS build did not carry out.
#pragma once
#include <string>
#include <string_view>

namespace vek {

// The names and directories settled at start-up and by the settings file,
// read by the path helpers.  One per run; tests build their own.
struct Names {
  std::string user;        // $U: the login name
  std::string home;        // ~: HOME, else the expansion of "$E/$U"
  std::string mail_dir;    // the home directory
  std::string incoming;    // the incoming mailbox
  std::string folder_dir;  // the `maildir` setting, expanded
  std::string received;    // the `receivedmail` setting (">")
  std::string sent;        // the `sentmail` setting ("<")
  std::string messagesep;  // the `messagesep` setting, escapes done
  bool has_messagesep = false;
  std::string tmpdir;                   // the `tmpdir` setting; ends in '\' or '/'
  std::string install_dir = "c:\\vek";  // as start-up records it
  std::string install_drive = "c:";
  std::string bin_dir;    // expansion of "$E\bin"
  std::string host;       // reported by the identity program
  std::string domain;     // begins with '.'
  std::string full_host;  // host qualified with the domain
  std::string pickout;    // expansion of "$E\bin\pickout"
  std::string version;    // "IBM-PC v2.1 PL63"
  // The user's own directory ("vek-UID", mode 0700) inside the temporary
  // directory, for working files that hold mail; empty until made.
  std::string private_dir;
};

// Built-in install directory when VEK is unset.
inline constexpr std::string_view DEFAULT_INSTALL_DIR = "c:\\vek";
// Built-in default mail-domain suffix when the domain file is missing.
inline constexpr std::string_view DEFAULT_DOMAIN_SUFFIX = ".localdomain";

// Expands a configuration path.  `expand_config_path_checked` returns false
// and names in *bad a '$' component that expands to nothing (the settings
// reader reports it and ends the program).  The short form is for names
// already checked or made by the program: one it cannot expand comes back
// as written.
std::string expand_config_path(const Names& n, std::string_view in);
[[nodiscard]] bool expand_config_path_checked(const Names& n, std::string_view in, std::string* out,
                                              std::string* bad);

struct FolderName {
  std::string path;            // the resolved name
  bool folder_format = true;   // false for a plain file
  bool has_separator = false;  // plain-file separator present
  std::string separator;       // the `messagesep` text for plain files
};

// Resolves a folder name.  Returns false (and writes the message the Part
// gives, through `report`) when an environment variable named in it has no
// value.  `on_screen` selects how that message is shown: the caller passes a
// reporter that puts it on the status line or writes it to the screen.
[[nodiscard]] bool expand_folder_name(const Names& n, std::string_view name, bool on_screen,
                                      FolderName* out, std::string* message);

// Default mail-domain suffix from "$E\domain"; -1 when size < 2.
int get_domain_suffix(const Names& n, std::string* out, std::size_t size = 256);

// "%s%s%d": temporary directory, prefix, process number.
std::string per_process_name(const Names& n, std::string_view prefix);
// Makes n.private_dir: "vek-UID" inside n.tmpdir, or inside the system's
// temporary directory when the setting's cannot hold it (a package tree
// that only its owner may write, a name another user took), or else
// ".vek-tmp" in the home directory.  Returns 0, or -1 with *err set.
[[nodiscard]] int make_private_temp_dir(Names& n, std::string* err);

// A path as the user sees it on the screen and in texts: the Linux form,
// '/' between components and a drive shown as its host directory; the
// package's backslash form never reaches the user.
std::string display_path(std::string_view path);

// Every '/' becomes '\'.
std::string to_backslashes(std::string_view path);

// Host form of a file name for an outside program's command line, quoted
// for the shell when it holds anything but the safe characters.
std::string command_line_path(std::string_view path);

}  // namespace vek
