/*
 * Turns message text into rows the screen can show safely. next_unit reads the bytes at the front
 * of a text and yields one Unit: a character, a control shown as "^X" or "<hex>", a tab, a line
 * end or a form feed. layout_line packs these units into rows of the screen width. visible_text
 * and fit_columns use the same units through a ColumnFit to build single-row text. A LineFilter
 * must see a message's lines in order, because it carries header, stretch and form state from one
 * line to the next.
 */
#include "screen/page_layout.h"

#include <limits>

#include "config/settings.h"
#include "env/columns.h"
#include "env/encode.h"
#include "env/strings.h"

namespace vek {
namespace {

constexpr char HEX[] = "0123456789ABCDEF";

// One thing the screen shows for the bytes at the front of a text.
struct Unit {
  enum Kind { TEXT, TAB, LINE_END, FORM_FEED } kind = TEXT;
  std::string text;      // what to write (TEXT)
  int width = 0;         // its columns
  std::size_t used = 1;  // bytes of the source it stands for
};

// Example: byte 0x9B becomes "<9B>", four columns wide.
void hex_form(unsigned char c, Unit* u) {
  u->text = {'<', HEX[c >> 4], HEX[c & 15], '>'};
  u->width = 4;
}

// Needs a non-empty `s`, since it reads s[0]. `used` tells the caller how many bytes to step past.
Unit next_unit(std::string_view s, bool utf8) {
  Unit u;
  unsigned char c = static_cast<unsigned char>(s[0]);
  if (c == '\t') {
    u.kind = Unit::TAB;
  } else if (c == '\n' || c == '\r') {
    u.kind = Unit::LINE_END;
  } else if (c == '\f') {
    u.kind = Unit::FORM_FEED;
  } else if (c < 32 || c == 127) {
    // Example: ESC (27) plus 64 gives '[', so it shows as "^[".
    u.text = {'^', c == 127 ? '?' : static_cast<char>(c + 64)};
    u.width = 2;
  } else if (c < 128) {
    u.text.assign(1, static_cast<char>(c));
    u.width = 1;
  } else if (!utf8) {
    if (c < 0xA0) {
      hex_form(c, &u);
    } else {
      u.text.assign(1, static_cast<char>(c));
      u.width = 1;
    }
  } else {
    char32_t cp = 0;
    std::size_t n = utf8_sequence(s, &cp);
    // An invalid sequence shows only its first byte in hex; `used` stays 1, so decoding resumes at
    // the next byte.
    if (n == 0) {
      hex_form(c, &u);
    } else if (cp < 0xA0) {
      // A code point below 0xA0 here is a 0x80-0x9F control written in two bytes; all n bytes are
      // consumed.
      hex_form(static_cast<unsigned char>(cp), &u);  // an 8-bit control, encoded
      u.used = n;
    } else {
      u.text.assign(s.substr(0, n));
      u.width = char_columns(cp);
      u.used = n;
    }
  }
  return u;
}

bool is_separator_start(std::string_view line) {
  return line.starts_with("From ") || line.starts_with("\x01\x01");
}

}  // namespace

std::vector<PageRow> layout_line(std::string_view line, int columns, bool utf8) {
  std::vector<PageRow> rows;
  if (is_separator_start(line)) {
    rows.push_back(PageRow{" ", 1, false});
    return rows;
  }
  PageRow row;
  // A line end that comes just after a row filled up is absorbed, so a line exactly `columns` wide
  // adds no empty row.
  bool just_ended = false;  // the row before filled up or ended at a form feed
  bool after_form_feed = false;
  auto end_row = [&](bool form_feed) {
    row.form_feed = form_feed;
    rows.push_back(std::move(row));
    row = PageRow{};
  };
  auto put = [&](std::string_view text, int width) {
    // A unit that does not fit wraps first, unless the row is empty; an oversized unit then fills
    // a row alone and the check below ends it.
    if (row.width + width > columns && row.width > 0) end_row(false);
    row.text.append(text);
    row.width += width;
    if (row.width >= columns) {
      end_row(false);
      just_ended = true;
    }
  };
  std::size_t i = 0;
  while (i < line.size()) {
    Unit u = next_unit(line.substr(i), utf8);
    i += u.used;
    bool absorb = just_ended;
    bool absorb_newline = after_form_feed;
    just_ended = after_form_feed = false;
    switch (u.kind) {
      case Unit::LINE_END:
        // After a full row, a CR is absorbed and passes the absorbing on, so the LF of a CR LF
        // pair goes too. After a form feed, only an LF is absorbed.
        if (absorb || (absorb_newline && line[i - 1] == '\n')) {
          just_ended = absorb && line[i - 1] == '\r';  // a CR LF pair is one line end
          break;
        }
        end_row(false);
        break;
      case Unit::FORM_FEED:
        // A form feed right after a full row marks that row rather than adding an empty one.
        if (absorb && !rows.empty())
          rows.back().form_feed = true;
        else
          end_row(true);
        after_form_feed = true;
        break;
      case Unit::TAB: {
        // Example: width 13 moves to 16. With 20 columns and width 17, the stop 24 is past the
        // edge, so the row ends and no blanks are added.
        int next = (row.width / TAB_STOP + 1) * TAB_STOP;
        if (next > columns) {
          end_row(false);
          break;
        }
        put(std::string(static_cast<std::size_t>(next - row.width), ' '), next - row.width);
        break;
      }
      case Unit::TEXT: put(u.text, u.width); break;
    }
  }
  // The empty row after a final line end is dropped, but an empty line still yields one empty row.
  if (!row.text.empty() || rows.empty()) rows.push_back(std::move(row));
  return rows;
}

namespace {

// The text on one row as the screen shows it (tabs and line ends as
// blanks), gathered into `fit` until it is full.
void gather_visible(std::string_view text, bool utf8, ColumnFit* fit) {
  for (std::size_t i = 0; i < text.size();) {
    Unit u = next_unit(text.substr(i), utf8);
    i += u.used;
    if (u.kind != Unit::TEXT) {
      u.text = " ";
      u.width = 1;
    }
    if (!fit->add(u.text, u.width)) break;
  }
}

}  // namespace

std::string visible_text(std::string_view text, bool utf8, int* width) {
  // The limit is so large that nothing is ever cut.
  ColumnFit fit(std::numeric_limits<int>::max());
  gather_visible(text, utf8, &fit);
  if (width) *width = fit.used();
  return fit.take(false);
}

std::string fit_columns(std::string_view text, int columns, bool utf8) {
  ColumnFit fit(columns);
  gather_visible(text, utf8, &fit);
  return fit.take(true);
}

std::string pager_status_text(int userlevel, std::int32_t lines_left, int percent) {
  const char* s = lines_left == 1 ? "" : "s";
  if (userlevel <= 0)
    return format_text(" There %s %d line%s left (%d%%). space - more, i) back to index. ",
                       lines_left == 1 ? "is" : "are", lines_left, s, percent);
  if (userlevel == 1)
    return format_text(" %s%d line%s more (%d%%). space - more, i) back to index. ", "", lines_left,
                       s, percent);
  return format_text(" %s%d line%s more (you've seen %d%%) ", "", lines_left, s, percent);
}

LineFilter::Action LineFilter::next(std::string_view line) {
  // The first empty line ends the header block, and with it all weeding.
  if (!in_body_ && line.empty()) {
    in_body_ = true;
    weeding_ = skipping_ = false;
  }
  if (weeding_) {
    // A form's header block is weeded out whole.
    if (form_) return SKIP;
    // A continuation line, one starting with a blank, is left out only when the header it
    // continues was weeded.
    bool continuation = !line.empty() && is_blank(line.front());
    if (skipping_ && continuation) return SKIP;
    skipping_ = is_weeded(opts_, line);
    if (skipping_) return SKIP;
  }
  // The markers themselves are never shown.
  if (line == ENCODE_START) {
    in_stretch_ = true;
    return SKIP;
  }
  if (line == ENCODE_END) {
    in_stretch_ = false;
    return SKIP;
  }
  if (form_ && weed_ && in_body_) {
    if (line.starts_with("***")) {
      ++rules_;
      return FORM_RULE;
    }
    // In a weeded form body, lines before the first "***" rule and between the second and third
    // rules are left out.
    if (rules_ == 0 || rules_ == 2) return SKIP;
  }
  return in_stretch_ ? SHOW_DECRYPTED : SHOW;
}

}  // namespace vek
