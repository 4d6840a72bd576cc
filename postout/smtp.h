// The SMTP client of the direct build: address encoding, the protocol output
// encoding (commands and message text), reading replies, and the dialogue.
// The connection is behind `Transport` so tests can script a server.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "env/server_address.h"

namespace vek {

// Protocol output is gathered here and written when more than
// OUTPUT_FLUSH_MARK bytes are pending (one input byte makes at most two).
inline constexpr std::size_t OUTPUT_BUFFER_SIZE = 5120;
inline constexpr std::size_t OUTPUT_FLUSH_MARK = OUTPUT_BUFFER_SIZE - 2;
// Bytes taken from the connection per read.
inline constexpr std::size_t INPUT_CHUNK = 256;
// A reply line is kept up to this many characters; the rest is dropped.
inline constexpr std::size_t MAX_REPLY_LINE = 511;
// No real server sends a reply line longer than this or a whole (multi-line)
// reply longer than MAX_REPLY_BYTES; one that does ends the dialogue, so an
// endless line or endless continuation lines cannot keep the run going.
inline constexpr std::size_t MAX_REPLY_LINE_BYTES = 4096;
inline constexpr std::size_t MAX_REPLY_BYTES = 65536;

using SmtpClock = std::chrono::steady_clock;

// The connection, as the dialogue needs it.  read: >0 bytes, 0 end of
// stream, -1 error, -2 time-out.  write: 0, or -1 on any failure.
// start_tls: the handshake and the certificate check on the connection,
// refused when `unread` plain bytes are still held (see platform/tls.h);
// 0, or -1 with the reason in *why.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual long read(char* buf, std::size_t size, int timeout_ms) = 0;
  virtual int write(const char* data, std::size_t size, int timeout_ms) = 0;
  virtual int start_tls(std::size_t unread, int timeout_ms, std::string* why) {
    (void)unread;
    (void)timeout_ms;
    *why = "this connection cannot carry TLS";
    return -1;
  }
};

// How the dialogue protects itself and logs in.
struct SmtpSecurity {
  TlsMode tls = TlsMode::NONE;  // IMPLICIT: TLS before the greeting; STARTTLS: required
  std::string user;             // the login; empty: no AUTH
  std::string secret;           // password or OAuth token; never written anywhere but the AUTH
  std::string mechanism;        // --auth: this one only; empty: the strongest in common
  std::string host;             // for OAUTHBEARER and messages
  int port = 0;
  bool url = false;  // the server was written as smtps://... (failures may suggest another form)
};

// What the dialogue needs to know of the message before MAIL.
struct MessageFacts {
  long long size = 0;      // bytes on the wire, roughly: the file with CR LF line ends
  bool eight_bit = false;  // a byte above 127 somewhere
};
// Reads the message file through and back to its start.  -1 when it cannot.
[[nodiscard]] int message_facts(std::FILE* message, MessageFacts* facts);

// What the server said it can do in its answer to EHLO.
struct Extensions {
  bool starttls = false;
  bool eight_bit_mime = false;
  bool size = false;
  long long size_limit = 0;  // 0: none announced
  std::vector<std::string> auth;
};
// The keywords of an EHLO answer (its lines without the line ends).
Extensions parse_extensions(const std::vector<std::string>& lines);

// How long each step may take in all, in milliseconds (the limits of RFC
// 5321 section 4.5.3.2): a reply must be complete, every line of it, within
// its limit, however the server spreads its bytes.  VEK_NET_TIMEOUT
// (seconds) replaces all of them.
struct SmtpTimeouts {
  int greeting_ms = 5 * 60 * 1000;  // the 220 greeting
  int command_ms = 5 * 60 * 1000;   // HELO, MAIL, RCPT, QUIT replies
  int data_ms = 2 * 60 * 1000;      // the reply to DATA
  int block_ms = 3 * 60 * 1000;     // writing one block of output
  int final_ms = 10 * 60 * 1000;    // the reply after the final "."
};
SmtpTimeouts smtp_timeouts_from_env();

// An address as it goes between the angle brackets: special characters get a
// backslash, a name without '@' is qualified with the gateway, and a name
// with two or more '@' becomes a source route ("@c,@b:a@x" for a@x@b@c).
// CR and LF can never be part of an address and are dropped, so no address
// can end a command line early.
std::string encode_address(std::string_view address, std::string_view gateway);

