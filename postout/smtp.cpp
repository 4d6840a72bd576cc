// The SMTP dialogue of the direct build.  Every reply must be complete
// within its time limit (RFC 5321 limits) and fit its size caps, so a
// stalled, dripping or babbling gateway ends the run like a dropped one
// instead of hanging the mail reader that started us.
#include "postout/smtp.h"

#include <cctype>
#include <cstdlib>

#include "platform/system.h"

namespace vek {
namespace {

constexpr std::string_view RECEIVE_TIMEOUT_TEXT = "451 Receive timeout\n";
constexpr std::string_view ACCEPTED_TEXT = "250 OK\n";
constexpr std::string_view TOO_LONG_TEXT = "451 Reply from the server too long\n";
constexpr std::string_view UNREADABLE_TEXT = "\n554 mail file unreadable\n";
constexpr std::string_view SENDING_NOTICE = "\n\nSending ";
constexpr std::string_view QUIT_COMMAND = "QUIT\n";
constexpr std::string_view TIMEOUT_VARIABLE = "VEK_NET_TIMEOUT";
constexpr std::string_view ADDRESS_SPECIALS = "<>()\\,;:\"";
constexpr int MAX_CODE_SKIP = 30;
constexpr std::size_t READ_BLOCK = 65536;

bool needs_backslash(unsigned char c) {
  // The blank is escaped too: a local part like Jo Smith must stay one word.
  return c <= ' ' || c >= 127 ||
         ADDRESS_SPECIALS.find(static_cast<char>(c)) != std::string_view::npos;
}

void append_escaped(std::string* out, std::string_view text) {
  for (char c : text) {
    if (c == '\r' || c == '\n') continue;
    if (needs_backslash(static_cast<unsigned char>(c))) *out += '\\';
    *out += c;
  }
}

}  // namespace

SmtpTimeouts smtp_timeouts_from_env() {
  SmtpTimeouts t;
  std::string v;
  if (platform::get_env(TIMEOUT_VARIABLE, &v) && !v.empty()) {
    char* end = nullptr;
    double secs = std::strtod(v.c_str(), &end);
    if (end != v.c_str() && secs > 0 && secs < 86400) {
      int ms = static_cast<int>(secs * 1000);
      t = SmtpTimeouts{ms, ms, ms, ms, ms};
    }
  }
  return t;
}

std::string encode_address(std::string_view address, std::string_view gateway) {
  std::string out;
  std::size_t first = address.find('@');
  if (first == std::string_view::npos) {
    append_escaped(&out, address);
    out += '@';
    out += gateway;
    return out;
  }
  std::size_t second = address.find('@', first + 1);
  if (second == std::string_view::npos) {
    append_escaped(&out, address);
    return out;
  }
  // user@relay@host: the hops after the mailbox are listed last one first,
  // then the mailbox itself, as "@host,@relay2:user@relay".
  std::vector<std::string_view> hops;
  std::size_t at = second;
  while (at != std::string_view::npos) {
    std::size_t next = address.find('@', at + 1);
    hops.push_back(address.substr(at + 1, next == std::string_view::npos ? next : next - at - 1));
    at = next;
  }
  for (std::size_t i = hops.size(); i-- > 0;) {
    out += '@';
    append_escaped(&out, hops[i]);
    out += i == 0 ? ':' : ',';
  }
  append_escaped(&out, address.substr(0, second));
  return out;
}

std::string helo_name(std::string_view sender) {
  std::size_t at = sender.find('@');
  std::string_view name = at == std::string_view::npos ? sender : sender.substr(at + 1);
  std::string out;
  for (char c : name)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

int reply_code(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && i < MAX_CODE_SKIP && !std::isdigit(static_cast<unsigned char>(line[i])))
    ++i;
  int code = 0;
  for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
    code = code * 10 + (line[i] - '0');
    if (code > 99999) break;  // no real code is that long; keeps the sum in range
  }
  return code;
}

bool same_hundred(int code, int expected) {
  int low = expected - expected % 100;
  return code >= low && code <= low + 99;
}

void flush_output(SmtpSession& s) {
  if (s.out_len == 0) return;
  if (!s.broken && s.conn->write(s.out, s.out_len, s.limits.block_ms) != 0) s.broken = true;
  s.out_len = 0;
}

namespace {
inline void put_byte(SmtpSession& s, char c) {
  s.out[s.out_len++] = c;
  if (s.out_len > OUTPUT_FLUSH_MARK) flush_output(s);
}
}  // namespace

void send_command(SmtpSession& s, std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      put_byte(s, '\r');
      put_byte(s, '\n');
    } else if (c == '\r') {
      put_byte(s, '\r');
      put_byte(s, '\0');
    } else {
      put_byte(s, c);
    }
  }
}

