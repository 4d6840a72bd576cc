// pickout -o FILE -f FOLDER N | TEXT: writes one message of a folder into
// FILE (made fresh, mode 0600): message N counted in file order from 1, or
// the first message whose sender or subject holds TEXT (any case).  The
// message's separator line is left out and its lines end in LF.  Exit
// status 0 when a message was written, 1 when there is none such or a file
// failed, 2 for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "env/strings.h"
#include "folder/folder_state.h"
#include "folder/mbox.h"
#include "folder/store.h"
#include "platform/fs.h"
#include "platform/private_file.h"

namespace {

constexpr const char* USAGE = "usage: pickout -o FILE -f FOLDER N|TEXT\n";

int fail(const std::string& why) {
  std::fprintf(stderr, "pickout: %s\n", why.c_str());
  return 1;
}

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out_path, folder_path, selector;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if ((a == "-o" || a == "-f") && i + 1 < argc) {
      (a == "-o" ? out_path : folder_path) = argv[++i];
    } else if (selector.empty() && !a.starts_with('-')) {
      selector = a;
    } else {
      std::fputs(USAGE, stderr);
      return 2;
    }
  }
  if (out_path.empty() || folder_path.empty() || selector.empty()) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  vek::FolderState f;
  vek::OpenStatus opened;
  (void)vek::load_folder(f, folder_path, vek::ReaderSetup{}, &opened);
  if (opened != vek::OpenStatus::OPENED) return fail("cannot read " + folder_path);
  const vek::MessageHeader* found = nullptr;
  if (all_digits(selector)) {
    long n = std::strtol(selector.c_str(), nullptr, 10);
    for (int i = 0; i < f.message_count; ++i)
      if (f.headers[i]->file_order == n) found = f.headers[i].get();
  } else {
    std::string want = vek::lower_copy(selector);
    for (int i = 0; i < f.message_count && !found; ++i) {
      const vek::MessageHeader& h = *f.headers[i];
      if (vek::lower_copy(h.from).find(want) != std::string::npos ||
          vek::lower_copy(h.subject).find(want) != std::string::npos)
        found = &h;
    }
  }
  if (!found) return fail("no such message: " + selector);
  std::string err;
  std::FILE* out = platform::open_private_file(platform::host_path(out_path), &err);
  if (!out) return fail(err);
  std::unique_ptr<vek::MessageReader> text = vek::message_reader(f, vek::READ_BUFFER);
  text->start(*found);
  std::string_view line;
  bool first = true, ok = true;
  vek::MessageReader::Result r;
  while ((r = text->next_line(&line)) == vek::MessageReader::GOT) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (first && (vek::is_from_line(line) || vek::is_control_a_line(line))) {
      first = false;
      continue;
    }
    first = false;
    ok = ok && std::fwrite(line.data(), 1, line.size(), out) == line.size() &&
         std::fputc('\n', out) != EOF;
  }
  ok = std::fclose(out) == 0 && ok && r != vek::MessageReader::READ_FAILED;
  return ok ? 0 : fail("cannot write " + out_path);
}
