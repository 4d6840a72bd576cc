// Benchmark helper for opening folders.
//
//   open_folder gen COUNT FILE     writes a deterministic folder of COUNT
//                                  messages (varied headers, CR LF messages,
//                                  bodies with "From " lines, large base64
//                                  parts)
//   open_folder gen-maildir COUNT DIR
//                                  writes the same COUNT messages as a
//                                  Maildir: one file each in DIR/cur, without
//                                  the From_ line; those with "Status: RO"
//                                  named as read (":2,S"), the rest unread
//   open_folder open FILE [incoming TMPDIR]
//                                  opens FILE the way vekprog does (read,
//                                  index, sort; the incoming mailbox through
//                                  its temporary copy) and prints
//                                  "seconds messages peak-rss-kb"
//   open_folder search FILE WORD   opens FILE in mailbox order, then times a
//                                  whole-folder search for WORD from the
//                                  first message and prints "seconds found"
//                                  (found is the message number, 0 for none)
//   open_folder leave-maildir DIR TMPDIR
//                                  opens the Maildir DIR, deletes the
//                                  message in the middle, reads the first
//                                  unread one and quits; prints the seconds
//                                  of leaving alone and the message count
//   open_folder rewrite FILE middle|last TMPDIR
//                                  opens FILE, deletes the middle or the last
//                                  message and quits with the rewrite (fsync
//                                  included); prints "seconds messages 1"
#include "screen/open_folder.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "folder/maildir.h"
#include "folder/newmbox.h"
#include "folder/selection.h"
#include "platform/fdfile.h"
#include "platform/fs.h"
#include "screen/leave.h"
#include "screen/session.h"

namespace {

// A small deterministic generator (64-bit LCG), the same on every machine.
struct Random {
  // The whole generator state; seeding it with the same value repeats the same sequence of draws.
  std::uint64_t state;
  std::uint32_t next() {
    // Unsigned arithmetic wraps modulo 2^64, the LCG's modulus; the high 31 bits are returned
    // since the low bits of an LCG cycle with short periods.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 33);
  }
  // n must be positive; the result is in 0..n-1, for example below(28) gives 0..27.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(static_cast<int>(N))];
  }
};

const char* const DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const NAMES[] = {"Ada Lovelace",   "Alan Turing",  "Grace Hopper", "Edsger Dijkstra",
                             "Barbara Liskov", "Ken Thompson", "Donald Knuth", "Frances Allen"};
const char* const USERS[] = {"ada", "alan", "grace", "edsger", "barbara", "ken", "don", "fran"};
const char* const HOSTS[] = {"example.org", "mail.example.com", "lists.example.net",
                             "uni.example.edu"};
const char* const ZONES[] = {"+0000", "-0500", "+0100", "+0530", "-0800", "GMT", "EST", "PDT"};
const char* const SUBJECTS[] = {"budget for next year", "meeting notes",
                                "the build is broken",  "lunch?",
                                "release plan",         "review of the folder reader",
                                "travel arrangements",  "question about the index"};
const char* const TYPES[] = {"text/plain; charset=us-ascii", "text/plain; charset=utf-8",
                             "text/html; charset=utf-8", "multipart/alternative; boundary=b1"};
const char* const WORDS[] = {"the",  "mail",    "folder", "index",  "message", "reader", "line",
                             "From", "sorting", "date",   "header", "body",    "quick",  "brown"};

std::string date_text(Random& r, bool rfc) {
  char buf[96];
  // Days are 1..28, valid in every month, and years 1994..2026; the weekday is drawn apart from
  // the date, so it need not match.
  int day = 1 + r.below(28), hour = r.below(24), minute = r.below(60), second = r.below(60);
  int year = 1994 + r.below(33);
  const char* wd = r.pick(DAYS);
  const char* mo = r.pick(MONTHS);
  // Header style for Received and Date, one time in four with a two-digit year; otherwise the
  // From_ line style, one time in three with a zone before the year. Each style draws the same
  // number of values in either branch.
  if (rfc) {
    if (r.below(4) == 0)
      std::snprintf(buf, sizeof buf, "%s, %d %s %02d %02d:%02d:%02d %s", wd, day, mo, year % 100,
                    hour, minute, second, r.pick(ZONES));
    else
      std::snprintf(buf, sizeof buf, "%s, %d %s %d %02d:%02d:%02d %s", wd, day, mo, year, hour,
                    minute, second, r.pick(ZONES));
  } else if (r.below(3) == 0) {
    std::snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d EST %d", wd, mo, day, hour, minute,
                  second, year);
  } else {
    std::snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d %d", wd, mo, day, hour, minute, second,
                  year);
  }
  return buf;
}

