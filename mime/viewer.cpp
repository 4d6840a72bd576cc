/*
 * Turns mailcap entries into shell commands, runs them on a decoded message part, and saves parts
 * to files. open_part_files makes one private scratch directory per PartFiles, and next_part_file
 * names files in it. run_mailcap_entry writes the decoded part there, expands the out-filter and
 * the viewer command through expand_mailcap_command, runs them and deletes the files.
 * close_part_files then removes the directory. Every value from the message passes through
 * safe_command_value or safe_save_name before it reaches a command line, and save_bytes writes to
 * a chosen path without replacing a file unless asked.
 */
#include "mime/viewer.h"

#include <cerrno>
#include <cstring>

#include "env/strings.h"
#include "platform/fdfile.h"
#include "platform/fs.h"
#include "platform/private_file.h"
#include "platform/spawn.h"
#include "platform/system.h"

namespace vek {
namespace {

constexpr std::string_view PART_FILE_PREFIX = "pshwt";
constexpr std::string_view SCRATCH_PREFIX = "vek-parts-";
constexpr std::string_view UNKNOWN_CODE = "Ignoring unrecognized format code in mailcap file: %%%c";
constexpr std::string_view BAD_REFERENCE =
    "Ignoring ill-formed parameter reference in mailcap file: %s";
// Used in place of a %{name} whose parameter is absent or empty, so the command still gets an
// empty argument at that position.
constexpr std::string_view MISSING_PARAMETER = "\"\"";

bool is_safe(char c) {
  return SAFE_COMMAND_CHARS.find(c) != std::string_view::npos;
}

int write_file(const std::string& host_path, std::string_view data, std::string* err) {
  return platform::write_private_file(host_path, data, err);
}

}  // namespace

std::string safe_command_value(std::string_view value) {
  // Matched outer quotes are peeled before filtering: '-rm -rf' becomes -rm -rf. The leading '-'
  // is dropped while out is empty, the blank is dropped and the later '-' stays, giving rm-rf.
  while (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                               (value.front() == '\'' && value.back() == '\''))) {
    value.remove_prefix(1);
    value.remove_suffix(1);
  }
  std::string out;
  for (char c : value)
    if (is_safe(c) && !(out.empty() && c == '-')) out += c;
  return out;
}

int open_part_files(PartFiles* files, std::string* err) {
  // Opening is idempotent: a PartFiles that already holds a directory keeps it, so every viewer
  // call may call this.
  if (!files->dir.empty()) return 0;
  if (platform::make_scratch_dir(SCRATCH_PREFIX, &files->dir, err) != 0) return -1;
  // Our names go into command lines unquoted (a template may quote %s
  // itself), so a $TMPDIR with other characters is not used for them.
  if (files->dir.find_first_not_of(SAFE_COMMAND_CHARS) != std::string::npos) {
    platform::remove_tree(files->dir);
    // This changes the process environment, so later scratch directories and the programs started
    // afterwards also use /tmp.
    platform::set_env("TMPDIR", "/tmp");
    if (platform::make_scratch_dir(SCRATCH_PREFIX, &files->dir, err) != 0) return -1;
  }
  platform::remove_dir_on_fatal_signal(files->dir);
  return 0;
}

void close_part_files(PartFiles* files) {
  if (!files->dir.empty()) platform::remove_tree(files->dir);
  // The signal registration is dropped even when nothing was opened; counter is not reset, so a
  // later directory continues the numbering.
  platform::remove_dir_on_fatal_signal("");
  files->dir.clear();
}

std::string next_part_file(PartFiles* files, std::string_view extension) {
  // %03d pads to three digits: counter 7 gives pshwt007 and 1000 gives pshwt1000.
  std::string name =
      files->dir + "/" + std::string(PART_FILE_PREFIX) + format_text("%03d", files->counter++);
  std::string ext = safe_command_value(extension);
  // safe_command_value keeps '/', which would point into a subdirectory, so it becomes '_': an
  // extension tar/gz gives .tar_gz.
  for (char& c : ext)
    if (c == '/') c = '_';
  if (!ext.empty()) name += "." + ext;
  return name;
}

