// partshow: shows a MIME message in the terminal.
//
//   partshow [-d] FILE      the message through the pager, then commands to
//                           save or view its parts by number
//   partshow -l FILE        the list of parts
//   partshow -x DIR FILE    every part decoded into DIR/1, DIR/2 ... (new files)
//   partshow -s N DIR FILE  part N saved into DIR under its own (safe) name
//
// The text goes to the pager ($PAGER, else less) when the output is a
// terminal, else to the standard output.  Mailcap files: those MAILCAPS names
// (the first that has entries), else ~/.mailcap and /etc/mailcap together;
// then the package's own ($VEK/mailcap).
// Exit status 0, or 1 when the message cannot be read or a part not saved.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "env/strings.h"
#include "mime/mailcap.h"
#include "mime/message.h"
#include "mime/textview.h"
#include "mime/viewer.h"
#include "platform/charset.h"
#include "platform/fs.h"
#include "platform/private_file.h"
#include "platform/system.h"
#include "platform/tty.h"

namespace {

constexpr std::string_view USAGE =
    "usage: partshow [-d] FILE | -l FILE | -x DIR FILE | -s N DIR FILE\n";
constexpr std::string_view COMMAND_PROMPT =
    "\nParts: s N saves part N, v N views it, r shows the message again, q leaves: ";
constexpr std::string_view DIR_PROMPT = "Save part %d into directory (return: %s): ";
constexpr std::string_view REPLACE_PROMPT = "%s exists. Replace it? y/n (n) ";
constexpr std::string_view SAVED = "Saved part %d (%s) as %s\n";
constexpr std::string_view NO_PART = "There is no part %s.\n";
constexpr std::string_view NO_VIEWER = "No usable mailcap entry for %s.\n";

using namespace vek;

// Holds everything one run needs: the parsed message, the mailcap entries, the temporary part
// files and the terminal's charset. `leaves` holds indices into show.parts, and part N as the user
// numbers it is parts[leaves[N-1]].
struct Run {
  PartShow show;
  MailcapList mailcap;
  PartFiles files;
  std::string charset;
  std::vector<int> leaves;
};

// The package's mailcap is used only when VEK is set and not empty; otherwise an empty path is
// passed. Notes from loading are collected here and never shown.
void load_mailcaps(Run* run) {
  std::vector<std::string> notes;
  std::string install;
  std::string package = platform::get_env("VEK", &install) && !install.empty()
                            ? platform::host_path(install) + "/mailcap"
                            : std::string();
  load_terminal_mailcaps(&run->mailcap, package, &notes);
}

// Accepts only a whole decimal number from 1 to the number of leaf parts and prints NO_PART for
// anything else. With three leaves, "3" gives parts[leaves[2]], while "0", "4" and "2x" (which
// leaves *end on 'x') are refused.
const PartNode* part_number(const Run& run, const std::string& word, int* number) {
  char* end = nullptr;
  long n = std::strtol(word.c_str(), &end, 10);
  if (word.empty() || *end || n < 1 || n > static_cast<long>(run.leaves.size())) {
    std::printf(NO_PART.data(), word.c_str());
    return nullptr;
  }
  *number = static_cast<int>(n);
  return &run.show.parts[static_cast<std::size_t>(run.leaves[static_cast<std::size_t>(n - 1)])];
}

// Returns false at end of input, after printing a newline so that later output starts on a fresh
// line; a true answer is trimmed of blanks.
bool read_answer(const char* prompt, std::string* line) {
  std::fputs(prompt, stdout);
  std::fflush(stdout);
  if (!std::getline(std::cin, *line)) {
    std::fputs("\n", stdout);
    return false;
  }
  *line = trim_blanks(*line);
  return true;
}

// The part's own file name goes through safe_save_name, with "partN" as the fallback. Trailing
// slashes are cut from the directory, but a lone "/" is kept, so "/tmp//" gives "/tmp/NAME".
std::string save_path(const Run& run, const PartNode& part, int number, const std::string& dir) {
  std::string name =
      safe_save_name(part_file_name(part, run.charset), format_text("part%d", number));
  std::string host = platform::host_path(dir);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  return host + "/" + name;
}

// Saves without asking (for -s): an existing file is an error.
int save_to(const Run& run, const PartNode& part, int number, const std::string& dir, bool ask) {
  std::string path = save_path(run, part, number, dir);
  std::string err;
  SaveResult r = save_part(run.show, part, path, false, &err);
  // The first attempt never replaces an existing file. When asking is allowed, only "y" or "Y"
  // retries with replacement; any other answer, or end of input, returns 1 without a message.
  if (r == SaveResult::exists) {
    std::string answer;
    if (!ask) {
      std::fprintf(stderr, "partshow: %s exists; not replaced\n", path.c_str());
      return 1;
    }
    if (!read_answer(format_text(REPLACE_PROMPT.data(), path.c_str()).c_str(), &answer) ||
        (answer != "y" && answer != "Y"))
      return 1;
    r = save_part(run.show, part, path, true, &err);
  }
  if (r != SaveResult::saved) {
    std::fprintf(stderr, "partshow: %s\n", err.c_str());
    return 1;
  }
  // The part is decoded again here only to report its decoded size in the SAVED line.
  std::string d;
  decode_part(run.show, part, &d);
  std::printf(SAVED.data(), number, size_text(d.size()).c_str(), path.c_str());
  return 0;
}

// Looks up the first usable mailcap entry for the part's type. For copiousoutput entries the
// viewer writes into a new part file, which is paged and then removed; this happens even when the
// run reports an error.
void view(Run* run, const PartNode& part) {
  CommandValues v;
  v.content_type = part.content_type;
  v.params = &part.params;
  const MailcapEntry* e = find_usable_entry(run->mailcap, part.content_type, v, false);
  if (!e) {
    std::printf(NO_VIEWER.data(), part.content_type.c_str());
    return;
  }
  std::vector<std::string> notes;
  std::string err;
  ViewerRun how;
  if (e->copiousoutput) {
    if (open_part_files(&run->files, &err) != 0) {
      std::fprintf(stderr, "partshow: %s\n", err.c_str());
      return;
    }
    how.output_file = next_part_file(&run->files, "txt");
  }
  if (run_mailcap_entry(*e, run->show, part, &run->files, how, &notes, &err) < 0)
    std::fprintf(stderr, "partshow: %s\n", err.c_str());
  for (const auto& n : notes) std::fprintf(stderr, "partshow: %s\n", n.c_str());
  if (!how.output_file.empty()) {
    (void)run_pager(how.output_file);
    (void)platform::remove_file(how.output_file);
  }
}

// When the output is not a terminal, the text goes straight to stdout and no part files are
// opened. Otherwise it is written to a private temporary file for the pager, and that file is
// removed afterwards; the pager's result is ignored.
int show_text(Run* run) {
  TextViewOptions opt;
  opt.charset = run->charset;
  opt.mailcap = &run->mailcap;
  opt.files = &run->files;
  std::string text = message_text(run->show, opt);
  if (!platform::is_terminal(platform::StdStream::output)) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  std::string err;
  if (open_part_files(&run->files, &err) != 0) {
    std::fprintf(stderr, "partshow: %s\n", err.c_str());
    return 1;
  }
  std::string page = next_part_file(&run->files, "txt");
  if (platform::write_private_file(page, text, &err) != 0) {
    std::fprintf(stderr, "partshow: %s\n", err.c_str());
    return 1;
  }
  (void)run_pager(page);
  (void)platform::remove_file(page);
  return 0;
}

// Without a terminal on input, only the text is shown. An empty line or q ends the loop, and r and
// q also accept capitals while s and v are lower case only.
int interactive(Run* run) {
  if (show_text(run) != 0) return 1;
  if (!platform::is_terminal(platform::StdStream::input)) return 0;
  std::string line;
  while (read_answer(COMMAND_PROMPT.data(), &line)) {
    std::vector<std::string_view> words = blank_words(line, 2);
    if (words.empty() || words[0] == "q" || words[0] == "Q") break;
    int n = 0;
    if (words[0] == "r" || words[0] == "R") {
      (void)show_text(run);
    } else if ((words[0] == "s" || words[0] == "v") && words.size() == 2) {
      const PartNode* p = part_number(*run, std::string(words[1]), &n);
      if (!p) continue;
      if (words[0] == "v") {
        view(run, *p);
        continue;
      }
      std::string here = platform::current_directory(), dir;
      // End of input at the directory prompt ends the whole loop; an empty answer saves into the
      // current directory.
      if (!read_answer(format_text(DIR_PROMPT.data(), n, here.c_str()).c_str(), &dir)) break;
      (void)save_to(*run, *p, n, dir.empty() ? here : dir, true);
    } else {
      std::fputs("s N, v N, r or q.\n", stdout);
    }
  }
  return 0;
}

// Files are named by the part's position from 1, for example DIR/1 and DIR/2. Existing files are
// never replaced, and a failure does not stop the loop. A line with number, type and decoded size
// is printed for every part, saved or not.
int extract_all(const Run& run, const std::string& dir) {
  int status = 0;
  for (std::size_t i = 0; i < run.leaves.size(); ++i) {
    const PartNode& p = run.show.parts[static_cast<std::size_t>(run.leaves[i])];
    std::string path = platform::host_path(dir) + "/" + std::to_string(i + 1);
    std::string err;
    std::string d;
    decode_part(run.show, p, &d);
    if (save_bytes(d, path, false, &err) != SaveResult::saved) {
      std::fprintf(stderr, "partshow: %s\n",
                   err.empty() ? (path + ": exists").c_str() : err.c_str());
      status = 1;
    }
    std::printf("%zu %s %zu\n", i + 1, p.content_type.c_str(), d.size());
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string mode = "-d";
  // Only a first argument of exactly two characters starting with '-' is taken as a mode; anything
  // else is left as an argument under the default -d.
  if (!args.empty() && args[0].size() == 2 && args[0][0] == '-') {
    mode = args[0];
    args.erase(args.begin());
  }
  // -x needs two arguments, -s three and the others one, and the message file is always the last.
  // For "-s 2 /tmp msg", args becomes {"2", "/tmp", "msg"}, and an unknown mode such as "-q" gets
  // the usage text.
  std::size_t want = mode == "-x" ? 2 : mode == "-s" ? 3 : 1;
  if (args.size() != want || (mode != "-d" && mode != "-l" && mode != "-x" && mode != "-s")) {
    std::fputs(USAGE.data(), stderr);
    return 1;
  }
  // The terminal's charset is read only after the locale's charset has been taken into use.
  platform::use_locale_charset();
  Run run;
  run.charset = platform::terminal_charset();
  std::string err;
  if (read_message_file(platform::host_path(args.back()), &run.show, &err) != 0) {
    std::fprintf(stderr, "partshow: %s\n", err.c_str());
    return 1;
  }
  run.leaves = leaf_parts(run.show);
  int status = 0;
  if (mode == "-l") {
    for (std::size_t i = 0; i < run.leaves.size(); ++i)
      std::printf("%s\n", part_list_line(run.show, static_cast<int>(i) + 1,
                                         run.show.parts[static_cast<std::size_t>(run.leaves[i])],
                                         run.charset)
                              .c_str());
  } else if (mode == "-x") {
    status = extract_all(run, args[0]);
  } else if (mode == "-s") {
    int n = 0;
    const PartNode* p = part_number(run, args[0], &n);
    status = p ? save_to(run, *p, n, args[1], false) : 1;
  } else {
    platform::install_interrupt_handler();  // control-C ends the prompt, not the clean-up
    load_mailcaps(&run);
    status = interactive(&run);
  }
  // Reached on every path once the message has been read, including -l, which never opens part
  // files.
  close_part_files(&run.files);
  return status;
}
