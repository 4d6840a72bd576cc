// What veksetup installs: the mail-domain file, the start-up script `vek`
// and the first default settings "vekrc.def", from the values of its form.
//
// The destination is a drive "X:" (its host directory is VEK_DRIVE_X, or
// "/" when unset) or a host directory beginning with '/'; the package's
// files are in its "vek" directory.  The start-up script goes into a
// directory of the user's PATH.  Every file is written whole beside the old
// one and renamed into place; an old file with other content is kept as
// NAME.old, so a user's own edits are never lost.
#pragma once
#include <string>
#include <string_view>

namespace vek::setup {

// The form's values, as typed.
struct SetupValues {
  std::string drive;       // (A) destination drive
  std::string domain;      // (B) mail domain
  std::string colour;      // (C) "Colour" or "Monochrome"
  std::string script_dir;  // (D) the PATH directory chosen for the script
  std::string editor;      // (E)
  std::string fullname;    // (F)
  std::string popserver;   // (G) POP server and submission gateway
  std::string login;       // (H) shown and edited, written nowhere
};

// The package form of the destination ("d:" or "/home/joe"), or false when
// the value names neither a drive letter nor a directory from '/'.
[[nodiscard]] bool destination_of(std::string_view value, std::string* destination);

// The directory "vek" under a destination, in the package's form.
std::string package_dir(std::string_view destination);

// The first line of the destination's domain file, "" when unreadable.
std::string read_domain(std::string_view destination);

// The three files' texts.
std::string domain_text(std::string_view domain);  // ".example.org", no line end
std::string script_text(std::string_view destination);
std::string defaults_text(const SetupValues& v);

// Writes a file of the installation (see above).  Returns 0, or -1 with the
// system's reason in *err.
[[nodiscard]] int install_file(std::string_view path, std::string_view data, int mode,
                               std::string* err);

// Checks the values and writes the three files in order.  Returns 0, or -1
// with the message to show in *message (files already written stay).
// *destination and *script_dir get the directories as the final report
// names them.
[[nodiscard]] int install(const SetupValues& v, std::string* message, std::string* destination,
                          std::string* script_dir);

}  // namespace vek::setup