int read_reply_line(SmtpSession& s, SmtpClock::time_point deadline, std::string* line) {
  line->clear();
  bool cr = false;
  std::size_t taken = 0;
  for (;;) {
    if (s.in_pos == s.in_len) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - s.now());
      if (left.count() <= 0) return -1;
      long n = s.conn->read(s.in, sizeof s.in, static_cast<int>(left.count()));
      if (n <= 0) return -1;
      s.in_len = static_cast<std::size_t>(n);
      s.in_pos = 0;
    }
    if (++taken > MAX_REPLY_LINE_BYTES || s.reply_left == 0) return -2;
    --s.reply_left;
    char c = s.in[s.in_pos++];
    if (cr && c == '\n') {
      line->push_back('\n');
      return 0;
    }
    if (cr && line->size() < MAX_REPLY_LINE) line->push_back('\r');
    cr = c == '\r';
    if (!cr && line->size() < MAX_REPLY_LINE) line->push_back(c);
  }
}

int expect(SmtpSession& s, int code, int timeout_ms) {
  flush_output(s);
  SmtpClock::time_point deadline = s.now() + std::chrono::milliseconds(timeout_ms);
  s.reply_left = MAX_REPLY_BYTES;
  std::string line;
  for (;;) {
    int r = read_reply_line(s, deadline, &line);
    if (r != 0) {
      if (s.transfer_done) {
        s.error_text = ACCEPTED_TEXT;
        return 0;
      }
      s.error_text = r == -2 ? TOO_LONG_TEXT : RECEIVE_TIMEOUT_TEXT;
      return -1;
    }
    if (line.size() < 4 || line[3] != '-') break;
  }
  if (same_hundred(reply_code(line), code)) return 0;
  if (s.transfer_done) return 0;  // only the reply to QUIT: the message is delivered
  s.error_text = line;
  send_command(s, QUIT_COMMAND);
  return -1;
}

void MessageEncoder::put(char c) {
  put_byte(s_, c);
}

void MessageEncoder::line_end() {
  put('\r');
  put('\n');
  state_ = State::LINE_START;
}

void MessageEncoder::byte(char c) {
  switch (state_) {
    case State::SKIP_LINE:
      if (c == '\n') state_ = State::LINE_START;
      return;
    case State::ONE_SOH:
      if (c == '\x01') {
        state_ = State::SKIP_LINE;
        return;
      }
      put('\x01');
      state_ = State::MID_LINE;
      break;
    case State::LINE_START:
      if (c == '\x01') {
        state_ = State::ONE_SOH;
        return;
      }
      if (c == '.') put('.');
      state_ = State::MID_LINE;
      break;
    case State::MID_LINE: break;
  }
  if (c == '\n') {
    line_end();
  } else if (c == '\r') {
    put('\r');
    put('\0');
  } else {
    put(c);
  }
}

void MessageEncoder::feed(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    char c = data[i];
    if (cr_pending_) {
      cr_pending_ = false;
      if (c != '\n') byte('\r');  // text mode: only CR LF is a line end
    } else if (c == '\r') {
      cr_pending_ = true;
      continue;
    }
    byte(c);
  }
}

void MessageEncoder::finish() {
  if (cr_pending_) {
    cr_pending_ = false;
    byte('\r');
  }
  if (state_ == State::ONE_SOH) {
    put('\x01');
    state_ = State::MID_LINE;
  }
  if (state_ == State::MID_LINE) line_end();
  state_ = State::LINE_START;
  put('.');
  line_end();
}

int send_message_text(SmtpSession& s, std::FILE* message) {
  MessageEncoder enc(s);
  std::vector<char> block(READ_BLOCK);
  std::size_t n;
  while (!s.broken && (n = std::fread(block.data(), 1, block.size(), message)) > 0)
    enc.feed(block.data(), n);
  if (std::ferror(message)) return -1;
  enc.finish();
  return 0;
}

int smtp_dialogue(SmtpSession& s, const Envelope& env, std::FILE* message) {
  const SmtpTimeouts& t = s.limits;
  if (expect(s, 220, t.greeting_ms) != 0) return -1;
  send_command(s, "HELO " + helo_name(env.sender) + "\n");
  if (expect(s, 250, t.command_ms) != 0) return -1;
  send_command(s, "MAIL FROM:<" + encode_address(env.sender, env.gateway) + ">\n");
  if (expect(s, 250, t.command_ms) != 0) return -1;
  if (env.recipients.empty()) {
    send_command(s, "RCPT TO:<>\n");
    if (expect(s, 250, t.command_ms) != 0) return -1;
  }
  for (const auto& r : env.recipients) {
    send_command(s, "RCPT TO:<" + encode_address(r, env.gateway) + ">\n");
    if (expect(s, 250, t.command_ms) != 0) return -1;
  }
  send_command(s, "DATA\n");
  if (expect(s, 354, t.data_ms) != 0) return -1;
  std::fputs(std::string(SENDING_NOTICE).c_str(), stderr);
  if (send_message_text(s, message) != 0) {
    s.error_text = UNREADABLE_TEXT;
    return -1;
  }
  if (expect(s, 250, t.final_ms) != 0) return -1;
  s.transfer_done = true;
  send_command(s, QUIT_COMMAND);
  (void)expect(s, 221, t.command_ms);
  return 0;
}

}  // namespace vek
