// pemshow -d FILE: shows a Privacy Enhanced Mail message in the terminal.
// No maintained program decodes PEM any more, so the message is shown as it
// is, with a notice saying so, through the pager ($PAGER, else less) when
// the output is a terminal.  Exit status 0, or 1 when it cannot be read.
#include <cstdio>
#include <string>
#include <vector>

#include "mime/header_words.h"
#include "mime/message.h"
#include "mime/textview.h"
#include "mime/viewer.h"
#include "platform/charset.h"
#include "platform/fs.h"
#include "platform/private_file.h"
#include "platform/tty.h"

namespace {
constexpr std::string_view USAGE = "usage: pemshow [-d] FILE\n";
constexpr std::string_view NOTICE =
    "[This is Privacy Enhanced Mail (PEM).  No program to decode or check PEM\n"
    " is available: the message is shown as it is.]\n\n";
}  // namespace

int main(int argc, char** argv) {
  using namespace vek;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "-d") args.erase(args.begin());
  if (args.size() != 1) {
    std::fputs(USAGE.data(), stderr);
    return 1;
  }
  platform::use_locale_charset();
  std::string charset = platform::terminal_charset();
  PartShow show;
  std::string err;
  if (read_message_file(platform::host_path(args[0]), &show, &err) != 0) {
    std::fprintf(stderr, "pemshow: %s\n", err.c_str());
    return 1;
  }
  TextViewOptions opt;
  opt.charset = charset;
  std::string text = std::string(NOTICE) + message_text(show, opt);
  if (!platform::is_terminal(platform::StdStream::output)) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  PartFiles files;
  int status = 1;
  if (open_part_files(&files, &err) == 0) {
    std::string page = next_part_file(&files, "txt");
    if (platform::write_private_file(page, text, &err) == 0 && run_pager(page) >= 0) status = 0;
  }
  if (status != 0) std::fprintf(stderr, "pemshow: %s\n", err.c_str());
  close_part_files(&files);
  return status;
}