std::string address(Random& r) {
  return std::string(r.pick(USERS)) + std::to_string(r.below(100)) + "@" + r.pick(HOSTS);
}

void add_line(std::string& m, const std::string& line, const char* eol) {
  m += line;
  m += eol;
}

std::string message(Random& r, int k) {
  // One message in seven uses CR LF for every line, the From_ line and the closing blank line
  // included.
  const char* eol = r.below(7) == 0 ? "\r\n" : "\n";
  std::string m;
  std::string from = address(r);
  add_line(m, "From " + from + " " + date_text(r, false), eol);
  add_line(m, "Return-Path: <" + from + ">", eol);
  // Two to four Received hops, each three lines: the relay, a tab-indented continuation and its
  // date.
  for (int i = 0, n = 2 + r.below(3); i < n; ++i) {
    add_line(m,
             "Received: from relay" + std::to_string(i) + "." + r.pick(HOSTS) + " (relay [10.0." +
                 std::to_string(r.below(256)) + "." + std::to_string(r.below(256)) + "])",
             eol);
    add_line(m,
             "\tby mx." + std::string(r.pick(HOSTS)) + " with ESMTP id " +
                 std::to_string(r.next()) + ";",
             eol);
    add_line(m, "\t" + date_text(r, true), eol);
  }
  const char* name = r.pick(NAMES);
  // Half the From: headers put the name in quotes before the address, the others in a trailing
  // comment.
  if (r.below(2))
    add_line(m, std::string("From: \"") + name + "\" <" + from + ">", eol);
  else
    add_line(m, "From: " + from + " (" + name + ")", eol);
  std::string to = "To: " + address(r);
  // Zero to two more recipients, and one time in three a continuation line with two more, so To:
  // may span lines.
  for (int i = 0, n = r.below(3); i < n; ++i) to += ", " + address(r);
  add_line(m, to, eol);
  if (r.below(3) == 0) add_line(m, "\t" + address(r) + ", " + address(r), eol);
  if (r.below(4) == 0) add_line(m, "Cc: " + address(r), eol);
  std::string subject = r.pick(SUBJECTS);
  // Up to two "Re: " or "RE: " prefixes; the #k suffix keeps every subject distinct.
  for (int i = 0, n = r.below(3); i < n; ++i) subject = (r.below(2) ? "Re: " : "RE: ") + subject;
  add_line(m, "Subject: " + subject + " #" + std::to_string(k), eol);
  // Nineteen messages in twenty get a Date: header; the rest have only the From_ line date.
  if (r.below(20)) add_line(m, "Date: " + date_text(r, true), eol);
  add_line(m,
           "Message-Id: <" + std::to_string(k) + "." + std::to_string(r.next()) + "@" +
               r.pick(HOSTS) + ">",
           eol);
  // One in three has a Status line; gen-maildir names the "RO" ones as read.
  if (r.below(3) == 0) add_line(m, r.below(2) ? "Status: RO" : "Status: O", eol);
  if (r.below(15) == 0) add_line(m, "Priority: urgent", eol);
  add_line(m, "MIME-Version: 1.0", eol);
  // One in twelve becomes multipart/mixed with a large base64 attachment; the others take a type
  // from the table.
  bool attach = r.below(12) == 0;
  add_line(
      m, std::string("Content-Type: ") + (attach ? "multipart/mixed; boundary=xyz" : r.pick(TYPES)),
      eol);
  add_line(m, "X-Mailer: bench generator 1.0", eol);
  add_line(m, "", eol);
  // Bodies are 15 to 74 lines.
  int lines = 15 + r.below(60);
  for (int i = 0; i < lines; ++i) {
    std::string line;
    // One line in 40 starts with "From " in mid-body to test separator detection; of the rest, one
    // in 60 is a quoted ">From " line.
    if (r.below(40) == 0) {
      line = "From here on the plan changes";  // not a separator
    } else if (r.below(60) == 0) {
      line = ">From the archives";
    } else {
      for (int w = 0, n = 4 + r.below(10); w < n; ++w) {
        if (w) line += ' ';
        line += r.pick(WORDS);
      }
    }
    add_line(m, line, eol);
  }
  if (attach) {
    add_line(m, "--xyz", eol);
    add_line(m, "Content-Type: application/octet-stream; name=data.bin", eol);
    add_line(m, "Content-Transfer-Encoding: base64", eol);
    add_line(m, "", eol);
    static const char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // 400 to 1299 rows of 76 characters, roughly 30 to 100 KB with line ends.
    int rows = 400 + r.below(900);
    std::string row(76, 'A');
    for (int i = 0; i < rows; ++i) {
      // next() & 63 takes six bits of a 31-bit draw, an index 0..63 into the 64-character table.
      for (char& c : row) c = B64[r.next() & 63];
      add_line(m, row, eol);
    }
    add_line(m, "--xyz--", eol);
  }
  // The trailing empty line separates this message from the next From_ line.
  add_line(m, "", eol);
  return m;
}

