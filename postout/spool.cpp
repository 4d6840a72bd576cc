// Spool build of the submission command: the message is queued as a data
// file and a work file under SPOOL/mqueue for a separate delivery agent.  An
// entry is complete when its work file exists, so the data file is written,
// synced and closed first.  Runs may overlap: the sequence file is locked
// while it is read and rewritten, and queue files are created only if they
// do not exist yet, so no two runs ever share or overwrite an entry.  A run
// that fails leaves no file of its entry behind.
#include <cstdio>
#include <cstdlib>

#include "platform/fdfile.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "postout/postout.h"
#include "postout/recipients.h"

namespace vek {
namespace {

constexpr std::string_view SPOOL_VARIABLE = "SPOOL";
constexpr std::string_view DEFAULT_SPOOL = "/spool";
constexpr std::string_view FRAME_LINE = "******************** POSTOUT ERROR *********************";
constexpr std::string_view USAGE_TEXT =
    "501 usage: postout <file> <gateway> <fromuser> <touser_list>\nVersion 1.0\n";
constexpr std::string_view UNREADABLE_TEXT = "\n554 mail file unreadable\n";
constexpr std::string_view NO_SEQUENCE_TEXT = "554 Cannot open sequence file ";
constexpr std::string_view NO_DATA_FILE_TEXT = "554 Cannot write data file ";
constexpr std::string_view DATA_WRITE_TEXT = "554 Write error to data file ";
constexpr std::string_view NO_WORK_FILE_TEXT = "554 Cannot create work file ";
constexpr std::size_t SEQUENCE_LINE = 511;
constexpr std::size_t HEADER_PIECE = 10240;  // header lines are read in pieces shorter than this
constexpr std::size_t COPY_BLOCK = 10240;
constexpr int SEQUENCE_LOCK_WAIT_MS = 30000;
constexpr std::size_t MIN_ARGUMENTS = 4;
constexpr int QUEUE_FILE_MODE = 0600;  // queued mail is the sender's business only

struct Spool {
  std::string dir;   // spool directory, package form
  int number = 0;    // queue number of this run
  std::string data;  // data file path
  std::string work;  // work file path
};

std::string queue_path(const Spool& sp, const char* ext) {
  char name[40];
  std::snprintf(name, sizeof name, "/mqueue/vek%05d.%s", sp.number, ext);
  return sp.dir + name;
}

// Next character in DOS text mode: CR LF reads as LF.
int text_getc(std::FILE* f) {
  int c = std::getc(f);
  if (c == '\r') {
    int d = std::getc(f);
    if (d == '\n') return '\n';
    if (d != EOF) std::ungetc(d, f);
  }
  return c;
}

// fgets in text mode: at most `max` - 1 characters, up to and with a LF.
bool read_piece(std::FILE* f, std::size_t max, std::string* piece) {
  piece->clear();
  int c;
  while (piece->size() + 1 < max && (c = text_getc(f)) != EOF) {
    piece->push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !piece->empty();
}

// fread in text mode.
std::size_t read_text_block(std::FILE* f, char* buf, std::size_t size) {
  std::size_t n = 0;
  int c;
  while (n < size && (c = text_getc(f)) != EOF) buf[n++] = static_cast<char>(c);
  return n;
}

// A value on a work-file line: a line end inside it would start another line.
std::string one_line(std::string_view v) {
  std::string out;
  for (char c : v)
    if (c != '\r' && c != '\n') out += c;
  return out + "\n";
}

int fail(int status, std::string text) {
  std::string framed = std::string(FRAME_LINE) + "\n" + text + "\n" + std::string(FRAME_LINE);
  if (write_error_file(framed) != 0) std::fputs(framed.c_str(), stderr);
  return status;
}

// Takes the queue number: reads the sequence file and leaves the next number
// in it, under a lock.  The file is rewritten only when it may be written.
int take_queue_number(Spool* sp, std::string* err) {
  std::string seq = sp->dir + "/mqueue/sequence.seq";
  bool writable = false;
  int fd = platform::open_locked(seq, SEQUENCE_LOCK_WAIT_MS, &writable);
  if (fd < 0) {
    *err = std::string(NO_SEQUENCE_TEXT) + seq;
    return -1;
  }
  char buf[SEQUENCE_LINE + 1];
  long n = platform::read_at(fd, buf, SEQUENCE_LINE, 0);
  std::string line(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  if (std::size_t nl = line.find('\n'); nl != std::string::npos) line.resize(nl + 1);
  long long v = std::strtoll(line.c_str(), nullptr, 10);
  if (v < 0 || v > 99999998) v = 0;  // keeps the name inside vek%05d and the sum in range
  sp->number = static_cast<int>(v);
  // When the number cannot be moved on, the exclusive creation of the queue
  // files still keeps a second run from taking over this entry.
  if (writable && platform::truncate_descriptor(fd, 0) == 0) {
    std::string next = std::to_string(sp->number + 1);
    (void)platform::write_all_at(fd, next.data(), next.size(), 0);
  }
  platform::close_descriptor(fd);  // also drops the lock
  return 0;
}

// Copies the message into the data file, adding "From: SENDER" in place of
// the empty line that ends a header block without one.
int copy_message(std::FILE* in, int out, std::string_view sender) {
  std::string piece;
  std::int64_t pos = 0;
  auto put = [&](std::string_view s) {
    if (platform::write_all_at(out, s.data(), s.size(), pos) != 0) return false;
    pos += static_cast<std::int64_t>(s.size());
    return true;
  };
  bool line_start = true;
  while (read_piece(in, HEADER_PIECE, &piece)) {
    bool starts = line_start;
    line_start = piece.back() == '\n';
    if (starts && piece.compare(0, 5, "From:") == 0) {
      if (!put(piece)) return -1;
      break;
    }
    if (starts && piece == "\n") {
      if (!put("From: " + std::string(sender) + "\n") || !put("\n")) return -1;
      break;
    }
    if (!put(piece)) return -1;
  }
  std::string block(COPY_BLOCK, '\0');
  std::size_t n;
  while ((n = read_text_block(in, block.data(), block.size())) > 0)
    if (!put(std::string_view(block.data(), n))) return -1;
  if (std::ferror(in)) return -1;  // a cut message must not be queued
  return platform::sync_descriptor(out);
}

}  // namespace

int run_postout_spool(const Arguments& args) {
  Spool sp;
  if (!platform::get_env(SPOOL_VARIABLE, &sp.dir)) sp.dir = DEFAULT_SPOOL;
  std::string err;
  if (take_queue_number(&sp, &err) != 0) return fail(POSTOUT_SPOOL_FAILED, err);

  if (args.size() < MIN_ARGUMENTS) return fail(POSTOUT_USAGE, std::string(USAGE_TEXT));
  const std::string& gateway = args[1];
  const std::string& sender = args[2];
  Arguments recipient_args(args.begin() + 3, args.end());

  std::FILE* message =
      platform::is_directory(args[0]) ? nullptr : platform::open_file(args[0], "r");
  if (!message) return fail(POSTOUT_NO_FILE, std::string(UNREADABLE_TEXT));
  std::vector<std::string> recipients;
  if (gather_recipients(recipient_args, &recipients, &err) != 0) {
    std::fclose(message);
    return fail(POSTOUT_TRANSFER_FAILED, err);
  }
  for (const auto& r : recipients) std::fprintf(stderr, "To: %s\n", r.c_str());

  sp.data = queue_path(sp, "txt");
  sp.work = queue_path(sp, "wrk");
  // A number is used only when both its names are free: a work file left
  // from an older entry would otherwise pair this message with its envelope.
  if (platform::file_exists(sp.work)) {
    std::fclose(message);
    return fail(POSTOUT_SPOOL_FAILED, std::string(NO_WORK_FILE_TEXT) + sp.work);
  }
  int data = platform::create_exclusive(sp.data, QUEUE_FILE_MODE);
  if (data < 0) {
    std::fclose(message);
    return fail(POSTOUT_SPOOL_FAILED, std::string(NO_DATA_FILE_TEXT) + sp.data);
  }
  int copied = copy_message(message, data, sender);
  std::fclose(message);
  if (platform::close_descriptor(data) != 0) copied = -1;
  if (copied != 0) {
    (void)platform::remove_file(sp.data);
    return fail(POSTOUT_SPOOL_FAILED, std::string(DATA_WRITE_TEXT) + sp.data);
  }

  int work = platform::create_exclusive(sp.work, QUEUE_FILE_MODE);
  if (work < 0) {
    // The work file is someone else's now: our data file must not stay
    // beside it as if it belonged to that entry.
    (void)platform::remove_file(sp.data);
    return fail(POSTOUT_SPOOL_FAILED, std::string(NO_WORK_FILE_TEXT) + sp.work);
  }
  std::string envelope = one_line(gateway) + one_line(sender);
  for (const auto& r : recipients) envelope += one_line(r);
  bool ok = platform::write_all_at(work, envelope.data(), envelope.size()) == 0 &&
            platform::sync_descriptor(work) == 0;
  if (platform::close_descriptor(work) != 0) ok = false;
  if (!ok) {
    // A work file marks a complete entry: a partial one must not stay, nor
    // the data file it was meant for.
    (void)platform::remove_file(sp.work);
    (void)platform::remove_file(sp.data);
    return fail(POSTOUT_SPOOL_FAILED, std::string(NO_WORK_FILE_TEXT) + sp.work);
  }
  return POSTOUT_OK;
}

}  // namespace vek