// The HELO name: the sender after its first '@', or the whole sender.
std::string helo_name(std::string_view sender);

// The reply code: the decimal number at the first digit among the first 30
// characters; 0 when there is none.
int reply_code(std::string_view line);
// Accepted when `code` lies in the same hundred as `expected`.
bool same_hundred(int code, int expected);

// One run of the dialogue: connection, output buffer, input chunk and the
// outcome texts.
struct SmtpSession {
  Transport* conn = nullptr;
  SmtpTimeouts limits;
  char out[OUTPUT_BUFFER_SIZE];  // pending protocol bytes
  std::size_t out_len = 0;       // bytes pending in out
  bool broken = false;           // a write failed: later output is dropped
  char in[INPUT_CHUNK];          // received, not yet consumed
  std::size_t in_len = 0;
  std::size_t in_pos = 0;
  std::size_t reply_left = MAX_REPLY_BYTES;         // bytes the reply being read may still take
  bool transfer_done = false;                       // the server has accepted the message text
  std::string error_text;                           // the detail line for the error file
  SmtpClock::time_point (*now)() = SmtpClock::now;  // tests pin the clock
  SmtpSecurity security;
  bool tls_active = false;         // the connection is TLS now
  bool connection_failed = false;  // the failure was in making a safe connection (status 3)
};

// Puts a command into the output: "\n" goes out as CR LF, CR as CR NUL.
void send_command(SmtpSession& s, std::string_view text);
// Writes the pending output to the connection.
void flush_output(SmtpSession& s);

// Reads one reply line (CR LF becomes "\n") that must be complete by
// `deadline` and fit into MAX_REPLY_LINE_BYTES and s.reply_left.  Returns 0,
// -1 on a failed read (error, end of stream or time-out), -2 when the line
// is too long.
[[nodiscard]] int read_reply_line(SmtpSession& s, SmtpClock::time_point deadline,
                                  std::string* line);

// Flushes, reads a whole (possibly multi-line) reply, which must be complete
// within `timeout_ms`, and judges it against `code`.  Returns 0 when
// accepted, -1 when the dialogue failed; the error text is set as the
// failure requires and QUIT is sent after an unexpected reply.
[[nodiscard]] int expect(SmtpSession& s, int code, int timeout_ms);

// Encodes message text as it is read (DOS text mode: CR LF counts as one line
// end): lines beginning with '.' get one more, lines beginning with two
// control-A bytes (folder separators) are left out, LF goes out as CR LF and
// a lone CR as CR NUL.
class MessageEncoder {
 public:
  explicit MessageEncoder(SmtpSession& s) : s_(s) {}
  void feed(const char* data, std::size_t size);
  // Ends the text: the last line is closed when it has no line end, then the
  // terminator "." CR LF.
  void finish();

 private:
  enum class State { LINE_START, MID_LINE, ONE_SOH, SKIP_LINE };
  void put(char c);
  void line_end();
  void byte(char c);
  SmtpSession& s_;
  State state_ = State::LINE_START;
  bool cr_pending_ = false;  // a CR whose follower is not known yet
};

// Sends the whole message file through a MessageEncoder.  Returns -1, with
// the terminator left out so the server drops the partial text, when the
// file cannot be read to its end.
[[nodiscard]] int send_message_text(SmtpSession& s, std::FILE* message);

struct Envelope {
  std::string gateway;                  // qualifies local names
  std::string sender;                   // MAIL FROM
  std::vector<std::string> recipients;  // RCPT TO, in order; unquoted
};

// TLS first when s.security says so, EHLO (HELO when a plain server refuses
// EHLO), STARTTLS when required, AUTH when a login is given, then MAIL (with
// SIZE and BODY=8BITMIME as the server allows), RCPT, DATA, the text and
// QUIT.  Returns 0 when the message was accepted (s.transfer_done), -1
// otherwise with s.error_text set; the secret never appears in it.
[[nodiscard]] int smtp_dialogue(SmtpSession& s, const Envelope& env, std::FILE* message);

}  // namespace vek