std::string expand_mailcap_command(std::string_view command, const CommandValues& values,
                                   bool filter, int* file_codes, std::vector<std::string>* notes) {
  std::string out;
  int seen_files = 0;
  for (std::size_t i = 0; i < command.size(); ++i) {
    char c = command[i];
    // A '%' at the very end has no code after it and is copied as an ordinary character.
    if (c != '%' || i + 1 >= command.size()) {
      out += c;
      continue;
    }
    char code = command[++i];
    switch (code) {
      case 's':
        // Our own names, made only of safe characters: never quoted, so a
        // template's own quotes around %s still work.
        out += filter && seen_files == 0 ? values.filter_input : values.part_file;
        // Every %s is counted, filter or not; run_mailcap_entry treats a count of zero as a
        // command that reads the part on standard input.
        ++seen_files;
        break;
      case 't': out += safe_command_value(values.content_type); break;
      case '%': out += '%'; break;
      case '{': {
        std::size_t close = command.find('}', i + 1);
        // Without a closing brace the '%{' pair itself is dropped and the loop goes on copying the
        // text after it.
        if (close == std::string_view::npos) {
          if (notes)
            notes->push_back(format_text(BAD_REFERENCE.data(), std::string(command).c_str()));
          break;  // the rest is copied as it stands
        }
        // Names are looked up lower-cased, so %{CharSet} and %{charset} are the same.
        std::string name = lower_copy(command.substr(i + 1, close - i - 1));
        std::string value =
            values.params ? param_value(*values.params, name, "UTF-8") : std::string();
        // A file name from the message names no other directory and no option.
        std::string safe = name == "name" || name == "filename" ? safe_save_name(value, "")
                                                                : safe_command_value(value);
        // The empty test is on the raw value, so a value whose characters are all filtered away
        // adds nothing rather than the two quotes. Example: view %{charset} %s with charset=utf-8
        // gives view utf-8 followed by the part file.
        out += value.empty() ? std::string(MISSING_PARAMETER) : safe;
        i = close;
        break;
      }
      default:
        // The unknown code character is consumed and nothing is output for it.
        if (notes) notes->push_back(format_text(UNKNOWN_CODE.data(), code));
        break;
    }
  }
  if (file_codes) *file_codes = seen_files;
  return out;
}

bool mailcap_test_passes(const MailcapEntry& entry, const CommandValues& values) {
  if (!entry.test) return true;
  std::string cmd = expand_mailcap_command(*entry.test, values, false, nullptr, nullptr);
  // Standard output goes to /dev/null through the shell and input comes from /dev/null. Only exit
  // status 0 passes; a test that cannot be started fails too.
  platform::Command c = platform::shell_command(cmd + " >/dev/null");
  c.input_file = "/dev/null";
  c.quiet_errors = true;
  // The test's own output is not for the user.
  return platform::run(c) == 0;
}

const MailcapEntry* find_usable_entry(const MailcapList& list, std::string_view content_type,
                                      const CommandValues& values, bool need_copious) {
  // List order decides. The type and copiousoutput checks run first, so a test command is spawned
  // only for a candidate entry.
  for (const auto& e : list) {
    if (!mailcap_type_matches(e, content_type)) continue;
    if (need_copious && !e.copiousoutput) continue;
    if (mailcap_test_passes(e, values)) return &e;
  }
  return nullptr;
}

