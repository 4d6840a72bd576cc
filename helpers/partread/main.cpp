// partread FILE [ATTACHMENT]: makes FILE the body of a message that carries
// one file as its MIME part, for vekprog's extended message input.
//
// Without ATTACHMENT the name of the file to send is asked for on the
// terminal.  Its type comes from "file --mime-type" (run without a shell);
// the body is base64.  FILE is rewritten as header lines (MIME-Version,
// Content-Type, Content-Disposition, Content-Transfer-Encoding), an empty
// line and the encoded file.  Then the information file "partinfo.$$$" in
// the current directory gets two lines: the content type and "BASE64".
// It is written last, so its presence means success.  Exit status 0, or 1
// (and no information file) on any failure.
#include <cctype>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "env/strings.h"
#include "mime/decode.h"
#include "mime/viewer.h"
#include "platform/fs.h"
#include "platform/private_file.h"
#include "platform/spawn.h"

namespace {

using namespace vek;

constexpr std::string_view USAGE = "usage: partread FILE [ATTACHMENT]\n";
constexpr std::string_view PROMPT = "File to send: ";
constexpr std::string_view INFO_FILE = "partinfo.$$$";
constexpr std::string_view ENCODING = "BASE64";
constexpr std::string_view DEFAULT_TYPE = "application/octet-stream";
constexpr std::string_view TOKEN_CHARS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$&-^_.+";

// A MIME type token pair from `file`, or the default when it is anything else.
std::string checked_type(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::size_t slash = text.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == text.size())
    return std::string(DEFAULT_TYPE);
  std::string major = text.substr(0, slash), minor = text.substr(slash + 1);
  if (major.find_first_not_of(TOKEN_CHARS) != std::string::npos ||
      minor.find_first_not_of(TOKEN_CHARS) != std::string::npos)
    return std::string(DEFAULT_TYPE);
  return lower_copy(text);
}

// filename="x" for plain names; RFC 2231 percent form for anything else.
std::string filename_param(const std::string& name) {
  bool plain = true;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f || c == '"' || c == '\\') plain = false;
  }
  if (plain) return "filename=\"" + name + "\"";
  std::string out = "filename*=UTF-8''";
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || std::string_view("-._~").find(c) != std::string_view::npos)
      out += c;
    else
      out += format_text("%%%02X", u);
  }
  return out;
}

int fail(const std::string& text) {
  std::fprintf(stderr, "partread: %s\n", text.c_str());
  return 1;
}

// The name the part carries: the file's own base name (the user's, not a
// sender's), without control characters or leading dots.
std::string attachment_name(std::string_view source) {
  std::size_t cut = source.find_last_of("/\\");
  if (cut != std::string_view::npos) source.remove_prefix(cut + 1);
  std::string out;
  for (char c : source) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || (out.empty() && (c == '.' || c == ' '))) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out.empty() ? std::string("attachment") : out;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fputs(USAGE.data(), stderr);
    return 1;
  }
  std::string info = std::string(INFO_FILE);
  (void)platform::remove_file(info);  // an old answer must not pass for this one
  std::string source;
  if (argc == 3) {
    source = argv[2];
  } else {
    std::fputs(PROMPT.data(), stdout);
    std::fflush(stdout);
    if (!std::getline(std::cin, source)) return fail("no file named");
    source = trim_blanks(source);
  }
  if (source.empty()) return fail("no file named");
  std::string host = platform::host_path(source);
  if (platform::is_special_file(host) || !platform::file_exists(host))
    return fail(source + ": not a readable file");
  std::string data, err;
  if (platform::read_whole_file(host, &data, &err) != 0) return fail(err);

  std::string out;
  std::string type = std::string(DEFAULT_TYPE);
  // -L: the type of the file the user named, not of a link to it.
  platform::Command file;
  file.argv = {"file", "-L", "--brief", "--mime-type", "--", host};
  file.output = &out;
  file.quiet_errors = true;
  if (platform::run(file) == 0) type = checked_type(out);
  std::string name = attachment_name(source);
  std::string body = "MIME-Version: 1.0\n";
  body += "Content-Type: " + type + "\n";
  body += "Content-Disposition: attachment; " + filename_param(name) + "\n";
  body += "Content-Transfer-Encoding: base64\n\n";
  body += encode_base64(data);
  if (platform::write_private_file(platform::host_path(argv[1]), body, &err) != 0) return fail(err);
  if (platform::write_private_file(info, type + "\n" + std::string(ENCODING) + "\n", &err) != 0)
    return fail(err);
  return 0;
}
