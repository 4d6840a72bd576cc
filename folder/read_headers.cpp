#include "folder/read_headers.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "alias/expand.h"
#include "env/errno.h"
#include "env/strings.h"
#include "folder/content_type.h"
#include "folder/date.h"
#include "folder/locator.h"
#include "folder/mbox.h"
#include "folder/newmbox.h"
#include "folder/sort.h"
#include "platform/fdfile.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace vek {
namespace {

constexpr std::string_view NO_ID = "<no.id>";
constexpr std::string_view FORWARD_PREFIX = "Forward to ";

constexpr std::size_t READ_BUFFER = 1 << 18;  // bytes read at a time; fits the cache
constexpr std::size_t TO_ADDRESS_MAX = 249;

// The separator reading of one line piece, one at a time from a buffer.
class PieceReader {
 public:
  PieceReader(std::FILE* f, std::int64_t start, std::FILE* copy)
      : f_(f), copy_(copy), buf_(new char[READ_BUFFER]), pos_(start) {}

  // Next piece (content without its line end) and its offset; false at the
  // end of the file or at a piece holding a control-Z.
  bool next(std::string_view* piece, std::int64_t* offset, bool* ends_line) {
    if (begin_ == end_ && !fill()) return false;
    std::size_t nl = find_newline();
    while (nl == NONE && !eof_ && (begin_ > 0 || end_ < READ_BUFFER)) {
      if (!fill()) break;
      nl = find_newline();
    }
    const char* b = buf_.get() + begin_;
    std::size_t raw = nl != NONE ? nl - begin_ : end_ - begin_;  // bytes before the LF
    std::size_t n = raw;
    while (n > 0 && b[n - 1] == '\r') --n;
    std::size_t length = n, take = nl != NONE ? raw + 1 : raw;
    *ends_line = n <= PIECE_MAX;
    if (!*ends_line) length = take = PIECE_MAX;  // the rest of the line follows as pieces
    if (z_ < begin_ + take) {
      stopped_by_z_ = true;
      return false;
    }
    *piece = std::string_view(b, length);
    *offset = pos_;
    begin_ += take;
    pos_ += static_cast<std::int64_t>(take);
    return true;
  }

  std::int64_t position() const { return pos_; }
  bool stopped_by_z() const { return stopped_by_z_; }

  // Writes the bytes handed out since the last call to the copy: the copy
  // is made in the same pass, a buffer at a time, byte for byte.  0, or the
  // error number of a failed write.
  int copy_consumed() {
    if (!copy_ || copied_ >= begin_) return 0;
    std::size_t n = begin_ - copied_;
    if (std::fwrite(buf_.get() + copied_, 1, n, copy_) != n) return errno ? errno : EIO;
    copied_ = begin_;
    return 0;
  }
  int copy_error() const { return copy_error_; }

 private:
  static constexpr std::size_t NONE = SIZE_MAX;

  // Index of the LF that ends the line at begin_, or NONE when the buffer
  // does not hold it.  Remembered, so a long line cut into many pieces is
  // searched once.
  std::size_t find_newline() {
    if (nl_pos_ >= pos_) return begin_ + static_cast<std::size_t>(nl_pos_ - pos_);
    const void* p = std::memchr(buf_.get() + begin_, '\n', end_ - begin_);
    if (!p) return NONE;
    std::size_t at = static_cast<std::size_t>(static_cast<const char*>(p) - buf_.get());
    nl_pos_ = pos_ + static_cast<std::int64_t>(at - begin_);
    return at;
  }

