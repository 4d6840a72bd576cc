// The SMTP dialogue of the direct build.  Every reply must be complete
// within its time limit (RFC 5321 limits) and fit its size caps, so a
// stalled, dripping or babbling gateway ends the run like a dropped one
// instead of hanging the mail reader that started us.
#include "postout/smtp.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/sasl.h"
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
// reply_code looks past at most this many leading non-digits before it gives up and reads no code.
constexpr int MAX_CODE_SKIP = 30;
// Both the size scan and the sending loop read the message in blocks of this size.
constexpr std::size_t READ_BLOCK = 65536;
// No real exchange needs more rounds (SCRAM takes three).
constexpr int MAX_AUTH_ROUNDS = 8;
// Appended to every refusal that comes before DATA, because such a run has sent no part of the
// message.
constexpr std::string_view NOTHING_SENT = "; nothing was sent.\n";
constexpr std::string_view SECRET_MASK = "********";

// Control bytes, DEL, bytes of 128 and above, the blank and the address specials get a backslash,
// so a,b is written as a\,b.
bool needs_backslash(unsigned char c) {
  // The blank is escaped too: a local part like Jo Smith must stay one word.
  return c <= ' ' || c >= 127 ||
         ADDRESS_SPECIALS.find(static_cast<char>(c)) != std::string_view::npos;
}

// CR and LF are dropped rather than escaped, so a name can never end the command line early.
void append_escaped(std::string* out, std::string_view text) {
  for (char c : text) {
    if (c == '\r' || c == '\n') continue;
    if (needs_backslash(static_cast<unsigned char>(c))) *out += '\\';
    *out += c;
  }
}

}  // namespace

// Starts from the defaults of SmtpTimeouts and, when VEK_NET_TIMEOUT holds a number of seconds
// strictly between 0 and 86400, sets all five limits to that value. For example, "2.5" gives 2500
// ms for each. strtod only needs a numeric start, so "10s" counts as 10 seconds, while an empty,
// zero, negative or non-numeric value leaves the defaults.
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

// A bare name gets @gateway appended, with the gateway written unescaped. A name with one @ is
// escaped whole. With two or more, the source route form is built: a@b@c@d yields the hops c and
// d, giving @d,@c:a@b.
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
    // For the last hop, npos as the length takes the rest of the address.
    hops.push_back(address.substr(at + 1, next == std::string_view::npos ? next : next - at - 1));
    at = next;
  }
  // The loop runs from the last hop down to the first; the hop at index 0 is followed by ':' and
  // every other hop by ','.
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

// Skips up to MAX_CODE_SKIP non-digits, then reads the digit run: "250-OK" gives 250. A line with
// no digits in reach gives 0, which matches no expected class.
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

// Compares only the hundreds class: an expected 250 accepts 200 to 299, and 354 accepts 300 to
// 399.
bool same_hundred(int code, int expected) {
  int low = expected - expected % 100;
  return code >= low && code <= low + 99;
}

void flush_output(SmtpSession& s) {
  if (s.out_len == 0) return;
  // Once a write has failed, later output is discarded instead of sent. The buffer is still
  // emptied, so it never fills up.
  if (!s.broken && s.conn->write(s.out, s.out_len, s.limits.block_ms) != 0) s.broken = true;
  s.out_len = 0;
}

namespace {
// The buffer is flushed after the byte that passes OUTPUT_FLUSH_MARK, so the buffer needs room
// past the mark for that byte.
inline void put_byte(SmtpSession& s, char c) {
  s.out[s.out_len++] = c;
  if (s.out_len > OUTPUT_FLUSH_MARK) flush_output(s);
}
}  // namespace

// Command texts end in '\n', which goes out as CR LF. A bare CR goes out as CR NUL, so it can
// never pair with a following byte into a line end.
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

// Returns 0 with the line ended by '\n' (its CR removed), -1 when the shared deadline passes or a
// read yields nothing, and -2 when the line or the whole reply passes its byte cap. A single
// deadline covers every read of the reply, so a server that drips bytes cannot stretch it. Bytes
// beyond MAX_REPLY_LINE still count toward the caps but are dropped.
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
    // A CR followed by anything but LF is kept as an ordinary byte.
    if (cr && line->size() < MAX_REPLY_LINE) line->push_back('\r');
    cr = c == '\r';
    if (!cr && line->size() < MAX_REPLY_LINE) line->push_back(c);
  }
}

