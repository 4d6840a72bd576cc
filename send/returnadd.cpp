// The return address.  Header keywords are matched without regard to case
// (mail programs write "Reply-to:" and "reply-to:" too); the envelope line
// "From " is the mailbox format's own and is matched exactly.
#include "send/returnadd.h"

#include <cerrno>
#include <vector>

#include "env/errno.h"
#include "env/strings.h"
#include "folder/store.h"

namespace vek {
namespace {

constexpr const char* SEEK_FAILED = "Couldn't seek %d bytes into file (%s).";

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
  return true;
}

// The message's lines from its separator line; `each` returns false to
// stop.  0, or -1 with *err.
template <typename Each>
int for_each_line(const FolderState& f, const MessageHeader& h, Each each, std::string* err) {
  std::string why;
  if (each_message_line_until(
          f, h, [&](std::string_view line) { return each(std::string(line)); }, &why) == 0)
    return 0;
  *err = format_text(SEEK_FAILED, static_cast<int>(display_position(f, h)), why.c_str());
  return -1;
}

// The header block as logical lines: a line that begins with a blank or a
// tab is joined to the one before it.
std::vector<std::string> header_block(const FolderState& f, const MessageHeader& h, int* r,
                                      std::string* err) {
  std::vector<std::string> out;
  *r = for_each_line(
      f, h,
      [&](const std::string& line) {
        if (line.empty()) return false;
        if ((line[0] == ' ' || line[0] == '\t') && !out.empty())
          out.back() += line;
        else
          out.push_back(line);
        return true;
      },
      err);
  return out;
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    std::size_t j = i;
    while (j < line.size() && !is_blank(line[j])) ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// Adds one machine (or the final user) to a bang path; "uucp" and a repeat
// of the last name add nothing.
void add_to_path(std::string& path, std::string& last, std::string_view name) {
  std::string n = trim_blanks(strip_comments(name));
  if (n.empty() || n == "uucp" || n == last) return;
  if (!path.empty()) path += '!';
  path += n;
  last = n;
}

// The recipients of a message the user sent: the last "To: " or
// "Original-To:" header with its continuation lines.
std::string own_recipients(const FolderState& f, const MessageHeader& h, int* r, std::string* err) {
  std::string result;
  bool in_recipients = false;
  *r = for_each_line(
      f, h,
      [&](const std::string& line) {
        if (line.empty()) return false;
        if ((line[0] == ' ' || line[0] == '\t') && in_recipients) {
          result += ' ';
          result.append(line, 1);
          return true;
        }
        in_recipients = false;
        for (std::string_view kw : {std::string_view("To: "), std::string_view("Original-To:")})
          if (starts_with_nocase(line, kw)) {
            result = trim_blanks(std::string_view(line).substr(kw.size()));
            in_recipients = true;
          }
        return true;
      },
      err);
  return result;
}

}  // namespace

std::string header_line_address(std::string_view rest) {
  std::string text;
  std::size_t lt = rest.find('<');
  if (lt != std::string_view::npos) {
    std::size_t gt = rest.find('>', lt + 1);
    text = rest.substr(lt + 1, gt == std::string_view::npos ? std::string_view::npos : gt - lt - 1);
  } else {
    text = strip_comments(rest);
  }
  std::string out;
  for (char c : text)
    if (!is_blank(c) && c != '\n' && c != '\r') out += c;
  return out;
}

int get_return_address(const FolderState& f, const MessageHeader& h, std::string_view full_host,
                       std::string* address, std::string* err) {
  address->clear();
  std::string sender, path, last_hop, relay_user;
  int r = 0;
  std::vector<std::string> block = header_block(f, h, &r, err);
  if (r != 0) return -1;
  for (const std::string& line : block) {
    if (line.starts_with("From ")) {
      auto w = words(line);
      if (w.size() > 1) sender = w[1];
    } else if (line.starts_with(">From")) {
      auto w = words(line);
      if (w.size() > 1) relay_user = w[1];
      std::size_t host = 9;  // "... remote from HOST": the tenth word
      if (w.size() > host && (w[host] == "from" || w[host] == "by")) ++host;
      if (w.size() > host) add_to_path(path, last_hop, w[host]);
    } else if (starts_with_nocase(line, "From:")) {
      sender = header_line_address(std::string_view(line).substr(5));
      path.clear();
      last_hop.clear();
    } else if (starts_with_nocase(line, "Reply-To:")) {
      *address = header_line_address(std::string_view(line).substr(9));
      return RETURN_FROM_HEADERS;
    }
  }
  if (!path.empty()) {
    add_to_path(path, last_hop, relay_user);
    *address = path;
  } else {
    *address = sender;
  }
  if (address->starts_with("To:")) {
    *address = own_recipients(f, h, &r, err);
    if (r != 0) {
      address->clear();
      return -1;
    }
    return RETURN_OWN_RECIPIENTS;
  }
  if (address->find_first_of("@%!") == std::string::npos && !full_host.empty()) {
    *address += '@';
    *address += full_host;
  }
  if (!h.from.empty() &&
      (h.from.find(' ') != std::string::npos || h.from.find_first_of("!@") == std::string::npos))
    *address += " (" + h.from + ")";
  return RETURN_FROM_HEADERS;
}

}  // namespace vek
