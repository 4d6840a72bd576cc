// Configuration paths are kept portable ("$E\bin", "$E/$U/vek.rc",
// "=received") and turned into real paths only when needed.  Components are
// translated one by one so that a variable's value is appended whole.
#include "env/paths.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "env/strings.h"
#include "platform/fdfile.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace vek {
namespace {

constexpr std::string_view NO_VALUE_SCREEN = "\n\rDon't know what the value of $%s is!\n\r";
constexpr std::string_view NO_VALUE_STATUS = "Don't know what the value of $%s is!";
constexpr std::string_view DOMAIN_FILE = "$E\\domain";
constexpr std::size_t NAME_LIMIT = 255;

bool is_sep(char c) {
  return c == '/' || c == '\\';
}

std::string install_dir() {
  std::string vek;
  if (platform::get_env("VEK", &vek)) return vek;
  return std::string(DEFAULT_INSTALL_DIR);
}

// The drive comes from VEK only when VEK starts like "d:"; otherwise it is "c:".
std::string install_drive() {
  std::string vek;
  if (platform::get_env("VEK", &vek) && vek.size() >= 2 && vek[1] == ':')
    return std::string(1, vek[0]) + ":";
  return "c:";
}

}  // namespace

bool expand_config_path_checked(const Names& n, std::string_view in, std::string* out,
                                std::string* bad) {
  out->clear();
  // A leading separator is kept, and so is a following '/', because the loop below skips every run
  // of separators.
  if (!in.empty() && is_sep(in[0])) {
    out->push_back(in[0]);
    if (in.size() > 1 && in[1] == '/') out->push_back('/');
  }
  std::size_t i = 0;
  while (i < in.size()) {
    while (i < in.size() && is_sep(in[i])) ++i;
    if (i >= in.size()) break;
    std::size_t j = i;
    while (j < in.size() && !is_sep(in[j])) ++j;
    std::string comp(in.substr(i, j - i));
    i = j;

    std::string value;
    if (comp[0] == '$') {
      if (comp == "$D") {
        value = install_drive();
      } else if (comp == "$E") {
        value = install_dir();
      } else if (comp == "$U") {
        value = n.user;
      } else if (comp.size() > 2) {
        platform::get_env(comp.substr(1), &value);
      }
      // An empty value, whether unset or set empty, fails the whole expansion and names the
      // component in *bad.
      if (value.empty()) {
        if (bad) *bad = comp;
        return false;
      }
    } else if (comp == "~") {
      value = n.home;
    } else {
      value = comp;
    }
    std::size_t lead = value.find_first_not_of(' ');
    value.erase(0, lead == std::string::npos ? value.size() : lead);
    if (!out->empty() && !is_sep(out->back())) out->push_back('\\');
    out->append(value);
  }
  // Only the first word is a path; what follows may be command arguments.
  std::size_t k = out->find_first_not_of(' ');
  for (; k != std::string::npos && k < out->size(); ++k) {
    char c = (*out)[k];
    if (c == ' ' || c == '\t') break;
    if (c == '/') (*out)[k] = '\\';
  }
  return true;
}

std::string expand_config_path(const Names& n, std::string_view in) {
  std::string out, bad;
  // When a variable has no value, the input comes back unchanged instead of as a partial path.
  if (!expand_config_path_checked(n, in, &out, &bad)) return std::string(in);
  return out;
}

