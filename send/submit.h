// The submission step's cores: the recipient words of a message, the
// recipient-list file, the expansion of the submission command template
// (every value quoted for the shell), and the framed text of the error file
// the submission command leaves behind.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// Stored into `smtpcommand` at the first submission when it is empty.
inline constexpr std::string_view DEFAULT_SUBMIT_TEMPLATE = "%b\\postout %F %h %u@%d -%T";
// The recipient-list file and the error file, in the composer's directory.
inline constexpr std::string_view RECIPIENT_FILE = "recipts.$$$";
inline constexpr std::string_view SUBMIT_ERROR_FILE = "postout.err";
// Inserted for a value the caller does not pass.
inline constexpr std::string_view ABSENT_VALUE = "(NULL)";

// The recipients of a message, one address each: To, then Cc and Bcc when
// present; a leading "host!" or "full-host!" of the own machine dropped;
// commas as blanks, comments removed; split at blanks with a double-quoted
// stretch kept in its word ("Jo Smith"@x stays one address).
std::vector<std::string> recipient_words(std::string_view to, std::string_view cc,
                                         std::string_view bcc, std::string_view host,
                                         std::string_view full_host);
// A word as a line of the recipient-list file: in double quotes, '\'
// inside escaped with '\' (the submission command undoes this); a word that
// holds double quotes of its own is written as it is.
std::string quoted_recipient(std::string_view word);

// The values of a template; an absent one expands to "(NULL)".
struct TemplateValues {
  std::string bin_dir;                  // %b
  std::optional<std::string> file;      // %F, a path
  std::optional<std::string> user;      // %u
  std::optional<std::string> password;  // %p
  std::optional<std::string> host;      // %h
  std::optional<std::string> domain;    // %d
  // %T: the recipient list, written to `list_file` (a path) one word a line.
  const std::vector<std::string>* list = nullptr;
  std::string list_file;
  // Put, each quoted, right after the program's name when the template runs
  // postout, postout-spool or pop3 (options of the user's settings).
  std::vector<std::string> program_options;
};

// Expands a command template: "%%" is '%', the codes above their values, any
// other '%' pair stays.  Paths become host paths; every value that holds
// more than the characters A-Z a-z 0-9 / . _ - + @ : , = % is quoted for
// the shell, so no value can become shell syntax.  %T writes the list file
// first (fresh, mode 0600, checked and closed).  Returns 0, or -1 with *err
// when the list file cannot be written (nothing may then be run).
[[nodiscard]] int expand_command_template(std::string_view tmpl, const TemplateValues& v,
                                          std::string* out, std::string* err);

// The error file as the user sees it: `headline` and then the file's lines
// in pieces of at most 79 characters, each ending in a line feed.  Returns
// false (and leaves *text alone) when the file cannot be opened.
bool framed_error_file(std::string_view path, std::string_view headline, std::string* text);

}  // namespace vek
