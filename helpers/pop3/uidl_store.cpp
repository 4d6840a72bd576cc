/*
 * Keeps the ids of messages already fetched in one file per server and user: uidl_file_name builds
 * the path, load_uidls reads the file and settles any pending entry against the mailbox as it is
 * now, and save_uidls writes the whole list back. A loaded list never carries a pending entry,
 * because load_uidls either moves it into seen or drops it. Every id read back passes valid_uidl,
 * so a damaged line costs at most one message fetched again.
 */
#include "helpers/pop3/uidl_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "folder/maildir.h"
#include "platform/fs.h"
#include "platform/replace_file.h"

namespace vek {

// Refusing blanks and control bytes keeps every id a single word on its own line, so the
// space-separated lines that save_uidls writes split back cleanly in load_uidls.
bool valid_uidl(std::string_view id) {
  if (id.empty() || id.size() > 70) return false;
  for (char c : id)
    if (c < 0x21 || c > 0x7e) return false;
  return true;
}

// Example: user "u" and server "host:995" give "popuidl-u@host_995-" followed by eight hex digits
// of the hash, so "host:995" and "host_995" still get different files.
std::string uidl_file_name(std::string_view dir, std::string_view user, std::string_view server) {
  const std::string words = std::string(user) + "@" + std::string(server);
  std::string name = "popuidl-";
  std::uint32_t h = 2166136261u;  // FNV-1a: only tells names apart
  for (unsigned char c : words) {
    h = (h ^ c) * 16777619u;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_' || c == '@';
    name += plain ? static_cast<char>(c) : '_';
  }
  char tail[16];
  // "%08x" always writes exactly eight digits; with the '-' and the terminating NUL that is 10
  // bytes, well within the 16 of tail.
  std::snprintf(tail, sizeof tail, "-%08x", static_cast<unsigned>(h));
  std::string path(dir);
  // A slash is added only when one is missing; an empty dir leaves a bare name, relative to the
  // current directory.
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name + tail;
}

int load_uidls(std::string_view path, std::string_view mailbox, UidlList* list, std::string* err) {
  *list = UidlList{};
  std::string text;
  // A missing file means nothing has been saved yet for this server and user, so it counts as an
  // empty list rather than an error.
  if (platform::read_whole_file(path, &text) != 0) {
    if (errno == ENOENT) return 0;
    *err = "cannot read " + std::string(path) + ": " + std::strerror(errno);
    return -1;
  }
  std::string_view rest(text);
  while (!rest.empty()) {
    std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // nl + 1 steps over the line end; a last line without '\n' is still read, and the loop then
    // ends.
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    // Lines in neither form, or with an invalid id, are skipped, so that id is fetched again.
    if (line.size() > 2 && line.substr(0, 2) == "+ " && valid_uidl(line.substr(2))) {
      list->seen.emplace(line.substr(2));
    } else if (line.size() > 2 && line.substr(0, 2) == "? ") {
      std::string_view words = line.substr(2);
      std::size_t blank = words.find(' ');
      // A "? " line without a size settles nothing, and its message is fetched again.
      if (blank == std::string_view::npos) continue;
      std::string id(words.substr(0, blank));
      std::string_view rest_words = words.substr(blank + 1);
      // strtoll stops at the next blank, so for the Maildir form it reads the -1 placed in front
      // of the name.
      long long size = std::strtoll(std::string(rest_words).c_str(), nullptr, 10);
      std::size_t name_at = rest_words.find(' ');
      if (name_at != std::string_view::npos) {
        // A Maildir's delivery finished when its file is in new/ or cur/.
        if (valid_uidl(id) && maildir_holds(mailbox, rest_words.substr(name_at + 1)))
          list->seen.insert(id);
        continue;
      }
      // The append finished when the mailbox grew past its old size.
      if (valid_uidl(id) && platform::file_size(mailbox) > size) list->seen.insert(id);
    }
  }
  return 0;
}

// Seen ids are written in std::set order, then at most one pending line, which carries a name only
// in the Maildir form.
int save_uidls(std::string_view path, const UidlList& list, std::string* err) {
  std::string text;
  for (const auto& id : list.seen) (text += "+ ") += id + "\n";
  if (!list.pending.empty())
    text += "? " + list.pending + " " + std::to_string(list.pending_size) +
            (list.pending_name.empty() ? "" : " " + list.pending_name) + "\n";
  platform::FileFailure f;
  std::string temp;
  // Writing beside the file and renaming over it means a reader finds either the old list or the
  // new one; if either step fails, the temporary copy is removed.
  if (platform::write_beside(path, text, 0600, &temp, &f) != 0 ||
      platform::rename_over(temp, path, &f) != 0) {
    if (!temp.empty()) (void)platform::remove_file(temp);
    *err = "cannot write " + f.path + ": " + std::strerror(f.error);
    return -1;
  }
  return 0;
}

}  // namespace vek