  // Moves the unread rest to the front and reads more; false when nothing
  // more could be had.
  bool fill() {
    if (eof_) return false;
    if (copy_ && !copy_error_) copy_error_ = copy_consumed();
    copied_ = 0;
    if (begin_ > 0) {
      std::memmove(buf_.get(), buf_.get() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (end_ == READ_BUFFER) return false;
    std::size_t want = READ_BUFFER - end_;
    std::size_t got = std::fread(buf_.get() + end_, 1, want, f_);
    if (got < want) eof_ = true;
    end_ += got;
    // Only a control-Z that is the file's last byte is the old end-of-text
    // mark; one anywhere else is a byte of some message and must not hide
    // the mail after it.
    z_ = eof_ && end_ > 0 && buf_[end_ - 1] == 26 ? end_ - 1 : SIZE_MAX;
    return got > 0;
  }

  std::FILE* f_;
  std::FILE* copy_;         // the copy being written, or null
  std::size_t copied_ = 0;  // bytes of the buffer already in the copy
  int copy_error_ = 0;
  std::unique_ptr<char[]> buf_;  // READ_BUFFER bytes, not cleared: only read data is used
  std::size_t begin_ = 0, end_ = 0;
  std::size_t z_ = SIZE_MAX;  // index of a control-Z ending the file, when buffered
  std::int64_t pos_;          // file offset of buf_[begin_]
  std::int64_t nl_pos_ = -1;  // file offset of the last LF found
  bool eof_ = false;
  bool stopped_by_z_ = false;
};

// The fields a From_ line gives (its words are already known to fit).
void fill_from_line(std::string_view line, const std::vector<std::string_view>& w,
                    MessageHeader* h) {
  h->from = prefix_copy(w[1], NAME_MAX_CHARS);
  h->dayname = prefix_copy(w[2], DAYNAME_MAX_CHARS);
  h->month = prefix_copy(w[3], MONTH_MAX_CHARS);
  h->day = prefix_copy(w[4], DAY_MAX_CHARS);
  h->time = prefix_copy(w[5], TIME_MAX_CHARS);
  std::string_view year = w.size() == 8 ? w[7] : w[6];
  h->year = prefix_copy(year, YEAR_MAX_CHARS);
  if (w[1].empty()) {  // the null sender: the date reader counts words
    read_from_line_date("From - " + std::string(line.substr(5)), h);
    return;
  }
  read_from_line_date(line, h);
}

// A ">From" line of the forwarding trail.
void forwarding_trail(std::string_view line, MessageHeader* h) {
  std::vector<std::string_view> w = blank_words(line, 16);
  auto word = [&](std::size_t k) { return k < w.size() ? w[k] : std::string_view(); };
  std::string_view weekday = word(2), month, day, time, year, host;
  std::string_view fourth = word(3);
  if (!fourth.empty() && fourth[0] >= '0' && fourth[0] <= '9') {
    std::size_t digits = 0;  // "18" of "18," (the character after the day is skipped)
    while (digits < fourth.size() && fourth[digits] >= '0' && fourth[digits] <= '9') ++digits;
    day = fourth.substr(0, digits);
    month = word(4), year = word(5), time = word(6), host = word(9);
  } else if (!word(6).empty() && std::isalpha(static_cast<unsigned char>(word(6)[0]))) {
    month = word(3), day = word(4), time = word(5), year = word(7), host = word(10);
  } else {
    month = word(3), day = word(4), time = word(5), year = word(6), host = word(9);
  }
  if (!weekday.empty()) h->dayname = prefix_copy(weekday, DAYNAME_MAX_CHARS);
  if (!month.empty()) h->month = prefix_copy(month, MONTH_MAX_CHARS);
  if (!day.empty()) h->day = prefix_copy(day, DAY_MAX_CHARS);
  if (!time.empty()) h->time = prefix_copy(time, TIME_MAX_CHARS);
  if (!year.empty()) h->year = prefix_copy(year, YEAR_MAX_CHARS);
  std::string_view user = word(1);
  if (user.empty())
    h->from = "anonymous";
  else if (host.empty() || host == user)
    h->from = prefix_copy(user, NAME_MAX_CHARS);
  else
    h->from = prefix_copy(std::string(host) + "!" + std::string(user), NAME_MAX_CHARS);
}

bool holds_encoded_word(std::string_view s) {
  return s.find("=?") != std::string_view::npos;
}

// The end (past its "?=") of the RFC 2047 word "=?charset?X?text?=" that
// starts at `at`, or npos when none does (a word holds no blank).
std::size_t encoded_word_end(std::string_view s, std::size_t at) {
  std::size_t blank = s.find_first_of(" \t", at);
  if (blank == std::string_view::npos) blank = s.size();
  std::size_t q1 = s.find('?', at + 2);
  std::size_t q2 = q1 < blank ? s.find('?', q1 + 1) : std::string_view::npos;
  std::size_t close = q2 < blank ? s.find("?=", q2 + 1) : std::string_view::npos;
  return close < blank ? close + 2 : std::string_view::npos;
}

// Cuts a subject or name to its limit: the short one for plain text (the
// common case pays one comparison), the long one for a value with encoded
// words, and then never inside a word, so what is kept decodes whole.
// `s` must end where its line does (a word cut off before would pass for
// plain text); lines are already bounded by the pieces they are read in.
// Returns false when it cut.
bool cut_value(std::string* s) {
  if (s->size() <= NAME_MAX_CHARS) return true;
  if (!holds_encoded_word(*s)) {
    s->resize(NAME_MAX_CHARS);
    return false;
  }
  std::string_view v = *s;
  std::size_t cut = std::min(v.size(), ENCODED_NAME_MAX_CHARS);
  for (std::size_t at = v.find("=?"); at < cut; at = v.find("=?", at)) {
    std::size_t end = encoded_word_end(v, at);
    if (end == std::string_view::npos) {
      at += 2;  // not a word: plain text
    } else if (end > cut) {
      if (at > 0) cut = at;  // the word the limit would split goes whole
      break;
    } else {
      at = end;
    }
  }
  const bool whole = cut == s->size();
  s->resize(cut);
  return whole;
}

// Returns false when the value was cut: no continuation line may follow
// on from a cut (it would leave a gap).
bool set_subject(std::string_view line, std::size_t keyword, MessageHeader* h) {
  std::string_view v = line.substr(keyword);
  while (!v.empty() && is_blank(v.front())) v.remove_prefix(1);
  std::string s = visible_copy(v, static_cast<int>(v.size()));
  const bool whole = cut_value(&s);
  trim_right(s);
  h->subject = std::move(s);
  return whole;
}

// A continuation line of the Subject: unfolded (RFC 5322), its leading
// blanks one blank, so a long subject reads whole.  Returns false once the
// subject is full.
bool continue_subject(std::string_view c, MessageHeader* h) {
  while (!c.empty() && is_blank(c.front())) c.remove_prefix(1);
  if (c.empty()) return true;
  if (h->subject.size() >= NAME_MAX_CHARS && !holds_encoded_word(h->subject)) return false;
  std::string s = h->subject;
  if (!s.empty()) s += ' ';
  s += visible_copy(c, static_cast<int>(c.size()));
  const bool whole = cut_value(&s);
  trim_right(s);
  h->subject = std::move(s);
  return whole;
}

void set_status(std::string_view value, MessageHeader* h) {
  while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
  std::string s = prefix_copy(value, STATUS_TEXT_MAX_CHARS);
  trim_right(s);
  if (s.find('R') != std::string::npos) {
    h->status &= static_cast<std::uint16_t>(~(NEW | NOT_READ));
  } else if (s.find('O') != std::string::npos) {
    h->status &= static_cast<std::uint16_t>(~NEW);
    h->status |= NOT_READ;
  }
  h->status_text = std::move(s);
}

// One line of a header block.  Returns true when it was a "To:" line (so
// that continuation lines add to it); sets *subject_open when it gave the
// subject and continuation lines may add to that.
bool header_line(std::string_view c, bool* subject_seen, bool* subject_open,
                 const ReaderSetup& setup, MessageHeader* h) {
  switch (c[0]) {
    case '>':
      if (starts_with(c, ">From:")) {
        std::string name;
        if (extract_sender_name(c.substr(1), &name)) h->from = std::move(name);
      } else if (starts_with(c, ">From")) {
        forwarding_trail(c, h);
      }
      return false;
    case 'S':
      if (starts_with(c, "Subject:") || starts_with(c, "Subj:")) {
        if (!*subject_seen) *subject_open = set_subject(c, c[4] == ':' ? 5 : 8, h);
        *subject_seen = true;
      } else if (starts_with(c, "Sensitivity: 2")) {
        h->status |= PRIVATE;
      } else if (starts_with(c, "Sensitivity: 3")) {
        h->status |= CONFIDENTIAL;
      } else if (starts_with(c, "Status:")) {
        set_status(c.substr(7), h);
      }
      return false;
    case 'R':
      if (starts_with(c, "Re:")) {
        if (!*subject_seen) *subject_open = set_subject(c, 3, h);
        *subject_seen = true;
      }
      return false;
    case 'F':
      if (starts_with(c, "From:")) {
        std::string name;
        if (extract_sender_name(c, &name)) h->from = std::move(name);
      }
      return false;
    case 'M':
      if (starts_with(c, "Message-Id:") || starts_with(c, "Message-ID:"))
        h->messageid = c.size() > 12 ? prefix_copy(c.substr(12), NAME_MAX_CHARS) : std::string();
      return false;
    case 'E':
      if (starts_with(c, "Expires:")) check_expiry(c.substr(8), setup.today, &h->status);
      return false;
    case 'D':
      if (starts_with(c, "Date:")) (void)read_date_header(c.substr(5), h);
      return false;
    case 'P':
      if (starts_with(c, "Priority: urgent")) h->status |= URGENT;
      return false;
    case 'I':
      if (starts_with(c, "Importance: 2")) h->status |= URGENT;
      return false;
    case 'C':
      if (starts_with(c, "Content-Type: mailform")) {
        h->status |= FORM_MSG;
      } else if (starts_with(c, "Content-Type:")) {
        if (needs_partshow(c.substr(13))) h->content = CONTENT_MIME;
      }
      return false;
    case 'A':
      if (starts_with(c, "Action:")) h->status |= ACTION;
      return false;
    case 'T':
      if (starts_with(c, "To:")) {
        h->to.clear();
        add_recipients(c.substr(3), setup, h);
        return true;
      }
      return false;
    default: return false;
  }
}

void body_line(std::string_view c, MessageHeader* h) {
  if (c.empty()) return;
  if (c[0] == '[') {
    if (starts_with(c, "[encode]")) h->encrypted = 1;
  } else if (c[0] == '-') {
    if (starts_with(c, "-----BEGIN PGP"))
      h->content = CONTENT_PGP;
    else if (starts_with(c, "-----BEGIN PRIVACY"))
      h->content = CONTENT_PRIVACY;
  }
}

// Where a message's header block stands while it is read.
struct HeaderBlock {
  bool open = false;          // still inside the header block
  bool subject_seen = false;  // a subject was taken (later ones are not)
  bool in_to = false;         // continuation lines add recipients
  bool in_subject = false;    // continuation lines add to the subject
};

// One line of the header block (`b.open`): a header, a continuation, or the
// line that ends the block (an empty one, or one that is no header and is
// then the first body line).  The folder reader and the message-file reader
// both read headers through here.
void header_block_line(std::string_view c, HeaderBlock& b, const ReaderSetup& setup,
                       MessageHeader* h) {
  if (c.empty()) {
    finish_header_dates(h);
    b.open = false;
  } else if (is_blank(c[0])) {
    if (b.in_to) add_recipients(c, setup, h);
    if (b.in_subject) b.in_subject = continue_subject(c, h);
  } else if (c.find(':') == std::string_view::npos) {
    finish_header_dates(h);
    b.open = false;
    body_line(c, h);
  } else {
    b.in_subject = false;
    b.in_to = header_line(c, &b.subject_seen, &b.in_subject, setup, h);
  }
}

}  // namespace

bool extract_sender_name(std::string_view line, std::string* name) {
  std::string_view taken;
  bool angle = !line.empty() && line.back() == '>';
  if (angle) {
    std::string_view rest = line.size() > 6 ? line.substr(6) : std::string_view();
    taken = rest.substr(0, rest.find_first_of("<("));
  } else if (!line.empty() && line.back() == ')') {
    int depth = 0;
    for (std::size_t i = line.size(); i-- > 0;) {
      if (line[i] == ')') {
        ++depth;
      } else if (line[i] == '(' && --depth == 0) {
        taken = line.substr(i + 1, line.size() - i - 2);
        break;
      }
    }
  }
  std::string out;
  auto clean = [](std::string_view s) {
    const char* junk = " \t\"'";
    std::size_t b = s.find_first_not_of(junk);
    if (b == std::string_view::npos) return std::string();
    std::size_t e = s.find_last_not_of(junk);
    return std::string(s.substr(b, e - b + 1));
  };
  out = clean(taken);
  if (out.empty()) {
    if (angle) {
      std::size_t open = line.rfind('<');
      if (open == std::string_view::npos) open = line.rfind(':');
      if (open != std::string_view::npos) taken = line.substr(open + 1, line.size() - open - 2);
    } else {
      std::string_view rest = line.size() > 5 ? line.substr(5) : std::string_view();
      taken = rest.substr(0, rest.find('('));
    }
    out = clean(taken);
  }
  if (out.empty()) return false;
  cut_value(&out);
  trim_right(out);
  *name = std::move(out);
  return true;
}

void add_recipients(std::string_view value, const ReaderSetup& setup, MessageHeader* h) {
  if (!setup.login.empty() && h->to == setup.login) return;
  std::size_t q = value.find('"');
  if (q != std::string_view::npos) {
    std::size_t e = value.find('"', q + 1);
    std::string_view inner = value.substr(q + 1, e == std::string_view::npos ? e : e - q - 1);
    std::string to(inner);
    cut_value(&to);
    h->to = std::move(to);
    return;
  }
  std::string_view first;
  std::size_t i = 0;
  while (i <= value.size()) {
    std::size_t e = value.find_first_of(",\t\r\n", i);
    if (e == std::string_view::npos) e = value.size();
    std::string_view addr = value.substr(i, e - i);
    if (trim_blanks(addr).size() > 0) {
      if (is_own_address(addr, setup.own_addresses)) {
        h->to = setup.login;
        return;
      }
      if (first.empty()) first = addr;
    }
    i = e + 1;
  }
  if (first.empty() || !h->to.empty()) return;
  // A name in encoded words gets their longer limit before it is taken.
  const std::size_t most = holds_encoded_word(first) ? ENCODED_NAME_MAX_CHARS : TO_ADDRESS_MAX;
  std::string line = "From: " + prefix_copy(first, most);
  std::string name;
  if (extract_sender_name(line, &name)) h->to = std::move(name);
}

int scan_folder(FolderState& f, std::FILE* in, std::int64_t start, bool adding, std::FILE* copy,
                std::int64_t copy_start, const ReaderSetup& setup, ScanResult* result) {
  *result = ScanResult{};
  PieceReader reader(in, start, copy);
  std::int32_t count = adding ? f.message_count : 0;
  MessageHeader* cur = nullptr;  // the message being read
  std::int32_t lines = 0;        // lines of `cur` so far (its separator not counted)
  if (count > 0) {
    // New text at the end may continue the last message (no separator yet).
    cur = f.headers[count - 1].get();
    lines = cur->lines > 0 ? cur->lines - 1 : 0;
  }
  bool seen_text = count > 0;  // a non-blank line has been seen
  HeaderBlock block;           // of the message being read
  bool ctla_open = false;
  const std::int64_t copy_shift = copy_start - start;  // copy offset minus input offset
  std::string_view c;
  std::int64_t offset;
  bool ends_line = true;
  bool line_start = true;                    // this piece begins a line of the file
  std::vector<std::string_view> from_words;  // of the separator being read

  auto end_message = [&]() {
    if (!cur) return;
    if (block.open) finish_header_dates(cur);  // a message with no body
    block.open = false;
    cur->lines = lines;  // a message read before may have grown (new text, no separator)
  };

  // The folder's kind, from its first separator (kept across added mail).
  enum class Kind { UNKNOWN, FROM, CONTROL_A } kind = Kind::UNKNOWN;
  if (count > 0) kind = f.control_a_folder ? Kind::CONTROL_A : Kind::FROM;
  std::string long_line;  // a "From " line longer than a piece, gathered whole
  bool at_end = false;

  for (; !at_end && reader.next(&c, &offset, &ends_line); line_start = ends_line) {
    if (copy) offset += copy_shift;
    ++lines;
    // The later pieces of a long line count as lines but are never a
    // separator or a header: a long header or body line stays what it is.
    if (!line_start) continue;
    // A From_ line is tested whole: cut at a piece, a long one would hide
    // the message it opens inside the one before.
    std::string_view line = c;
    std::int32_t later_pieces = 0;  // pieces of `line` after its first
    if (!ends_line && kind != Kind::CONTROL_A && starts_with(c, "From ")) {
      long_line.assign(c);
      std::int64_t piece_offset;
      while (!ends_line) {
        if (!reader.next(&c, &piece_offset, &ends_line)) {
          at_end = true;
          break;
        }
        long_line.append(c);
        ++later_pieces;
        ++lines;
      }
      line = long_line;
      c = line.substr(0, PIECE_MAX);  // what a header or body line sees, as before
    } else if (!ends_line && block.open && !block.subject_seen && holds_encoded_word(c) &&
               (starts_with(c, "Subject:") || starts_with(c, "Subj:") || starts_with(c, "Re:"))) {
      // So is a long subject in encoded words: its last words would read raw.
      long_line.assign(c);
      std::int64_t piece_offset;
      while (!ends_line) {
        if (!reader.next(&c, &piece_offset, &ends_line)) {
          at_end = true;
          break;
        }
        if (long_line.size() <= ENCODED_NAME_MAX_CHARS + PIECE_MAX) long_line.append(c);
        ++lines;
      }
      line = c = long_line;
    }
    if (!seen_text) {
      if (setup.incoming && starts_with(c, FORWARD_PREFIX)) {
        result->forwarded = true;
        result->forwarded_to = std::string(c.substr(FORWARD_PREFIX.size()));
        seen_text = true;
        continue;
      }
      if (c.empty()) continue;
      seen_text = true;
      if (!is_from_line(line) && !is_control_a_line(c)) {
        result->count = READ_FORMAT_ERROR;
        return READ_FORMAT_ERROR;
      }
    }
    bool opens = false;
    from_words.clear();
    if (kind != Kind::CONTROL_A && !c.empty() && c[0] == 'F' && starts_with(c, "From ")) {
      FromShape shape = from_line_shape(line);
      if (shape != FromShape::NOT_FROM) {
        opens = true;
        kind = Kind::FROM;
        from_words = blank_words(line, 8);
        if (shape == FromShape::EMPTY_SENDER)
          from_words.insert(from_words.begin() + 1, std::string_view());
      } else if (!cur) {
        result->count = READ_FORMAT_ERROR;
        return READ_FORMAT_ERROR;
      }
    } else if (kind != Kind::FROM && !c.empty() && c[0] == '\x01' && is_control_a_line(c)) {
      kind = Kind::CONTROL_A;
      if (ctla_open) {
        ctla_open = false;  // the closing line of a pair
        continue;
      }
      ctla_open = true;
      opens = true;
    }
    if (opens) {
      lines -= later_pieces;
      end_message();  // its count includes this separator: a message's own
                      // separator is counted for the message before it
      if (count == max_headers(f)) f.headers.push_back(std::make_unique<MessageHeader>());
      if (!f.headers[count]) f.headers[count] = std::make_unique<MessageHeader>();
      cur = f.headers[count].get();
      *cur = MessageHeader{};
      ++count;
      LocatorAccess::set(cur->where, offset);
      cur->file_order = count;
      cur->status = setup.incoming ? INCOMING_STATUS : FOLDER_STATUS;
      cur->messageid = std::string(NO_ID);
      if (!from_words.empty()) fill_from_line(line, from_words, cur);
      lines = later_pieces;
      block = HeaderBlock{};
      block.open = true;
      if (setup.on_message) setup.on_message(count);
      continue;
    }
    if (!cur) continue;  // text of a forwarded mailbox
    if (block.open)
      header_block_line(c, block, setup, cur);
    else
      body_line(c, cur);
  }
  if (cur) {
    ++lines;  // its own separator, which no following message counted
    end_message();
  }
  if (copy) {
    int e = reader.copy_error();
    if (!e) e = reader.copy_consumed();
    if (!e && std::fflush(copy) != 0) e = errno ? errno : EIO;
    if (e) {
      result->copy_failed = true;
      result->copy_errno = e;
      result->failed_position = copy_start;
    }
  }
  f.control_a_folder = kind == Kind::CONTROL_A;
  result->end_offset = reader.position();
  result->stopped_at_eof = !reader.stopped_by_z();
  f.message_count = count;
  result->count = count;
  return count;
}

}  // namespace vek

namespace vek {
namespace {

// The address of a "Return-Path:" value: inside <...>, else its first word.
std::string return_path_address(std::string_view v) {
  std::size_t lt = v.find('<');
  std::size_t gt = lt == std::string_view::npos ? lt : v.find('>', lt);
  if (gt != std::string_view::npos) return std::string(v.substr(lt + 1, gt - lt - 1));
  std::vector<std::string_view> w = blank_words(v, 1);
  return w.empty() ? std::string() : std::string(w[0]);
}

}  // namespace

int scan_message_file(std::FILE* in, std::string_view opening, const ReaderSetup& setup,
                      MessageHeader* h, std::string* err) {
  *h = MessageHeader{};
  h->status = setup.incoming ? INCOMING_STATUS : FOLDER_STATUS;
  h->messageid = std::string(NO_ID);
  std::vector<std::string_view> w = blank_words(opening, 8);
  if (from_line_shape(opening) == FromShape::SENDER) fill_from_line(opening, w, h);
  PieceReader reader(in, 0, nullptr);
  std::string_view c;
  std::int64_t offset;
  bool ends_line = true, line_start = true;
  HeaderBlock block;
  block.open = true;
  bool from_seen = false;
  std::int32_t lines = 0;
  for (; reader.next(&c, &offset, &ends_line); line_start = ends_line) {
    ++lines;
    if (!line_start) continue;
    if (!block.open) {
      body_line(c, h);
      continue;
    }
    // A message file has no envelope line: its Return-Path names the
    // sender until a From: header does.
    if (c.starts_with("From:")) from_seen = true;
    if (!from_seen && c.starts_with("Return-Path:")) {
      std::string a = return_path_address(c.substr(12));
      if (!a.empty()) h->from = prefix_copy(a, NAME_MAX_CHARS);
    }
    header_block_line(c, block, setup, h);
  }
  if (block.open) finish_header_dates(h);
  h->lines = lines;
  if (std::ferror(in)) {
    *err = error_text(errno ? errno : EIO);
    return -1;
  }
  return 0;
}

}  // namespace vek
