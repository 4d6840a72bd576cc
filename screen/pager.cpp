// Rows are written one at a time at a row the pager keeps itself; without
// clear-screen mode a row below the last one scrolls the screen up, so the
// text moves on with the status line always on the bottom row.  Message
// text reaches the screen only as the rows of page_layout, which hold no
// control byte and no broken character.
#include "screen/pager.h"

#include <cstdlib>
#include <deque>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "env/columns.h"
#include "env/errno.h"
#include "env/strings.h"
#include "folder/mbox.h"
#include "folder/positions.h"
#include "folder/store.h"
#include "mime/header_words.h"
#include "mime/message.h"
#include "mime/textview.h"
#include "mime/viewer.h"
#include "platform/charset.h"
#include "platform/fdfile.h"
#include "platform/system.h"
#include "screen/command_loop.h"
#include "screen/exitprog.h"
#include "screen/handoff.h"
#include "screen/help.h"
#include "screen/index_screen.h"
#include "screen/page_layout.h"
#include "screen/selection.h"
#include "screen/shell.h"
#include "term/colours.h"
#include "term/prompts.h"

namespace vek {
namespace {

constexpr const char* SEEK_FAILED = "VEK failed seeking %lld bytes into file (%s).";
constexpr std::string_view PREMATURE_END = "Premature end of file!";
constexpr std::string_view DECRYPTION_KEY = "Enter decryption key: ";
constexpr std::string_view ENHANCE_TEXT = " d(e)nhance,";
constexpr std::string_view END_PROMPT = " i)ndex or Command: ";
constexpr std::string_view PAGE_TEXT = "  Page %d";
constexpr int FORM_RULE_WIDTH = 78;
constexpr int ADDRESSED_MAX = 60;
constexpr std::size_t DISPLAY_BUFFER = 1 << 16;  // one message at a time; grows for long lines

bool all_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 128) return false;
  return true;
}

// Writes text that holds no control byte; the driver keeps the cursor.
void write_safe(Terminal& t, std::string_view text, int width) {
  if (all_ascii(text)) {
    write_text(t, text);
    return;
  }
  write_raw(t, text);
  int col = t.col + width;
  if (col >= t.columns) {
    t.col = 0;
    if (t.row < t.lines) ++t.row;
    t.wrap_pending = true;
  } else {
    t.col = col;
    t.wrap_pending = false;
  }
}

struct Pager {
  Pager(Session& session) : s(session), t(session.term) {}
  Session& s;
  Terminal& t;
  bool utf8 = false;
  std::string charset;  // the terminal's, for decoded text
  bool clear_mode = false;
  bool titled = false;  // titles and weed: title block and page headers
  int rows_left = 0;
  int out_row = 0;
  int page = 1;
  std::int32_t shown = 0, total = 0;
  std::string title_left, title_middle;  // for the page headers
  PageRow last_row;
  bool have_last = false;
  bool ended_at_form_feed = false;
  // The reading place: lines count the calls of page_line (title rows are
  // line 0); lines before from_line are passed over unwritten.
  std::int32_t line = 0, from_line = 0, last_line = 0;
  std::int32_t row_line = 0;        // the line of the rows being written
  std::deque<std::int32_t> recent;  // the lines of the last rows written
  std::int32_t screen_top = -1;     // "+" form: the line of the page's first row
};

// The line at the top of the screen: in the "+" form the page's first row;
// otherwise rows scroll, and the screen holds the last out_row rows.
std::int32_t top_line(const Pager& p) {
  if (p.clear_mode) return std::max(p.screen_top, 0);
  auto on_screen = static_cast<std::size_t>(std::max(p.out_row, 0));
  if (on_screen == 0 || on_screen > p.recent.size()) return 0;
  return p.recent[p.recent.size() - on_screen];
}

void write_row(Pager& p, const PageRow& row, bool title = false) {
  Terminal& t = p.t;
  if (p.out_row > t.lines - 1) {
    // Below the last text row: clear the status row and scroll it up.
    move_cursor(t, t.lines, 0);
    clear_to_eol(t);
    move_cursor(t, t.lines + 1, 0);
    p.out_row = t.lines - 1;
  }
  move_cursor(t, p.out_row, 0);
  if (title) title_colour(t);
  write_safe(t, row.text, row.width);
  if (title) normal_colour(t);
  if (row.width < t.columns) clear_to_eol(t);
  ++p.out_row;
  --p.rows_left;
  p.recent.push_back(p.row_line);
  while (p.recent.size() > static_cast<std::size_t>(std::max(t.lines, 0)) + 1) p.recent.pop_front();
  if (p.screen_top < 0) p.screen_top = p.row_line;
}

