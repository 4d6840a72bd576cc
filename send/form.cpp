/*
 * Works on mail forms, bodies whose ':' characters mark fields. When sending, count_form_fields
 * and format_form count the colons and wrap the text between the opening block and the closing
 * rule, swapping it in by rename. When receiving, find_form walks a stored message to the lines
 * after its rule. fill_form then splits each line with form_fields, asks through the caller's
 * FormDialogue and writes each answer with filled_field.
 */
#include "send/form.h"

#include <cerrno>
#include <cstring>

#include "env/errno.h"
#include "env/strings.h"
#include "folder/mbox.h"
#include "folder/store.h"
#include "platform/fs.h"
#include "platform/private_file.h"

namespace vek {
namespace {

bool read_all(const std::string& path, std::string* text) {
  std::FILE* f = platform::open_file(path, "rb");
  if (!f) return false;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

int count_form_fields(const std::string& path, std::string* err) {
  std::string text;
  errno = 0;
  if (!read_all(path, &text)) {
    *err = format_text("Error %s trying to open %s to check fields!", error_name(errno).c_str(),
                       path.c_str());
    return -1;
  }
  int n = 0;
  for (char c : text) n += c == ':';
  return n;
}

int format_form(const std::string& path, const std::string& scratch, std::string* err) {
  std::string text;
  if (!read_all(path, &text)) {
    *err = "Can't read the message to validate the form!";
    return -1;
  }
  int fields = 0;
  for (char c : text) fields += c == ':';
  if (fields == 0) return 0;                               // not a form: the text stays as it is
  if (!text.empty() && text.back() != '\n') text += '\n';  // the rule gets a line of its own
  std::string why;
  std::string form = std::string(FORM_OPENING) + text + std::string(FORM_RULE) + "\n";
  if (platform::write_private_file(platform::host_path(scratch), form, &why) != 0) {
    *err = "Couldn't open newform file for form output!";
    return -1;
  }
  errno = 0;
  // The rename puts the wrapped text under the original name in one step; when it fails the
  // scratch copy is removed and path keeps the unwrapped text.
  if (platform::rename_file(scratch, path) != 0) {
    *err = format_text("Error %s linking %s to %s.", error_name(errno).c_str(), scratch.c_str(),
                       path.c_str());
    (void)platform::remove_file(scratch);
    return -1;
  }
  return fields;
}

std::vector<FormField> form_fields(std::string_view line, std::string* rest) {
  std::vector<FormField> out;
  std::size_t start = 0;
  int column = 0;
  // Tracks the display column: a tab moves to the next multiple of 8, so from column 2 it reaches
  // 8.
  auto advance = [&column](char c) { column = c == '\t' ? (column / 8 + 1) * 8 : column + 1; };
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    advance(c);
    ++i;
    if (c != ':') continue;
    FormField f;
    f.prompt = std::string(line.substr(start, i - 1 - start));
    int after = column;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) advance(line[i++]);
    // Example: for "Name:   Age:" the first ':' is at column 5 and three blanks reach 8, so the
    // width is 3 and the prompt is "Name". "Age:" ends at 12 with no blank after it, so its width
    // is 78 - 12 = 66.
    f.width = column > after ? column - after : FORM_WIDTH - after;
    if (f.width < 1) f.width = 1;
    out.push_back(std::move(f));
    start = i;
  }
  if (rest) *rest = std::string(line.substr(start));
  return out;
}

bool is_multiline_field(std::string_view line) {
  return !line.empty() && line[0] == ':' && line.find(':', 1) == std::string_view::npos;
}

std::string filled_field(const FormField& f, std::string_view answer) {
  std::size_t width = static_cast<std::size_t>(f.width);
  // An answer longer than the width keeps width - 1 characters and is then padded by one blank:
  // width 5 and "abcdefg" give "abcd ".
  std::string a(answer.substr(0, answer.size() > width ? width - 1 : answer.size()));
  if (a.size() < width) a.append(width - a.size(), ' ');
  return f.prompt + ": " + a;
}

FormStart find_form(const FolderState& f, const MessageHeader& h, std::vector<std::string>* lines) {
  lines->clear();
  // OPENING is the first line, HEADER the header block, BEFORE_RULE the body up to "***" and FORM
  // the form lines; NOT_FOUND marks a From_ line met inside the header.
  enum { OPENING, HEADER, BEFORE_RULE, FORM, NOT_FOUND } at = OPENING;
  std::string why;
  int r = each_message_line_until(
      f, h,
      [&](std::string_view line) {
        switch (at) {
          case OPENING:  // the separator line
            at = HEADER;
            // A first line that is not a separator falls through and is read as a header line.
            if (is_from_line(line) || is_control_a_line(line)) return true;
            [[fallthrough]];
          case HEADER:
            if (is_from_line(line)) break;
            if (line.empty()) at = BEFORE_RULE;
            return true;
          case BEFORE_RULE:
            if (is_from_line(line)) break;
            if (line == FORM_RULE) at = FORM;
            return true;
          case FORM: lines->emplace_back(line); return true;
          case NOT_FOUND: break;
        }
        // On a From_ line in the header this gives NOT_FOUND and so no_form; before the rule it
        // leaves BEFORE_RULE and so badly_built.
        at = at == HEADER ? NOT_FOUND : at;
        return false;
      },
      &why);
  if (r != 0) return FormStart::seek_failed;
  if (at == FORM) return FormStart::found;
  return at == BEFORE_RULE ? FormStart::badly_built : FormStart::no_form;
}

int fill_form(const std::vector<std::string>& lines, std::FILE* out, const FormDialogue& d,
              std::string* err) {
  std::string text;
  for (const std::string& line : lines) {
    if (line == FORM_RULE || is_from_line(line)) break;
    if (line.find(':') == std::string::npos) {
      d.show(line);
      text = line + "\n";
    } else if (is_multiline_field(line)) {
      d.many_lines();
      text.clear();
      std::string answer;
      while (d.read_line(&answer) && answer != ".") text += answer + "\n";
    } else {
      std::string rest;
      text.clear();
      for (const FormField& f : form_fields(line, &rest)) {
        std::string answer;
        (void)d.ask(f, &answer);
        text += filled_field(f, answer);
      }
      text += rest + "\n";  // words after the last field are part of the form
    }
    // Each form line is written once it is answered; the first failed write stops the fill with
    // errno's text.
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
      *err = std::strerror(errno);
      return -1;
    }
  }
  return 0;
}

}  // namespace vek
