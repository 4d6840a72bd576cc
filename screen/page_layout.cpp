#include "screen/page_layout.h"

#include "config/settings.h"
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

void hex_form(unsigned char c, Unit* u) {
  u->text = {'<', HEX[c >> 4], HEX[c & 15], '>'};
  u->width = 4;
}

bool between(char32_t c, char32_t lo, char32_t hi) {
  return c >= lo && c <= hi;
}

// Columns a character takes on a UTF-8 terminal.
int columns_of(char32_t c) {
  if (between(c, 0x0300, 0x036F) || between(c, 0x1AB0, 0x1AFF) || between(c, 0x1DC0, 0x1DFF) ||
      between(c, 0x20D0, 0x20FF) || between(c, 0xFE20, 0xFE2F) || c == 0x200B || c == 0x200D)
    return 0;
  if (between(c, 0x1100, 0x115F) || between(c, 0x2E80, 0x303E) || between(c, 0x3041, 0x33FF) ||
      between(c, 0x3400, 0x4DBF) || between(c, 0x4E00, 0x9FFF) || between(c, 0xA000, 0xA4CF) ||
      between(c, 0xAC00, 0xD7A3) || between(c, 0xF900, 0xFAFF) || between(c, 0xFE30, 0xFE4F) ||
      between(c, 0xFF00, 0xFF60) || between(c, 0xFFE0, 0xFFE6) || between(c, 0x1F300, 0x1F64F) ||
      between(c, 0x1F900, 0x1F9FF) || between(c, 0x20000, 0x3FFFD))
    return 2;
  return 1;
}

// A whole, shortest-form UTF-8 character at the front of `s`: its length,
// or 0 when the bytes are not one.
std::size_t utf8_length(std::string_view s, char32_t* out) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  std::size_t n;
  char32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      between(cp, 0xD800, 0xDFFF))
    return 0;
  *out = cp;
  return n;
}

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
    std::size_t n = utf8_length(s, &cp);
    if (n == 0) {
      hex_form(c, &u);
    } else if (cp < 0xA0) {
      hex_form(static_cast<unsigned char>(cp), &u);  // an 8-bit control, encoded
      u.used = n;
    } else {
      u.text.assign(s.substr(0, n));
      u.width = columns_of(cp);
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
  bool just_ended = false;  // the row before filled up or ended at a form feed
  bool after_form_feed = false;
  auto end_row = [&](bool form_feed) {
    row.form_feed = form_feed;
    rows.push_back(std::move(row));
    row = PageRow{};
  };
  auto put = [&](std::string_view text, int width) {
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
        if (absorb || (absorb_newline && line[i - 1] == '\n')) {
          just_ended = absorb && line[i - 1] == '\r';  // a CR LF pair is one line end
          break;
        }
        end_row(false);
        break;
      case Unit::FORM_FEED:
        if (absorb && !rows.empty())
          rows.back().form_feed = true;
        else
          end_row(true);
        after_form_feed = true;
        break;
      case Unit::TAB: {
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
  if (!row.text.empty() || rows.empty()) rows.push_back(std::move(row));
  return rows;
}

std::string visible_text(std::string_view text, bool utf8, int* width) {
  std::string out;
  int w = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    Unit u = next_unit(text.substr(i), utf8);
    i += u.used;
    if (u.kind != Unit::TEXT) {
      u.text = " ";
      u.width = 1;
    }
    out += u.text;
    w += u.width;
  }
  if (width) *width = w;
  return out;
}

std::string fit_columns(std::string_view text, int columns, bool utf8) {
  std::string out;
  int w = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    Unit u = next_unit(text.substr(i), utf8);
    i += u.used;
    if (u.kind != Unit::TEXT) {
      u.text = " ";
      u.width = 1;
    }
    if (w + u.width > columns) break;
    out += u.text;
    w += u.width;
  }
  if (w < columns) out.append(static_cast<std::size_t>(columns - w), ' ');
  return out;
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
  if (!in_body_ && line.empty()) {
    in_body_ = true;
    weeding_ = skipping_ = false;
  }
  if (weeding_) {
    if (form_) return SKIP;
    bool continuation = !line.empty() && is_blank(line.front());
    if (skipping_ && continuation) return SKIP;
    skipping_ = is_weeded(opts_, line);
    if (skipping_) return SKIP;
  }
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
    if (rules_ == 0 || rules_ == 2) return SKIP;
  }
  return in_stretch_ ? SHOW_DECRYPTED : SHOW;
}

}  // namespace vek