void write_text_rows(Pager& p, std::string_view text) {
  for (const PageRow& row : layout_line(text, p.t.columns, p.utf8)) write_row(p, row);
}

// Left, middle and right parts joined to exactly the screen's width.
PageRow title_row(const Pager& p, const std::string& left, const std::string& middle,
                  const std::string& right) {
  int lw = 0, rw = 0;
  std::string l = visible_text(left, p.utf8, &lw), r = visible_text(right, p.utf8, &rw);
  int mid = std::max(p.t.columns - lw - rw, 0);
  std::string all = l + fit_columns(middle, mid, p.utf8) + r;
  return PageRow{fit_columns(all, p.t.columns, p.utf8), p.t.columns, false};
}

void new_screen(Pager& p) {
  Terminal& t = p.t;
  p.rows_left = t.lines;
  if (!p.clear_mode) {
    move_cursor(t, t.lines, 0);
    clear_to_eol(t);
    return;
  }
  clear_screen(t);
  p.out_row = 0;
  ++p.page;
  if (p.titled) {
    p.out_row = 1;
    write_row(p, title_row(p, p.title_left, p.title_middle, format_text(PAGE_TEXT.data(), p.page)),
              true);
    p.out_row = 3;
    p.rows_left = t.lines - 3;
  }
  p.screen_top = -1;  // the page header is no line of the message
  if (p.have_last && !p.ended_at_form_feed) {
    std::int32_t line = p.row_line;
    p.row_line = p.last_line;
    write_row(p, p.last_row);
    p.row_line = line;
  }
}

// The status line between screenfuls: 0 to go on, or the key that ends
// the display.
int status_line(Pager& p) {
  Terminal& t = p.t;
  std::int32_t left = std::max(p.total - p.shown, 0);
  int percent =
      p.total > 0 ? static_cast<int>(static_cast<std::int64_t>(p.shown) * 100 / p.total) : 100;
  move_cursor(t, t.lines, 0);
  start_standout(t);
  write_text(t, pager_status_text(p.s.opts.userlevel, left, percent));
  end_standout(t);
  clear_to_eol(t);
  int key = read_char_or_resize(t);
  if (key == '\r' || key == '\n') {
    move_cursor(t, t.lines, 0);
    clear_to_eol(t);
    p.rows_left = 1;
    return 0;
  }
  if (key == ' ') {
    new_screen(p);
    return 0;
  }
  return key;
}

// Writes one message line (line end included); 0 when it was written
// whole, else the key that was pressed at a status line.
int page_line(Pager& p, std::string_view line) {
  if (++p.line < p.from_line) return 0;
  for (const PageRow& row : layout_line(line, p.t.columns, p.utf8)) {
    if (p.rows_left <= 0) {
      int key = status_line(p);
      if (key != 0) return key;
    }
    p.row_line = p.line;
    write_row(p, row);
    p.last_row = row;
    p.last_line = p.line;
    p.have_last = true;
    p.ended_at_form_feed = row.form_feed;
    if (row.form_feed) {
      // The rest of the screen is cleared and the status line comes next.
      for (int r = p.out_row; r < p.t.lines; ++r) {
        move_cursor(p.t, r, 0);
        clear_to_eol(p.t);
      }
      p.rows_left = 0;
    }
  }
  return 0;
}

const char* kind_word(const Session& s, const MessageHeader& h) {
  const FolderState& f = s.folder;
  if (f.current >= 1 && f.current <= f.message_count &&
      (f.headers[f.current - 1]->status & DELETED))
    return "[deleted]";
  if (h.status & FORM_MSG) return "Form";
  return "Message";
}

// A header text with its RFC 2047 words decoded into the terminal's set.
std::string header_text(const Pager& p, std::string_view text) {
  if (text.find("=?") == std::string_view::npos) return std::string(text);
  return decode_header_words(text, p.charset);
}

// The title's left and middle parts (the page headers repeat them);
// whether the message is the user's own.
bool title_parts(Pager& p, const MessageHeader& h, std::int32_t number) {
  Session& s = p.s;
  std::string name;
  bool own = name_for_display(h.from, h.to, s.names.user, s.opts.fullname, &name);
  name = header_text(p, name);
  p.title_left =
      format_text("%s %d/%d  ", kind_word(s, h), static_cast<int>(number), s.folder.message_count);
  p.title_middle = format_text("%s %s", own ? "To" : "From", name.c_str());
  return own;
}

