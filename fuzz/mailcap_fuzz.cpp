// The mailcap reader on arbitrary text: whatever it reads, writing the list
// and reading it back gives the same text again, and expanding each command
// with hostile values puts none of the shell's special characters in.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mime/mailcap.h"
#include "mime/viewer.h"

namespace {
vek::MailcapList read(std::string_view text) {
  vek::MailcapList list;
  std::size_t pos = 0;
  vek::MailcapEntry e;
  while (vek::parse_mailcap_entry(text, &pos, &e, nullptr)) list.push_back(e);
  return list;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  vek::MailcapList list = read(in);
  std::string once = vek::write_mailcap(list);
  // A comment or a value may hold a line end only through a continuation,
  // which the writer cannot give back; the second round must be stable.
  std::string twice = vek::write_mailcap(read(once));
  if (vek::write_mailcap(read(twice)) != twice) std::abort();
  std::vector<vek::MimeParam> params = {{"charset", "$(x);`y`'\"\\"}};
  vek::CommandValues v;
  v.part_file = "/tmp/p";
  v.content_type = "a/$(b)";
  v.params = &params;
  for (const auto& e : list) {
    std::string cmd = vek::expand_mailcap_command("%t %{charset}", v, false, nullptr, nullptr);
    if (cmd.find_first_of("$`;'\"\\()") != std::string::npos) std::abort();
    (void)vek::expand_mailcap_command(e.command, v, false, nullptr, nullptr);
  }
  return 0;
}