// Sends any queued commands first, then reads the whole reply and judges only the class of its
// last line. Once transfer_done is set, any failure or mismatch counts as success. A mismatch
// keeps the server's line, with its '\n', as the error and queues QUIT.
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
    // "250-x" continues the reply; a line shorter than four bytes, or one without '-' in the
    // fourth place, ends it.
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

// Works line by line. A line that begins with two SOH bytes is dropped up to and including its LF.
// A single SOH at the start of a line is held and then sent as it is. A '.' at the start of a line
// is doubled. LF becomes CR LF and a bare CR becomes CR NUL.
void MessageEncoder::byte(char c) {
  switch (state_) {
    case State::SKIP_LINE:
      if (c == '\n') state_ = State::LINE_START;
      return;
    case State::ONE_SOH:
      // "\x01\x01From x\n" vanishes entirely, while "\x01A" goes out unchanged as "\x01A".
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

// A CR is held in cr_pending_, even across blocks, until the next byte shows whether it begins CR
// LF. CR LF then reaches byte() as a plain LF, so "a\r\nb" feeds a, LF, b, and a lone CR is passed
// on as '\r'.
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

// Releases a held CR or SOH, ends an unfinished last line, and then writes the ".\r\n" terminator.
// Everything stays in the output buffer until the next expect flushes it.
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
  // Reading stops once the connection is broken, since all further output would be discarded.
  while (!s.broken && (n = std::fread(block.data(), 1, block.size(), message)) > 0)
    enc.feed(block.data(), n);
  if (std::ferror(message)) return -1;
  enc.finish();
  return 0;
}

// Scans the message from the current position and then seeks back to it. Size counts each LF that
// is not preceded by CR twice, because it goes out as CR LF: "a\nb\r\n" is 5 bytes and counts as
// 6. The cr flag carries across blocks. The error flag is cleared before the seek, so the later
// read starts clean.
int message_facts(std::FILE* message, MessageFacts* facts) {
  *facts = MessageFacts{};
  long start = std::ftell(message);
  if (start < 0) return -1;
  std::vector<char> block(READ_BLOCK);
  unsigned char high = 0;
  bool cr = false;
  std::size_t n;
  while ((n = std::fread(block.data(), 1, block.size(), message)) > 0) {
    facts->size += static_cast<long long>(n);
    for (std::size_t i = 0; i < n; ++i) {
      unsigned char c = static_cast<unsigned char>(block[i]);
      high |= c;
      if (c == '\n' && !cr) ++facts->size;  // goes out as CR LF
      cr = c == '\r';
    }
  }
  facts->eight_bit = (high & 0x80) != 0;
  bool failed = std::ferror(message) != 0;
  std::clearerr(message);
  if (std::fseek(message, start, SEEK_SET) != 0 || failed) return -1;
  return 0;
}

namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The words of a line, split at blanks.
std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.emplace_back(line.substr(start, i - start));
  }
  return out;
}

std::string joined(const std::vector<std::string>& list) {
  std::string out;
  for (const auto& w : list) out += (out.empty() ? "" : " ") + w;
  return out;
}

}  // namespace

// Each line is read from its fifth byte on, past "250-" or "250 ". A SIZE value below zero becomes
// 0, and mechanism names are upper-cased so later comparisons need no case folding.
Extensions parse_extensions(const std::vector<std::string>& lines) {
  Extensions ext;
  // The first line is the server's greeting name, not a keyword.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.size() < 4) continue;
    std::vector<std::string> w = words(line.substr(4));
    if (w.empty()) continue;
    std::string key = upper(w[0]);
    // Old servers write "AUTH=PLAIN LOGIN" (the draft form).
    if (key.starts_with("AUTH=")) {
      // "AUTH=PLAIN LOGIN" keeps PLAIN as a mechanism, while "AUTH PLAIN LOGIN" drops the keyword
      // word; both end up as the list PLAIN, LOGIN.
      w[0] = w[0].substr(5);
      key = "AUTH";
    } else if (key == "AUTH") {
      w.erase(w.begin());
    }
    if (key == "STARTTLS") ext.starttls = true;
    if (key == "8BITMIME") ext.eight_bit_mime = true;
    if (key == "SIZE") {
      ext.size = true;
      if (w.size() > 1) ext.size_limit = std::strtoll(w[1].c_str(), nullptr, 10);
      if (ext.size_limit < 0) ext.size_limit = 0;
    }
    if (key == "AUTH")
      for (auto& m : w)
        if (!m.empty()) ext.auth.push_back(upper(m));
  }
  return ext;
}