void title_block(Pager& p, const MessageHeader& h, std::int32_t number) {
  Session& s = p.s;
  bool own = title_parts(p, h, number);
  std::string right = format_text("  %s %s '%d at %s %s", h.month.c_str(), h.day.c_str(),
                                  std::atoi(h.year.c_str()), h.time.c_str(), h.time_zone.c_str());
  write_row(p, PageRow{});  // row 0
  write_row(p, title_row(p, p.title_left, p.title_middle, right), true);
  if (!h.subject.empty() && is_weeded(s.opts, "Subject:")) {
    int width = 0;
    std::string subject = visible_text(header_text(p, h.subject), p.utf8, &width);
    int pad = std::max((p.t.columns - width) / 2, 0);
    write_text_rows(p, std::string(static_cast<std::size_t>(pad), ' ') + subject);
  } else {
    write_row(p, PageRow{});
  }
  if (!own && is_weeded(s.opts, "To:") && !h.to.empty() && h.to != s.names.user) {
    if (!h.subject.empty()) write_row(p, PageRow{});
    std::string to = header_text(p, h.to);
    if (to.size() > ADDRESSED_MAX) to = fit_text(to, ADDRESSED_MAX, p.utf8, false);
    write_text_rows(p, "(message addressed to " + to + ")");
  }
  std::string marks;
  if (h.status & PRIVATE)
    marks = "(** This message is tagged Private";
  else if (h.status & CONFIDENTIAL)
    marks = "(** This message is tagged Company Confidential";
  if (h.status & URGENT) {
    if (!marks.empty())
      marks += (h.status & EXPIRED) ? ", Urgent" : " and Urgent";
    else
      marks = "(** This message is tagged Urgent";
  }
  if (h.status & EXPIRED) {
    if (!marks.empty())
      marks += ", and has Expired";
    else
      marks = "(** This message has Expired";
  }
  if (!marks.empty()) {
    write_row(p, PageRow{});
    write_text_rows(p, marks + " **)");
  }
  write_row(p, PageRow{});
}

void ask_decryption_key(Session& s) {
  Terminal& t = s.term;
  put_line(t, t.lines - 1, 0, DECRYPTION_KEY);
  clear_to_eol(t);
  std::string key;
  (void)edit_line(t, key, t.lines - 1, static_cast<int>(DECRYPTION_KEY.size()), true, true);
  set_key(s.scrambler, key);
  move_cursor(t, t.lines - 1, 0);
  clear_to_eol(t);
}

// The end prompt; the key typed.
int end_prompt(Pager& p, int kind) {
  Terminal& t = p.t;
  move_cursor(t, t.lines, 0);
  start_standout(t);
  if (kind != DISPLAY_PLAIN) write_text(t, ENHANCE_TEXT);
  write_text(t, END_PROMPT);
  end_standout(t);
  clear_to_eol(t);
  return read_char_or_resize(t);
}

// Whether the body is shown decoded: anything but plain text, unencoded,
// in no character set or the terminal's.
bool needs_decoding(const PartNode& top, std::string_view terminal_charset) {
  if (top.content_type != "text/plain" && top.content_type != "text") return true;
  if (top.encoding != TransferEncoding::none) return true;
  std::string cs = lower_copy(param_value(top.params, "charset", ""));
  return !(cs.empty() || cs == "us-ascii" || cs == lower_copy(terminal_charset));
}

// When the body is MIME that needs decoding: reads the rest of it from
// `text` and returns true with *body the text the pager shows (text parts
// decoded into the terminal's character set, HTML rendered, the other parts
// listed); *got tells how the reading ended.
bool decoded_body(const Pager& p, const std::string& header_block, MessageReader& text,
                  std::string* body, MessageReader::Result* got) {
  PartShow show;
  show.text = header_block;
  parse_message(&show);
  if (show.parts.empty() || !needs_decoding(show.parts.front(), p.charset)) return false;
  std::string_view block;
  while ((*got = text.next_block(&block)) == MessageReader::GOT) show.text.append(block);
  show.parts.clear();
  show.notes.clear();
  parse_message(&show);
  MailcapList mailcap = terminal_mailcap(p.s);
  PartFiles files;
  TextViewOptions opt;
  opt.charset = p.charset;
  opt.mailcap = &mailcap;
  opt.files = &files;
  *body = body_view(show, opt).text;
  close_part_files(&files);
  return true;
}

std::string_view without_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

int ended_by(int key) {
  return key == 'i' || key == 'q' ? 0 : key;
}

}  // namespace

bool utf8_terminal() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::string value;
    if (!platform::get_env(name, &value) || value.empty()) continue;
    std::string v = lower_copy(value);
    return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
  }
  return false;
}

