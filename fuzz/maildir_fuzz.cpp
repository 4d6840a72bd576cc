// A Maildir message file and its name on arbitrary bytes: the file read
// into an index entry (no separator line), the name's flags and unique
// part.  Checks what must hold for any input: fields within their limits,
// a line count no smaller than the file's lines, flags written back in
// order, each once, and a name with flags keeping its unique part.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "folder/maildir.h"
#include "folder/read_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The first line is the file's name, the rest its text.
  std::size_t nl = bytes.find('\n');
  std::string_view name = bytes.substr(0, nl == std::string_view::npos ? 0 : nl);
  std::string_view text = nl == std::string_view::npos ? bytes : bytes.substr(nl + 1);

  const std::string flags = vek::sorted_flags(vek::name_flags(name));
  for (std::size_t i = 1; i < flags.size(); ++i)
    if (flags[i - 1] >= flags[i]) std::abort();
  const std::string renamed = vek::name_with_flags(name, flags);
  if (vek::unique_part(renamed) != vek::unique_part(name) || vek::name_flags(renamed) != flags)
    std::abort();
  (void)vek::status_from_flags(size & 1, flags);

  std::FILE* f = std::tmpfile();
  if (!f) std::abort();
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  vek::ReaderSetup setup;
  setup.login = "joe";
  vek::MessageHeader h;
  std::string err;
  if (vek::scan_message_file(f, "From MAILER-DAEMON Tue Jan 18 12:34:56 1994", setup, &h, &err) !=
      0)
    std::abort();
  std::fclose(f);
  std::int32_t newlines = 0;
  for (char c : text) newlines += c == '\n';
  if (h.lines < newlines) std::abort();
  for (const std::string* v : {&h.from, &h.subject, &h.to})
    if (v->size() > vek::ENCODED_NAME_MAX_CHARS) std::abort();
  return 0;
}
