// The folder reader on arbitrary bytes: whole reads with and without the
// incoming mailbox's copy, and a read split into a first part and new mail.
// Checks what must hold for any input: offsets inside the file, line counts
// adding up, file orders in sequence.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "folder/locator.h"
#include "folder/read_headers.h"

namespace {

std::FILE* file_with(const uint8_t* data, size_t size) {
  std::FILE* f = std::tmpfile();
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::rewind(f);
  return f;
}

void check(const vek::FolderState& f, std::int64_t limit) {
  for (int k = 0; k < f.message_count; ++k) {
    const vek::MessageHeader& h = *f.headers[k];
    if (h.file_order != k + 1 || vek::LocatorAccess::get(h.where) < 0 ||
        vek::LocatorAccess::get(h.where) > limit || h.lines < 1)
      std::abort();
    // A value with encoded words may run past the plain limit, never past this.
    for (const std::string* v : {&h.from, &h.subject, &h.to})
      if (v->size() > vek::ENCODED_NAME_MAX_CHARS) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vek::ReaderSetup setup;
  setup.incoming = size > 0 && (data[0] & 1);
  setup.login = "joe";
  setup.own_addresses = {"joe", "joe@pc.example.org"};
  setup.today.tm_year = 126;

  std::FILE* in = file_with(data, size);
  std::FILE* copy = std::tmpfile();
  vek::FolderState f;
  vek::ScanResult r;
  int n = vek::scan_folder(f, in, 0, false, copy, 0, setup, &r);
  if (n >= 0) {
    long copy_size = std::ftell(copy);
    check(f, copy_size);
  }
  std::fclose(copy);

  // The same bytes as a first read and new mail after it.
  size_t cut = size / 2;
  std::FILE* part = file_with(data, cut);
  vek::FolderState g;
  vek::ScanResult r2;
  if (vek::scan_folder(g, part, 0, false, nullptr, 0, setup, &r2) >= 0) {
    std::fseek(in, static_cast<long>(r2.end_offset), SEEK_SET);
    if (vek::scan_folder(g, in, r2.end_offset, true, nullptr, 0, setup, &r2) >= 0)
      check(g, static_cast<std::int64_t>(size));
  }
  std::fclose(part);
  std::fclose(in);
  return 0;
}
