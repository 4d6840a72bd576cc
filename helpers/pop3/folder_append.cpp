/*
 * Builds one message's folder bytes from its lines and feeds gathered messages to the folder
 * store. folder_entry writes the separator line, quotes separator-like lines with '>', and ends
 * with an empty line; append_to_mailbox runs start_message, add_message_line per line, then
 * append_message.
 */
#include "helpers/pop3/folder_append.h"

#include "folder/mbox.h"

namespace vek {

std::string folder_entry(const std::vector<std::string>& lines, std::int64_t t,
                         std::string_view eol) {
  // Estimate: 64 for the separator line, plus each line with 3 for a '>' and a CR LF; two 10-byte
  // lines reserve 90.
  std::size_t size = 64;
  for (const auto& l : lines) size += l.size() + 3;
  std::string out;
  out.reserve(size);
  out += from_line(envelope_sender(lines), t);
  out += eol;
  for (const auto& l : lines) {
    if (needs_from_quote(l)) out += '>';
    out += l;
    out += eol;
  }
  out += eol;
  return out;
}

int start_message(SpooledMessage* m, std::string_view mailbox, std::string* err) {
  return m->start(mailbox, err);
}

int add_message_line(SpooledMessage* m, std::string_view line, std::string* err) {
  return m->add_line(line, err);
}

int append_message(std::string_view mailbox, SpooledMessage* m, std::int64_t t, std::string* err,
                   std::string_view maildir_name) {
  NewMessageSetup setup;
  setup.maildir_name = std::string(maildir_name);
  setup.now = t;
  // Asks the store for the empty line after the message, as folder_entry adds.
  setup.blank_after = true;
  return append_new_message(mailbox, *m, setup, err);
}

int append_to_mailbox(std::string_view mailbox, const std::vector<std::string>& lines,
                      std::int64_t t, std::string* err) {
  SpooledMessage m;
  // Any start or add failure returns before append_message, so the mailbox is untouched.
  if (start_message(&m, mailbox, err) != 0) return -1;
  for (const auto& l : lines)
    if (add_message_line(&m, l, err) != 0) return -1;
  return append_message(mailbox, &m, t, err);
}

}  // namespace vek