// Trims leading blanks, cuts the name to 255 bytes, drops one trailing newline or carriage return
// and then every trailing backslash, and chooses the expansion by the first character. Only the
// final branch, a plain path, clears folder_format and takes the message separator.
bool expand_folder_name(const Names& n, std::string_view name, bool on_screen, FolderName* out,
                        std::string* message) {
  out->folder_format = true;
  out->has_separator = false;
  out->separator.clear();

  std::size_t lead = name.find_first_not_of(' ');
  name.remove_prefix(lead == std::string_view::npos ? name.size() : lead);
  std::string s(name.substr(0, NAME_LIMIT));
  if (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  while (!s.empty() && s.back() == '\\') s.pop_back();

  std::string r;
  // Adds a backslash unless the rest starts with '/' or the base ends in '/'; with folder_dir
  // "c:\mail", "=received" gives "c:\mail\received".
  auto join = [](std::string base, std::string_view rest) {
    if (!(rest.size() > 0 && rest[0] == '/') && !(base.size() > 0 && base.back() == '/'))
      base.push_back('\\');
    base.append(rest);
    return base;
  };
  if (!s.empty() && s[0] == '~' && s.size() > 1 && is_sep(s[1])) {
    r = n.home;
    if (r.empty() || !is_sep(r.back())) r.push_back('\\');
    r.append(s.substr(2));
  } else if (!s.empty() && s[0] == '~') {
    std::size_t end = 1;
    while (end < s.size() && !is_sep(s[end])) ++end;
    // "~name" becomes "\mail\name"; anything after the name is dropped.
    r = "\\mail\\" + s.substr(1, end - 1);
  } else if (!s.empty() && (s[0] == '=' || s[0] == '+' || s[0] == '%')) {
    r = join(n.folder_dir, std::string_view(s).substr(1));
  } else if (!s.empty() && s[0] == '$') {
    std::size_t end = 1;
    while (end < s.size() && std::isalnum(static_cast<unsigned char>(s[end]))) ++end;
    std::string var = s.substr(1, end - 1), value;
    if (!platform::get_env(var, &value) || value.empty()) {
      if (message)
        *message = format_text((on_screen ? NO_VALUE_STATUS : NO_VALUE_SCREEN).data(), var.c_str());
      return false;
    }
    r = join(value, std::string_view(s).substr(end));
  } else if (s == "!") {
    r = n.incoming;
  } else if (s == ">") {
    r = n.received;
  } else if (s == "<") {
    r = n.sent;
  } else {
    r = s;
    out->folder_format = false;
    out->has_separator = n.has_messagesep;
    out->separator = n.messagesep;
  }
  out->path = r;
  return true;
}

int get_domain_suffix(const Names& n, std::string* out, std::size_t size) {
  // A buffer size under 2 fails with -1 before the file is read.
  if (size < 2) return -1;
  std::string text;
  std::string path = expand_config_path(n, DOMAIN_FILE);
  if (std::FILE* f = platform::open_file(path, "r")) {
    std::string line;
    platform::read_text_line(f, &line);
    std::fclose(f);
    // Only the file's first line, cut to 254 bytes, is used; without the file
    // DEFAULT_DOMAIN_SUFFIX is used.
    text = line.substr(0, 254);
  } else {
    text = DEFAULT_DOMAIN_SUFFIX;
  }
  out->clear();
  if (!text.empty() && text[0] != '.') out->push_back('.');
  out->append(text);
  // Keeps room for a terminator: ".example.org" with size 8 becomes ".exampl".
  if (out->size() > size - 1) out->resize(size - 1);
  return 0;
}

// Tries n.tmpdir, then $TMPDIR or "/tmp", each with "vek-" and the user id added, then ".vek-tmp"
// in the home directory; the first directory made privately becomes n.private_dir. An empty
// n.tmpdir falls straight to the home candidate. When every attempt fails, *err holds the first
// error met and -1 is returned.
int make_private_temp_dir(Names& n, std::string* err) {
  const std::string leaf = "vek-" + std::to_string(platform::user_id());
  std::string system_tmp;
  if (!platform::get_env("TMPDIR", &system_tmp) || system_tmp.empty()) system_tmp = "/tmp";
  std::string first_err;
  // Last, the home directory: another user can take a name in a shared
  // directory, but never one in ours.
  const std::string in_home = n.home.empty() ? "" : n.home + "\\.vek-tmp";
  for (std::string dir : {n.tmpdir, system_tmp, std::string()}) {
    std::string candidate;
    if (!dir.empty()) {
      if (dir.back() != '/' && dir.back() != '\\') dir += '\\';
      candidate = dir + leaf;
    } else {
      candidate = in_home;
    }
    if (candidate.empty()) continue;
    if (platform::make_private_dir(candidate, err) == 0) {
      n.private_dir = candidate;
      return 0;
    }
    if (first_err.empty()) first_err = *err;
  }
  *err = first_err;
  return -1;
}

std::string per_process_name(const Names& n, std::string_view prefix) {
  // No separator is put between n.tmpdir and prefix.
  return n.tmpdir + std::string(prefix) + std::to_string(platform::process_number());
}

std::string display_path(std::string_view path) {
  return platform::host_path(path);
}

std::string to_backslashes(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

std::string command_line_path(std::string_view path) {
  // The path is converted to the host's form before it is quoted for the shell.
  return platform::shell_quote(platform::host_path(path));
}

}  // namespace vek