namespace {

// Reads a whole reply into *lines (without line ends) within `timeout_ms`.
// Returns the code of its last line, or -1 (failed read) / -2 (too long)
// with the error text set.
int read_reply(SmtpSession& s, int timeout_ms, std::vector<std::string>* lines) {
  flush_output(s);
  SmtpClock::time_point deadline = s.now() + std::chrono::milliseconds(timeout_ms);
  s.reply_left = MAX_REPLY_BYTES;
  lines->clear();
  std::string line;
  for (;;) {
    int r = read_reply_line(s, deadline, &line);
    if (r != 0) {
      s.error_text = r == -2 ? TOO_LONG_TEXT : RECEIVE_TIMEOUT_TEXT;
      return r;
    }
    // Lines are stored without their '\n', so callers add it back when they quote one in an error.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines->push_back(line);
    if (line.size() < 4 || line[3] != '-') return reply_code(line);
  }
}

// Ends the dialogue with `text` as the error, QUIT sent when the
// connection still carries commands.
int refuse(SmtpSession& s, std::string text, bool connection) {
  s.error_text = std::move(text);
  if (s.error_text.empty() || s.error_text.back() != '\n') s.error_text += '\n';
  // The flag records whether the refusal counts as a failed connection rather than a refused
  // transfer.
  s.connection_failed = connection;
  send_command(s, QUIT_COMMAND);
  return -1;
}

std::string server_name(const SmtpSession& s) {
  const SmtpSecurity& sec = s.security;
  // An IPv6 literal is bracketed and the port is added only when it is positive: ::1 with port 587
  // gives [::1]:587.
  std::string host = sec.host.find(':') != std::string::npos ? "[" + sec.host + "]" : sec.host;
  return sec.port > 0 ? host + ":" + std::to_string(sec.port) : host;
}

// The TLS handshake, within the greeting limit.  The reader's buffer is
// emptied whatever happens: nothing received in the clear is used later.
int begin_tls(SmtpSession& s) {
  std::size_t unread = s.in_len - s.in_pos;
  s.in_len = s.in_pos = 0;
  std::string why;
  if (s.conn->start_tls(unread, s.limits.greeting_ms, &why) != 0) {
    std::string text = "TLS with " + server_name(s) + " failed: " + why + NOTHING_SENT.data();
    // The hint is given only for implicit TLS whose failure reason mentions no certificate,
    // fingerprint or host name; such a handshake may have met a server that speaks plain SMTP
    // first.
    if (s.security.tls == TlsMode::IMPLICIT && why.find("certificate") == std::string::npos &&
        why.find("fingerprint") == std::string::npos && why.find("host name") == std::string::npos)
      text += "If the server speaks plain SMTP first (port 587 or 25), write smtp://" +
              server_name(s) + " for STARTTLS.\n";
    s.broken = true;  // a failed handshake leaves nothing to say QUIT on
    return refuse(s, text, true);
  }
  s.tls_active = true;
  return 0;
}

// EHLO and its answer.  0 with *ext; 1 when the server refused EHLO with a
// 5xx reply (kept in s.error_text); -1 on any other failure.
int ehlo(SmtpSession& s, const Envelope& env, Extensions* ext) {
  send_command(s, "EHLO " + helo_name(env.sender) + "\n");
  std::vector<std::string> lines;
  int code = read_reply(s, s.limits.command_ms, &lines);
  if (code < 0) return -1;
  if (same_hundred(code, 250)) {
    *ext = parse_extensions(lines);
    return 0;
  }
  // A successful read_reply always holds at least one line, so back() is valid here.
  s.error_text = lines.back() + "\n";
  if (code >= 500 && code <= 599) return 1;
  send_command(s, QUIT_COMMAND);
  return -1;
}

// The checks run in a fixed order: TLS must be active, the server must offer AUTH, and a mechanism
// given with --auth must appear among the offered ones; otherwise the SASL client picks one. A 334
// reply carries the next challenge after its four-byte prefix, with trailing blanks trimmed. 235
// ends the login, and any other code refuses it. The loop stops after MAX_AUTH_ROUNDS replies.
int authenticate(SmtpSession& s, const Extensions& ext) {
  const SmtpSecurity& sec = s.security;
  const std::string& user = sec.user;
  if (!s.tls_active) return refuse(s, "No login is ever sent over a plain connection.", false);
  std::string mech = upper(sec.mechanism);
  if (ext.auth.empty())
    return refuse(s,
                  "The server offers no login (AUTH), so the login " + user + " was not used" +
                      NOTHING_SENT.data(),
                  false);
  if (!mech.empty()) {
    bool offered = false;
    for (const auto& m : ext.auth) offered = offered || m == mech;
    if (!offered)
      return refuse(s,
                    "The server does not offer AUTH " + mech + " (it offers " + joined(ext.auth) +
                        ")" + NOTHING_SENT.data(),
                    false);
  } else {
    mech = platform::choose_sasl_mechanism(ext.auth);
    if (mech.empty())
      return refuse(s,
                    "No login method in common: the server offers " + joined(ext.auth) +
                        "; postout speaks SCRAM-SHA-256, SCRAM-SHA-1, PLAIN and LOGIN, "
                        "and XOAUTH2 or OAUTHBEARER with --auth" +
                        NOTHING_SENT.data(),
                    false);
  }
  platform::SaslClient client;
  std::string why, response;
  if (client.start(mech, platform::SaslLogin{user, sec.secret, sec.host, sec.port}, &why) != 0)
    return refuse(s, why, false);
  std::string command = "AUTH " + client.mechanism();
  if (client.client_first()) {
    if (client.step("", &response, &why) == platform::SaslClient::Step::FAILED)
      return refuse(s, why, false);
    // An empty initial response is sent as "=", which keeps it apart from having no initial
    // response at all.
    command += " " + (response.empty() ? std::string("=") : response);
  }
  send_command(s, command + "\n");
  // The local copy of the command holds the initial response, which may carry the secret, so it is
  // overwritten after sending.
  std::fill(command.begin(), command.end(), '\0');
  std::vector<std::string> lines;
  for (int round = 0; round < MAX_AUTH_ROUNDS; ++round) {
    int code = read_reply(s, s.limits.command_ms, &lines);
    if (code < 0) return -1;
    if (code == 235) return 0;
    if (code != 334) {
      return refuse(s,
                    lines.back() + "\nThe server refused the login " + user + " (" +
                        client.mechanism() + ")" + (why.empty() ? "" : ": " + why) + ".",
                    false);
    }
    std::string challenge = lines.back().size() > 4 ? lines.back().substr(4) : "";
    while (!challenge.empty() && challenge.back() == ' ') challenge.pop_back();
    if (client.step(challenge, &response, &why) == platform::SaslClient::Step::FAILED) {
      // Sending "*" cancels the exchange; the loop then reads the server's refusal, and the error
      // text includes the client's reason.
      send_command(s, "*\n");  // ends the exchange; the server answers with a refusal
      continue;
    }
    send_command(s, response + "\n");
    std::fill(response.begin(), response.end(), '\0');
  }
  return refuse(
      s, "The login " + user + " did not end after " + std::to_string(MAX_AUTH_ROUNDS) + " rounds.",
      false);
}

// Everything up to the accepted MAIL FROM: TLS, greeting, EHLO/HELO,
// STARTTLS, AUTH and the checks of the message against the server.
int open_session(SmtpSession& s, const Envelope& env, const MessageFacts& facts, bool facts_known) {
  const SmtpTimeouts& t = s.limits;
  const SmtpSecurity& sec = s.security;
  if (sec.tls == TlsMode::IMPLICIT && begin_tls(s) != 0) return -1;
  if (expect(s, 220, t.greeting_ms) != 0) {
    if (s.error_text == RECEIVE_TIMEOUT_TEXT && sec.tls != TlsMode::IMPLICIT && sec.url)
      s.error_text += "No greeting from " + server_name(s) +
                      ": if it speaks TLS from the start (port 465), write smtps://" +
                      server_name(s) + ".\n";
    return -1;
  }
  Extensions ext;
  bool extended = true;
  int r = ehlo(s, env, &ext);
  if (r < 0) return -1;
  if (r == 1) {
    // Falling back to HELO is allowed only without TLS, because with TLS the extensions are
    // needed.
    if (sec.tls != TlsMode::NONE)
      return refuse(s, s.error_text + "The server refused EHLO" + NOTHING_SENT.data(), true);
    // An old plain server: HELO, and no extensions.
    extended = false;
    send_command(s, "HELO " + helo_name(env.sender) + "\n");
    if (expect(s, 250, t.command_ms) != 0) return -1;
  }
  if (sec.tls == TlsMode::STARTTLS) {
    if (!ext.starttls)
      return refuse(
          s, "The server " + server_name(s) + " does not offer STARTTLS" + NOTHING_SENT.data(),
          true);
    send_command(s, "STARTTLS\n");
    std::vector<std::string> lines;
    int code = read_reply(s, t.command_ms, &lines);
    if (code < 0) return -1;
    if (code != 220)
      return refuse(s, lines.back() + "\nThe server refused STARTTLS" + NOTHING_SENT.data(), true);
    if (begin_tls(s) != 0) return -1;
    // Extensions announced before the handshake are discarded, and EHLO is sent again over TLS.
    ext = Extensions{};  // what was said in the clear counts for nothing
    if (ehlo(s, env, &ext) != 0)
      return refuse(
          s, s.error_text + "The server refused EHLO after STARTTLS" + NOTHING_SENT.data(), false);
  }
  // Login is attempted only when the gateway named a user.
  if (!sec.user.empty() && authenticate(s, ext) != 0) return -1;

  std::string params;
  if (facts_known && facts.eight_bit) {
    if (!extended || !ext.eight_bit_mime)
      return refuse(s,
                    "The message has 8-bit characters and the server does not take 8-bit "
                    "mail (no 8BITMIME)" +
                        std::string(NOTHING_SENT),
                    false);
    params += " BODY=8BITMIME";
  }
  if (facts_known && ext.size) {
    // A size_limit of 0 means the server named no limit, so any size passes.
    if (ext.size_limit > 0 && facts.size > ext.size_limit)
      return refuse(s,
                    "The message is " + std::to_string(facts.size) +
                        " bytes; the server takes at most " + std::to_string(ext.size_limit) +
                        " bytes (SIZE)" + NOTHING_SENT.data(),
                    false);
    // SIZE is put before BODY, giving for example " SIZE=1234 BODY=8BITMIME". When the facts are
    // unknown, neither parameter is sent and neither check is made.
    params = " SIZE=" + std::to_string(facts.size) + params;
  }
  send_command(s, "MAIL FROM:<" + encode_address(env.sender, env.gateway) + ">" + params + "\n");
  return expect(s, 250, t.command_ms);
}

int dialogue(SmtpSession& s, const Envelope& env, std::FILE* message) {
  const SmtpTimeouts& t = s.limits;
  MessageFacts facts;
  // A failed scan does not stop the run; it only leaves out the 8-bit and SIZE checks and
  // parameters.
  bool facts_known = message_facts(message, &facts) == 0;
  if (open_session(s, env, facts, facts_known) != 0) return -1;
  if (env.recipients.empty()) {
    // With no recipients, a single RCPT TO:<> is sent.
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
  // Set only after the final 250, so a failure around QUIT can no longer fail a message that has
  // been delivered.
  s.transfer_done = true;
  send_command(s, QUIT_COMMAND);
  (void)expect(s, 221, t.command_ms);
  return 0;
}

}  // namespace

int smtp_dialogue(SmtpSession& s, const Envelope& env, std::FILE* message) {
  int r = dialogue(s, env, message);
  // Whatever a server echoes, the secret goes into no error file.
  const std::string& secret = s.security.secret;
  // An empty secret is skipped because find would match it at every position, and this loop would
  // then never end.
  if (!secret.empty()) {
    for (std::size_t at; (at = s.error_text.find(secret)) != std::string::npos;)
      s.error_text.replace(at, secret.size(), SECRET_MASK);
  }
  return r;
}

}  // namespace vek
