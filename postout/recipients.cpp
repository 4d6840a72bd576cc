/*
 * Turns the recipient arguments of one run into a list of unquoted names. The names come either
 * from the arguments themselves or from a list file named by a leading '-'. read_recipient_file
 * enforces the count and byte limits while it reads, gather_recipients picks the source, and every
 * name then passes through unquote_recipient.
 */
#include "postout/recipients.h"

#include <cstdio>

#include "platform/fs.h"

namespace vek {

int read_recipient_file(std::string_view path, std::vector<std::string>* out, std::string* err) {
  std::FILE* f = platform::open_file(path, "r");
  if (!f) {
    *err = NO_RECIPIENT_FILE_TEXT;
    return -1;
  }
  std::size_t pool = 0;
  std::string name;
  bool too_long = false;
  int c;
  // Reading stops at the first byte past the limits, so an endless file
  // costs no more than the pool.
  while (!too_long && (c = std::getc(f)) != EOF) {
    if (c != '\n') {
      if (c != '\r') name.push_back(static_cast<char>(c));
      // The check runs on every byte and counts the unfinished name plus its end byte, so a single
      // endless line stops the loop as soon as it would overflow the pool.
      too_long = pool + name.size() + 1 > RECIPIENT_POOL_BYTES;
      continue;
    }
    if (name.empty()) continue;  // a blank line names nobody
    pool += name.size() + 1;
    out->push_back(std::move(name));
    name.clear();
    // With the limit of 255, the 256th name sets the flag and the loop ends.
    too_long = out->size() > MAX_RECIPIENTS;
  }
  if (!too_long && !name.empty()) {  // the last line without its end
    out->push_back(std::move(name));
    too_long = out->size() > MAX_RECIPIENTS;
  }
  std::fclose(f);
  if (too_long) {
    *err = "Too many recipients in " + std::string(path) + ": at most " +
           std::to_string(MAX_RECIPIENTS) + " names and " + std::to_string(RECIPIENT_POOL_BYTES) +
           " bytes of names";
    // Names already read are discarded, so the caller never gets part of a list.
    out->clear();
    return -1;
  }
  return 0;
}

std::string unquote_recipient(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  bool quoted = false;
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\') {
      // The backslash itself is dropped and the next byte is copied as it is, so \" gives a
      // literal quote.
      if (i + 1 < in.size()) out += in[++i];
    } else {
      out += c;
    }
  }
  return out;
}

int gather_recipients(const std::vector<std::string>& args, std::vector<std::string>* out,
                      std::string* err) {
  out->clear();
  if (!args.empty() && !args[0].empty() && args[0][0] == '-') {
    std::vector<std::string> lines;
    // The leading '-' is cut off, so the argument -list.txt reads the file list.txt.
    if (read_recipient_file(std::string_view(args[0]).substr(1), &lines, err) != 0) return -1;
    for (const auto& l : lines) out->push_back(unquote_recipient(l));
    return 0;
  }
  for (const auto& a : args) out->push_back(unquote_recipient(a));
  return 0;
}

}  // namespace vek