int show_message(Session& s, std::int32_t number, bool weed, int* kind, PagerPlace* place,
                 bool redraw) {
  FolderState& f = s.folder;
  if (number < 1 || number > f.message_count) return 0;
  MessageHeader& h = *f.headers[number - 1];
  if (h.status & (NEW | NOT_READ)) {
    h.status &= static_cast<std::uint16_t>(~(NEW | NOT_READ));
    h.status_changed = 1;
  }
  *kind = display_kind(s, h);

  const bool readable = folder_readable(f);
  std::unique_ptr<MessageReader> reader = message_reader(f, DISPLAY_BUFFER);
  MessageReader& text = *reader;
  text.start(h);
  std::string_view line;
  MessageReader::Result got = !readable ? MessageReader::READ_FAILED : text.next_line(&line);
  if (got == MessageReader::READ_FAILED) {
    int e = !readable ? EBADF : text.error();
    put_message(s.term, format_text(SEEK_FAILED, static_cast<long long>(display_position(f, h)),
                                    error_name(e).c_str()));
    return 0;
  }
  redraw = redraw && place != nullptr;
  if (h.encrypted && !redraw) ask_decryption_key(s);

  Pager p(s);
  p.utf8 = utf8_terminal();
  p.charset = p.utf8 ? std::string("UTF-8") : platform::terminal_charset();
  p.clear_mode = s.opts.pager_clear_screen;
  p.titled = s.opts.titles && weed;
  p.rows_left = s.term.lines - 1;
  p.total = h.lines;
  clear_screen(s.term);
  if (redraw && place->line > 0) {
    // From the line that was at the top, on a page of its own.
    p.from_line = place->line;
    if (p.titled) (void)title_parts(p, h, number);
    if (p.clear_mode) {
      p.page = place->page - 1;  // new_screen counts it on
      new_screen(p);
    } else {
      p.rows_left = s.term.lines;
    }
  } else if (p.titled) {
    title_block(p, h, number);
  }
  // Where the display stands when it ends.
  auto ended = [&](int key) {
    if (place != nullptr) *place = PagerPlace{top_line(p), p.page};
    return ended_by(key);
  };

  LineFilter filter(s.opts, weed, (h.status & FORM_MSG) != 0);
  bool decrypting = false;
  // Shows one line (its line end removed); the key that ended the display.
  auto show_line = [&](std::string_view content, bool header) {
    switch (filter.next(content)) {
      case LineFilter::SKIP: return 0;
      case LineFilter::FORM_RULE: {
        int key = page_line(p, "\n");
        if (key == 0) key = page_line(p, std::string(FORM_RULE_WIDTH, '-') + "\n");
        return key;
      }
      case LineFilter::SHOW_DECRYPTED: {
        if (!decrypting) restart_key(s.scrambler);
        decrypting = true;
        std::string plain(content);
        scramble_line(s.scrambler, plain);
        return page_line(p, plain + "\n");
      }
      case LineFilter::SHOW: break;
    }
    if (header) return page_line(p, header_text(p, content) + "\n");
    return page_line(p, std::string(content) + "\n");
  };
  bool in_headers = true, first = true;
  std::string header_block;  // kept to find how the body is encoded
  for (; got == MessageReader::GOT; got = text.next_line(&line)) {
    std::string_view content = without_line_end(line);
    p.shown += line_pieces(content.size());
    // The store's separator line, when it has one, is no header line.
    const bool separator = first && (is_from_line(content) || is_control_a_line(content));
    first = false;
    bool header = in_headers && !separator && !content.empty();
    if (in_headers && !separator) {
      header_block.append(content);
      header_block += '\n';
    }
    int key = show_line(content, header);
    if (key != 0) return ended(key);
    if (in_headers && content.empty()) {
      in_headers = false;
      std::string body;
      if (decoded_body(p, header_block, text, &body, &got)) {
        // MIME: the decoded lines.
        std::string_view rest = body;
        std::vector<std::string_view> lines;
        while (!rest.empty()) {
          std::size_t nl = rest.find('\n');
          lines.push_back(rest.substr(0, nl));
          rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        }
        p.total = p.shown + static_cast<std::int32_t>(lines.size());
        for (std::string_view l : lines) {
          ++p.shown;
          key = show_line(without_line_end(l), false);
          if (key != 0) return ended(key);
        }
        break;
      }
    }
  }
  if (got == MessageReader::END_OF_FILE || got == MessageReader::READ_FAILED)
    put_status_line(s.term, PREMATURE_END);
  return ended(end_prompt(p, *kind));
}

}  // namespace vek