int generate(int count, const char* path) {
  // Binary mode keeps CR LF and LF exactly as generated.
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return 1;
  // The seed depends only on COUNT, so the same COUNT gives the same messages, and gen-maildir,
  // seeded alike, writes the same ones.
  Random r{static_cast<std::uint64_t>(count) * 7919u + 17u};
  for (int k = 1; k <= count; ++k) {
    std::string m = message(r, k);
    if (std::fwrite(m.data(), 1, m.size(), out) != m.size()) return 1;
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

int generate_maildir(int count, const char* dir) {
  std::string err;
  if (vek::make_maildir(dir, &err) != 0) return 1;
  Random r{static_cast<std::uint64_t>(count) * 7919u + 17u};
  for (int k = 1; k <= count; ++k) {
    std::string m = message(r, k);
    std::string_view text(m);
    // Dropping through the first '\n' removes the From_ line whether it ended in LF or CR LF.
    text.remove_prefix(text.find('\n') + 1);  // the From_ line
    // With the From_ line gone, Status is never the first line (Return-Path is), so the search can
    // require a preceding newline.
    const bool read = text.find("\nStatus: RO") != std::string_view::npos;
    char name[64];
    // k appears in both the time field and the middle field, giving unique names in message order;
    // ":2,S" marks a read message, ":2," an unread one.
    std::snprintf(name, sizeof name, "%d.M0P0Q%d.bench:2,%s", 1700000000 + k, k, read ? "S" : "");
    std::FILE* out = std::fopen((std::string(dir) + "/cur/" + name).c_str(), "wb");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size()) return 1;
    if (std::fclose(out) != 0) return 1;
  }
  return 0;
}

long peak_rss_kb() {
  // VmHWM in Linux's /proc/self/status is the peak resident set size in kB; where the file or line
  // is missing, -1 is printed.
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

int open(const char* path, const char* tmpdir) {
  // Static, so the session is not on the stack; each benchmark function runs once per process.
  static vek::Session s;
  init_terminal(s.term);
  // No terminal and a discarding output function keep screen text out of the timed work and off
  // stdout, which carries only the result line.
  s.term.has_terminal = false;
  s.term.out = [](std::string_view) {};
  s.names.user = "bench";
  // With TMPDIR, the path is named as the incoming mailbox, so newmbox goes through a temporary
  // copy, which is removed afterwards.
  if (tmpdir) {
    s.names.incoming = path;
    s.names.tmpdir = std::string(tmpdir) + "/";
  }
  auto start = std::chrono::steady_clock::now();
  (void)vek::newmbox(s, path, false);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.4f %d %ld\n", seconds, static_cast<int>(s.folder.message_count), peak_rss_kb());
  if (tmpdir) (void)platform::remove_file(s.folder.temp_copy_path);
  return 0;
}

int search(const char* path, const char* word) {
  static vek::Session s;
  init_terminal(s.term);
  s.term.has_terminal = false;
  s.term.out = [](std::string_view) {};
  s.names.user = "bench";
  // Mailbox order makes folder positions follow file order, so the printed number is the message's
  // place in the file.
  s.opts.sortby = vek::SORT_MAILBOX;
  if (vek::newmbox(s, path, false) != 0) return 1;
  // Only the search is timed, not the opening.
  auto start = std::chrono::steady_clock::now();
  vek::TextSearch r = vek::search_text(s.folder, 0, word);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The search's 0-based position plus one is the message number.
  std::printf("%.4f %d\n", seconds, static_cast<int>(r.position + 1));
  return 0;
}

// Opens FILE as an ordinary folder, deletes the message in the middle (by
// file order) or the last one, and quits with the rewrite, as Q does.
int rewrite(const char* path, bool last, const char* tmpdir) {
  static vek::Session s;
  init_terminal(s.term);
  s.term.has_terminal = false;
  s.term.out = [](std::string_view) {};
  s.names.user = "bench";
  s.names.tmpdir = std::string(tmpdir) + "/";
  s.names.private_dir = tmpdir;
  s.names.home = tmpdir;
  auto start = std::chrono::steady_clock::now();
  (void)vek::newmbox(s, path, false);
  vek::FolderState& f = s.folder;
  // For 10 messages, middle means file_order 5 and last means 10; only the header with that
  // file_order is marked.
  int want = last ? f.message_count : f.message_count / 2;
  for (int i = 0; i < f.message_count; ++i)
    if (f.headers[i]->file_order == want) f.headers[i]->status |= vek::DELETED;
  // Deleted messages are deleted on leaving without asking.
  s.opts.alwaysdelete = 1;
  bool failed = false;
  int r = vek::leave_folder(s, false, true, false, &failed);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.4f %d %d\n", seconds, static_cast<int>(f.message_count), r);
  // Exit status 0 needs leave_folder to return 1 with no failure reported.
  return r == 1 && !failed ? 0 : 1;
}

int leave_maildir(const char* path, const char* tmpdir) {
  static vek::Session s;
  init_terminal(s.term);
  s.term.has_terminal = false;
  s.term.out = [](std::string_view) {};
  s.names.user = "bench";
  s.names.tmpdir = std::string(tmpdir) + "/";
  s.names.private_dir = tmpdir;
  s.names.home = tmpdir;
  s.opts.sortby = vek::SORT_MAILBOX;
  if (vek::newmbox(s, path, false) != 0) return 1;
  vek::FolderState& f = s.folder;
  // With mailbox order, index message_count / 2 is the middle message; for 10 messages, index 5,
  // the sixth.
  f.headers[f.message_count / 2]->status |= vek::DELETED;
  for (int i = 0; i < f.message_count; ++i) {
    vek::MessageHeader& h = *f.headers[i];
    // The first unread message not just deleted is marked read: NEW and NOT_READ are cleared and
    // status_changed set so leaving records the change.
    if ((h.status & vek::NOT_READ) && !(h.status & vek::DELETED)) {
      h.status &= static_cast<std::uint16_t>(~(vek::NEW | vek::NOT_READ));
      h.status_changed = 1;
      break;
    }
  }
  s.opts.alwaysdelete = 1;
  bool failed = false;
  // Only leaving is timed; opening and the edits above are not.
  auto start = std::chrono::steady_clock::now();
  int r = vek::leave_folder(s, false, true, false, &failed);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.4f %d %d\n", seconds, static_cast<int>(f.message_count), r);
  return r == 1 && !failed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi yields 0 for a non-numeric COUNT, which writes an empty folder.
  if (argc == 4 && std::strcmp(argv[1], "gen") == 0) return generate(std::atoi(argv[2]), argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "gen-maildir") == 0)
    return generate_maildir(std::atoi(argv[2]), argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "open") == 0) return open(argv[2], nullptr);
  if (argc == 5 && std::strcmp(argv[1], "open") == 0 && std::strcmp(argv[3], "incoming") == 0)
    return open(argv[2], argv[4]);
  if (argc == 4 && std::strcmp(argv[1], "search") == 0) return search(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "leave-maildir") == 0)
    return leave_maildir(argv[2], argv[3]);
  // Any third word other than "last" means the middle message.
  if (argc == 5 && std::strcmp(argv[1], "rewrite") == 0)
    return rewrite(argv[2], std::strcmp(argv[3], "last") == 0, argv[4]);
  std::fprintf(stderr,
               "usage: open_folder gen COUNT FILE | open FILE [incoming TMPDIR] | search FILE "
               "WORD | rewrite FILE middle|last TMPDIR | gen-maildir COUNT DIR | leave-maildir DIR "
               "TMPDIR\n");
  // Exit status 2 for a command line that matches no form; the other paths return 0 or 1.
  return 2;
}
