#include "screen/reply.h"

#include "screen/compose.h"
#include "screen/forms.h"
#include "send/returnadd.h"
#include "term/terminal.h"

namespace vek {

std::string reply_subject(std::string_view subject) {
  if (subject.empty()) return "Re: your mail";
  if (subject.starts_with("Re:") || subject.starts_with("RE:") || subject.starts_with("re:"))
    return std::string(subject);
  return "Re: " + std::string(subject);
}

int reply(Session& s) {
  FolderState& f = s.folder;
  if (f.current < 1 || f.current > max_headers(f) || !f.folder_file) return 0;
  const MessageHeader& h = *f.headers[f.current - 1];
  std::string address, err;
  int r = get_return_address(f.folder_file, h, s.names.full_host, &address, &err);
  if (r < 0) {
    put_message(s.term, err);
    return 0;
  }
  std::string subject = r == RETURN_OWN_RECIPIENTS ? h.subject : reply_subject(h.subject);
  if (h.status & FORM_MSG) {
    (void)fill_in_form(s, address, h.subject.empty() ? "Filled in Form" : subject);
    return 1;
  }
  return send_message(s, address, "", subject, true, 0, true);
}

}  // namespace vek
