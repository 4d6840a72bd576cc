/*
 * Builds what the submission step runs. recipient_words merges the To, Cc and Bcc texts into one
 * list of addresses. quoted_recipient turns each address into a line of the list file.
 * expand_command_template fills the command template's '%' codes: %T writes the list file before
 * its path is put in, so the file exists when the command runs. framed_error_file later reads what
 * the command left behind.
 */
#include "send/submit.h"

#include <cstdio>

#include "env/paths.h"
#include "env/strings.h"
#include "platform/fs.h"
#include "platform/private_file.h"
#include "platform/system.h"

namespace vek {
namespace {

constexpr std::size_t ERROR_PIECE = 79;

// A position begins a word at the start of the text or after a blank, tab or line feed.
bool word_start(std::string_view text, std::size_t i) {
  return i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t' || text[i - 1] == '\n';
}

// Drops "prefix!" wherever a word begins with it.
void drop_own_prefix(std::string& text, std::string_view host) {
  // With an empty host the prefix would be just "!", so nothing is dropped.
  if (host.empty()) return;
  std::string prefix = std::string(host) + "!";
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // With host "mybox", "a mybox!joe" becomes "a joe"; "xmybox!joe" stays, since its match does
    // not begin a word.
    if (word_start(text, i) && std::string_view(text).substr(i).starts_with(prefix)) {
      i += prefix.size();
      continue;
    }
    out += text[i++];
  }
  text = out;
}

}  // namespace

std::vector<std::string> recipient_words(std::string_view to, std::string_view cc,
                                         std::string_view bcc, std::string_view host,
                                         std::string_view full_host) {
  std::string text(to);
  if (!cc.empty()) text += " " + std::string(cc);
  if (!bcc.empty()) text += " " + std::string(bcc);
  drop_own_prefix(text, full_host);
  drop_own_prefix(text, host);
  commas_to_spaces(text);
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  text = strip_comments(text);
  std::vector<std::string> words;
  std::string word;
  // quoted_word returns the position after each word and -2 once the text is used up; empty words
  // are not kept.
  for (int pos = 0; (pos = quoted_word(text, pos, &word)) != -2;)
    if (!word.empty()) words.push_back(word);
  return words;
}

std::string quoted_recipient(std::string_view word) {
  // A word with quotes of its own ("Jo Smith"@x) already says where its
  // quoted part is; the submission command takes it as written.
  if (word.find('"') != std::string_view::npos) return std::string(word);
  // "jo" becomes "\"jo\"" and a\b becomes "\"a\\\\b\"": each quote or backslash gets a backslash
  // before it.
  std::string out = "\"";
  for (char c : word) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

int expand_command_template(std::string_view tmpl, const TemplateValues& v, std::string* out,
                            std::string* err) {
  out->clear();
  auto value = [](const std::optional<std::string>& x) {
    return x ? platform::shell_quote(*x) : std::string(ABSENT_VALUE);
  };
  // The package's own network programs take their options right after
  // their name; any other program is left as the template says.
  std::size_t options_at = std::string_view::npos;
  if (!v.program_options.empty()) {
    const std::size_t blank = tmpl.find(' ');
    std::string_view first = tmpl.substr(0, blank);
    const std::size_t slash = first.find_last_of("\\/");
    std::string_view base = slash == std::string_view::npos ? first : first.substr(slash + 1);
    // Only the name after the last '/' or '\' is compared, so "%b\postout %F" qualifies: its first
    // word "%b\postout" ends in "postout".
    if (base == "postout" || base == "postout-spool" || base == "pop3")
      options_at = blank == std::string_view::npos ? tmpl.size() : blank;
  }
  // The loop runs to i == size so that options can go after a template with no blank. In
  // "%b\postout %F" they land at index 10, before " %F".
  for (std::size_t i = 0; i <= tmpl.size(); ++i) {
    if (i == options_at) {
      for (const std::string& o : v.program_options) *out += " " + platform::shell_quote(o);
    }
    if (i == tmpl.size()) break;
    char c = tmpl[i];
    // A '%' that ends the template has no code after it and is copied as it stands.
    if (c != '%' || i + 1 >= tmpl.size()) {
      *out += c;
      continue;
    }
    char code = tmpl[++i];
    switch (code) {
      case '%': *out += '%'; break;
      case 'b': {
        // "%b\postout" is one path: made whole and in host form, then quoted.
        std::size_t end = tmpl.find_first_of(" \t%", i + 1);
        if (end == std::string_view::npos) end = tmpl.size();
        *out += command_line_path(v.bin_dir + std::string(tmpl.substr(i + 1, end - i - 1)));
        i = end - 1;
        break;
      }
      case 'F': *out += v.file ? command_line_path(*v.file) : std::string(ABSENT_VALUE); break;
      case 'u': *out += value(v.user); break;
      case 'p': *out += value(v.password); break;
      case 'h': *out += value(v.host); break;
      case 'd': *out += value(v.domain); break;
      case 'T': {
        std::string text;
        if (v.list)
          for (const std::string& w : *v.list) text += w + "\n";
        if (platform::write_private_file(platform::host_path(v.list_file), text, err) != 0)
          return -1;
        *out += command_line_path(v.list_file);
        break;
      }
      default: *out += '%'; *out += code;
    }
  }
  return 0;
}

bool framed_error_file(std::string_view path, std::string_view headline, std::string* text) {
  std::FILE* f = platform::open_file(path, "rb");
  if (!f) return false;
  std::string out(headline), line;
  while (platform::read_text_line(f, &line)) {
    // A 200-character line gives pieces of 79, 79 and 42. Because the body runs before the test,
    // an empty line still adds one bare line feed.
    do {
      out += line.substr(0, ERROR_PIECE);
      out += '\n';
      line.erase(0, ERROR_PIECE);
    } while (!line.empty());
  }
  std::fclose(f);
  *text = out;
  return true;
}

}  // namespace vek