int run_mailcap_entry(const MailcapEntry& entry, const PartShow& show, const PartNode& part,
                      PartFiles* files, const ViewerRun& how, std::vector<std::string>* notes,
                      std::string* err) {
  if (open_part_files(files, err) != 0) return -1;
  CommandValues values;
  values.content_type = part.content_type;
  values.params = &part.params;
  auto ext = mailcap_field(entry, "file-extension");
  // The part file is named before anything is written, so an out-filter command can name it
  // through a later %s.
  values.part_file = next_part_file(files, ext.value_or(""));
  std::string decoded;
  decode_part(show, part, &decoded);

  auto filter = mailcap_field(entry, "out-filter");
  // An out-filter field that is present but empty counts as none, and the part is then written
  // straight to the part file.
  if (filter && !filter->empty()) {
    values.filter_input = next_part_file(files, mailcap_field(entry, "of-ext").value_or(""));
    if (write_file(values.filter_input, decoded, err) != 0) return -1;
    std::string cmd = expand_mailcap_command(*filter, values, true, nullptr, notes);
    int rc = platform::run(platform::shell_command(cmd));
    (void)platform::remove_file(values.filter_input);
    // Only a failure to start counts here; the filter's exit status is not checked and the viewer
    // still runs.
    if (rc < 0) {
      *err = "Cannot run the out-filter: " + cmd;
      return -1;
    }
  } else if (write_file(values.part_file, decoded, err) != 0) {
    return -1;
  }

  int file_codes = 0;
  std::string cmd = expand_mailcap_command(entry.command, values, false, &file_codes, notes);
  platform::Command c = platform::shell_command(cmd);
  c.output_file = how.output_file;
  // A command without %s gets the part file on standard input. When the caller forbids that, the
  // part file is removed and -1 is returned.
  if (file_codes == 0) {
    if (!how.stdin_when_no_file) {
      *err = "Opps...";
      (void)platform::remove_file(values.part_file);
      return -1;
    }
    c.input_file = values.part_file;
  }
  // The part file is removed once run returns, whatever the outcome; a status below 0 means the
  // command could not be run.
  int rc = platform::run(c);
  (void)platform::remove_file(values.part_file);
  if (rc < 0) *err = "Cannot run: " + cmd;
  return rc;
}

std::string safe_save_name(std::string_view name, std::string_view fallback) {
  // Only the text after the last '/' or '\' is kept: ../../.bashrc becomes .bashrc, and the loop
  // below strips the dot, giving bashrc.
  std::size_t cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  // Nothing that hides the file or reads as an option at the front.
  while (!name.empty() && (name.front() == '.' || name.front() == '-' || is_blank(name.front())))
    name.remove_prefix(1);
  while (!name.empty() && is_blank(name.back())) name.remove_suffix(1);
  // Only the characters a command line takes as they are: a run of any
  // others (blanks, quotes, control or 8-bit bytes) is one '_'.
  std::string out;
  // Example: my file (1).pdf gives my_file_1_.pdf, because the blank and the '(' after it collapse
  // into one '_'.
  for (char c : name) {
    if (is_safe(c) && c != '/')
      out += c;
    else if (out.empty() || out.back() != '_')
      out += '_';
  }
  return out.empty() ? std::string(fallback) : out;
}

SaveResult save_part(const PartShow& show, const PartNode& part, const std::string& host_path,
                     bool replace, std::string* err) {
  std::string decoded;
  decode_part(show, part, &decoded);
  return save_bytes(decoded, host_path, replace, err);
}

SaveResult save_bytes(std::string_view decoded, const std::string& host_path, bool replace,
                      std::string* err) {
  // Exclusive creation with mode 0600 fails with EEXIST on any existing name, a link included, and
  // that is how an existing file is detected.
  int fd = platform::create_exclusive(host_path, 0600);
  if (fd < 0 && errno == EEXIST) {
    if (!replace) return SaveResult::exists;
    if (platform::is_special_file(host_path)) {
      *err = host_path + ": not a plain file";
      return SaveResult::failed;
    }
    fd = platform::create_private_file(host_path, err);
    if (fd < 0) return SaveResult::failed;
  } else if (fd < 0) {
    *err = host_path + ": " + std::strerror(errno);
    return SaveResult::failed;
  }
  bool ok = platform::write_all_at(fd, decoded.data(), decoded.size()) == 0;
  // close runs even when the write failed, and its own error also fails the save.
  ok = platform::close_descriptor(fd) == 0 && ok;
  if (!ok) {
    *err = host_path + ": " + std::strerror(errno);
    (void)platform::remove_file(host_path);
    return SaveResult::failed;
  }
  return SaveResult::saved;
}

}  // namespace vek

namespace vek {

int run_pager(const std::string& host_path) {
  std::string pager;
  if (!platform::get_env("PAGER", &pager) || trim_blanks(pager).empty()) pager = "less";
  // An unset or all-blank PAGER gives less. The pager string goes in unquoted, so it may carry
  // options; only the path is quoted.
  return platform::run(platform::shell_command(pager + " " + platform::shell_quote(host_path)));
}

}  // namespace vek
