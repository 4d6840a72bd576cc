// pgpshow -d FILE: shows a PGP message in the terminal through GnuPG.
//
// An RFC 3156 multipart/signed message is checked with "gpg --verify" on its
// signed part (line ends made CR LF, as it was signed); a multipart/encrypted
// one is decrypted with "gpg --decrypt" and the MIME text inside is shown.
// Inline PGP (a "-----BEGIN PGP" block in a text part) goes to "gpg
// --decrypt", which also checks clear-signed text.  What GnuPG says comes
// first, then the text, all through the pager ($PAGER, else less) when the
// output is a terminal.  GnuPG runs without a shell, on files in a private
// directory.  Exit status 0, or 1 when the message cannot be read.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "env/strings.h"
#include "mime/message.h"
#include "mime/textview.h"
#include "mime/viewer.h"
#include "platform/charset.h"
#include "platform/fs.h"
#include "platform/private_file.h"
#include "platform/spawn.h"
#include "platform/system.h"
#include "platform/tty.h"

namespace {

using namespace vek;

constexpr std::string_view USAGE = "usage: pgpshow [-d] FILE\n";
constexpr std::string_view GPG = "gpg";
constexpr std::string_view GPG_TITLE = "---------- GnuPG ----------\n";
constexpr std::string_view GPG_END = "---------------------------\n\n";
constexpr std::string_view NO_PGP = "[No PGP signature or encrypted text was found.]\n\n";
constexpr std::string_view NO_GPG = "[GnuPG (gpg) could not be started.]\n";
constexpr std::string_view BEGIN_PGP = "-----BEGIN PGP ";
constexpr std::string_view END_PGP = "-----END PGP ";

struct Run {
  PartShow show;
  PartFiles files;
  std::string charset;
  std::string out;  // the display text
};

std::string crlf(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 40);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
    out += s[i];
  }
  return out;
}

// Runs gpg with the arguments; its messages are added to the display.
// Returns its exit status (-1: not started).
int gpg(Run* run, std::vector<std::string> args, const std::string& output) {
  std::string messages = next_part_file(&run->files, "log");
  std::vector<std::string> argv = {std::string(GPG), "--batch", "--no-tty"};
  if (!output.empty()) {
    argv.push_back("--output");
    argv.push_back(output);
  }
  argv.insert(argv.end(), args.begin(), args.end());
  platform::Command c;
  c.argv = argv;
  c.input_file = "/dev/null";
  c.errors_file = messages;
  int rc = platform::run(c);
  std::string text, err;
  run->out += GPG_TITLE;
  if (rc < 0) run->out += NO_GPG;
  if (platform::read_whole_file(messages, &text, &err) == 0) {
    std::string clean;
    if (platform::convert_charset("UTF-8", run->charset, text, &clean) != 0) clean = text;
    run->out += clean;
  }
  run->out += GPG_END;
  (void)platform::remove_file(messages);
  return rc;
}

std::string write_temp(Run* run, std::string_view data, std::string* err) {
  std::string path = next_part_file(&run->files, "");
  if (platform::write_private_file(path, data, err) != 0) return "";
  return path;
}

void show_mime_text(Run* run, std::string text) {
  PartShow inner;
  inner.text = std::move(text);
  parse_message(&inner);
  TextViewOptions opt;
  opt.charset = run->charset;
  opt.files = &run->files;
  run->out += message_text(inner, opt);
}

bool signed_or_encrypted(Run* run, std::string* err) {
  const auto& parts = run->show.parts;
  // The first two children of every part, from one pass over the parent
  // links: searching the later parts for each part's children takes time
  // in the square of their number.
  constexpr std::size_t NONE = SIZE_MAX;
  std::vector<std::array<std::size_t, 2>> first_kids(parts.size(), {NONE, NONE});
  for (std::size_t k = 0; k < parts.size(); ++k) {
    int parent = parts[k].parent;
    if (parent < 0 || static_cast<std::size_t>(parent) >= parts.size()) continue;
    auto& kids = first_kids[static_cast<std::size_t>(parent)];
    if (kids[0] == NONE)
      kids[0] = k;
    else if (kids[1] == NONE)
      kids[1] = k;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const PartNode& p = parts[i];
    const auto& kids = first_kids[i];
    if (kids[1] == NONE) continue;
    if (p.content_type == "multipart/signed") {
      const PartNode& data = parts[kids[0]];
      std::string_view signed_text =
          std::string_view(run->show.text)
              .substr(data.header_start, data.entity_end - data.header_start);
      std::string sig;
      decode_part(run->show, parts[kids[1]], &sig);
      std::string data_file = write_temp(run, crlf(signed_text), err);
      std::string sig_file = write_temp(run, sig, err);
      if (data_file.empty() || sig_file.empty()) return false;
      (void)gpg(run, {"--verify", sig_file, data_file}, "");
      PartShow inner;
      show_mime_text(run, std::string(signed_text));
      return true;
    }
    if (p.content_type == "multipart/encrypted") {
      std::string armored;
      decode_part(run->show, parts[kids[1]], &armored);
      std::string in = write_temp(run, armored, err);
      if (in.empty()) return false;
      std::string out = next_part_file(&run->files, "out");
      (void)gpg(run, {"--decrypt", in}, out);
      std::string plain;
      if (platform::read_whole_file(out, &plain, err) == 0) show_mime_text(run, plain);
      return true;
    }
  }
  return false;
}

bool inline_pgp(Run* run, std::string* err) {
  bool any = false;
  for (int index : leaf_parts(run->show)) {
    const PartNode& p = run->show.parts[static_cast<std::size_t>(index)];
    if (main_type(p.content_type) != "text") continue;
    std::string body;
    decode_part(run->show, p, &body);
    std::size_t begin = body.find(BEGIN_PGP);
    if (begin == std::string::npos) continue;
    std::size_t end = body.find(END_PGP, begin);
    end = end == std::string::npos ? body.size() : body.find('\n', end);
    end = end == std::string::npos ? body.size() : end + 1;
    std::string in = write_temp(run, body.substr(begin, end - begin), err);
    if (in.empty()) return false;
    std::string out = next_part_file(&run->files, "out");
    (void)gpg(run, {"--decrypt", in}, out);
    std::string plain;
    if (platform::read_whole_file(out, &plain, err) == 0) {
      PartShow inner;
      inner.text = "Content-Type: text/plain; charset=UTF-8\n\n" + plain;
      // Decrypted inline text is shown as the text it is.
      parse_message(&inner);
      run->out += part_text(inner, inner.parts[0], run->charset, nullptr);
      if (!run->out.empty() && run->out.back() != '\n') run->out += '\n';
    }
    any = true;
  }
  return any;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "-d") args.erase(args.begin());
  if (args.size() != 1) {
    std::fputs(USAGE.data(), stderr);
    return 1;
  }
  platform::use_locale_charset();
  Run run;
  run.charset = platform::terminal_charset();
  std::string err;
  if (read_message_file(platform::host_path(args[0]), &run.show, &err) != 0 ||
      open_part_files(&run.files, &err) != 0) {
    std::fprintf(stderr, "pgpshow: %s\n", err.c_str());
    return 1;
  }
  bool found = signed_or_encrypted(&run, &err) || inline_pgp(&run, &err);
  if (!found) {
    TextViewOptions opt;
    opt.charset = run.charset;
    run.out += NO_PGP;
    run.out += message_text(run.show, opt);
  }
  int status = 0;
  if (!platform::is_terminal(platform::StdStream::output)) {
    std::fwrite(run.out.data(), 1, run.out.size(), stdout);
  } else {
    std::string page = next_part_file(&run.files, "txt");
    if (platform::write_private_file(page, run.out, &err) != 0 || run_pager(page) < 0) status = 1;
  }
  close_part_files(&run.files);
  return status;
}
