/*
 * Tests the SMTP client in layers: reply parsing (reply_code, same_hundred, read_reply_line,
 * expect), command output and dot-stuffed message encoding, then whole smtp_dialogue runs with
 * STARTTLS, SIZE, 8BITMIME and AUTH. Script plays a server by handing out a fixed reply text in
 * chunks and recording everything written, and session() puts such a transport into a fresh
 * SmtpSession. Commands are buffered, so a test calls flush_output before looking at what was
 * written. run() wraps one whole dialogue over a TlsScript and returns the result, transcript,
 * error text and connection_failed flag together.
 */
#include "postout/smtp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/support/temp_dir.h"

namespace vek {
namespace {

// A scripted server: hands out `input` in chunks of at most `chunk` bytes
// and records everything written.
class Script : public Transport {
 public:
  explicit Script(std::string input, std::size_t chunk = 7)
      : input_(std::move(input)), chunk_(chunk) {}
  // Returns 0 once the script is used up, which the reader counts as a failed read. Capping each
  // return at chunk bytes makes line parsing cope with lines, and even CRLF pairs, split across
  // reads.
  long read(char* buf, std::size_t size, int) override {
    if (pos_ == input_.size()) return 0;
    std::size_t n = std::min({size, chunk_, input_.size() - pos_});
    input_.copy(buf, n, pos_);
    pos_ += n;
    return static_cast<long>(n);
  }
  // Always succeeds; blocks keeps the size of each write so the output-buffer test can check that
  // no single write exceeds the buffer.
  int write(const char* data, std::size_t size, int) override {
    written.append(data, size);
    blocks.push_back(size);
    return 0;
  }
  std::string written;
  std::vector<std::size_t> blocks;

 private:
  std::string input_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

// Deadline for one reply, far longer than Script ever takes, since Script answers at once.
constexpr int LIMIT_MS = 60000;
// A deadline an hour ahead, for read_reply_line calls whose tests are not about time.
SmtpClock::time_point far() {
  return SmtpClock::now() + std::chrono::hours(1);
}

// The transport lives on the test's stack and must outlive the session built on it.
std::unique_ptr<SmtpSession> session(Transport* conn) {
  auto s = std::make_unique<SmtpSession>();
  s->conn = conn;
  return s;
}

TEST(EncodeAddress, QuotesQualifiesAndRoutes) {
  struct Case {
    std::string_view in, want;
  };
  // A name without @ gains @mailhub, specials and bytes outside printable ASCII are
  // backslash-escaped, and CR and LF are removed rather than escaped, so a name cannot start a
  // second command. Extra @ signs turn into a source route: "a@b@c@d" becomes "@d,@c:a@b". An
  // empty name becomes "@mailhub".
  const Case cases[] = {
      {"joe", "joe@mailhub"},
      {"joe@x.org", "joe@x.org"},
      {"Jo Smith@x.org", "Jo\\ Smith@x.org"},
      {"a<b>(c)\\,;:\"d@[1.2.3.4]", "a\\<b\\>\\(c\\)\\\\\\,\\;\\:\\\"d@[1.2.3.4]"},
      {"tab\there@x", "tab\\\there@x"},
      {"del\x7f\xe9@x", "del\\\x7f\\\xe9@x"},
      {"user@relay@host", "@host:user@relay"},
      {"a@b@c@d", "@d,@c:a@b"},
      {"evil\r\nRCPT TO:<x>@y", "evilRCPT\\ TO\\:\\<x\\>@y"},
      {"", "@mailhub"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_address(c.in, "mailhub"), c.want) << c.in;
}

TEST(HeloName, PartAfterFirstAt) {
  // The HELO name is everything after the first @, or the whole name when there is none; CR and LF
  // are dropped as in addresses.
  EXPECT_EQ(helo_name("joe"), "joe");
  EXPECT_EQ(helo_name("joe@pc1.example.org"), "pc1.example.org");
  EXPECT_EQ(helo_name("a@b@c"), "b@c");
  EXPECT_EQ(helo_name("joe@x\r\nQUIT"), "xQUIT");
}

TEST(ReplyCode, FirstNumberWithinThirtyCharacters) {
  struct Case {
    std::string_view line;
    int code;
  };
  // Up to 30 leading non-digits are skipped and then digits are read. A long run of digits is cut,
  // so thirty digits give 123456, and a line with no digit in reach gives 0.
  const Case cases[] = {
      {"250 OK\n", 250},
      {"220-hello\n", 220},
      {"xx354 go\n", 354},
      {"", 0},
      {"no digits here\n", 0},
      {std::string_view("123456789012345678901234567890 551\n"), 123456},  // digits cut high
      {"abcdefghijklmnopqrstuvwxyzabcd250\n", 250},                        // 30 skipped
      {"abcdefghijklmnopqrstuvwxyzabcde250\n", 0},                         // 31: too many
  };
  for (const auto& c : cases) EXPECT_EQ(reply_code(c.line), c.code) << c.line;
}

TEST(SameHundred, AcceptsTheWholeHundred) {
  // True when both codes share the hundreds digit, so 300 to 399 all answer an expected 354, while
  // 0 matches nothing.
  EXPECT_TRUE(same_hundred(250, 220));
  EXPECT_TRUE(same_hundred(251, 250));
  EXPECT_TRUE(same_hundred(399, 354));
  EXPECT_TRUE(same_hundred(300, 354));
  EXPECT_FALSE(same_hundred(450, 354));
  EXPECT_FALSE(same_hundred(550, 250));
  EXPECT_FALSE(same_hundred(0, 250));
}

TEST(ReadReplyLine, OnlyCrLfEndsALine) {
  // Only CRLF ends a line: a lone CR or LF stays inside it, and the returned line ends in a single
  // \n in place of the CRLF. Chunks of 3 also split that CRLF across reads.
  Script conn("250 a\rb\nc\r\n221 bye\r\n", 3);
  auto s = session(&conn);
  std::string line;
  ASSERT_EQ(read_reply_line(*s, far(), &line), 0);
  EXPECT_EQ(line, "250 a\rb\nc\n");
  ASSERT_EQ(read_reply_line(*s, far(), &line), 0);
  EXPECT_EQ(line, "221 bye\n");
  EXPECT_EQ(read_reply_line(*s, far(), &line), -1);
}

TEST(ReadReplyLine, LongLineIsCutNotOverflowed) {
  // The 2000-character line comes back as MAX_REPLY_LINE characters plus \n, the rest is dropped
  // up to its CRLF, and the next line still reads whole.
  Script conn("250 " + std::string(2000, 'x') + "\r\n250 next\r\n", 256);
  auto s = session(&conn);
  std::string line;
  ASSERT_EQ(read_reply_line(*s, far(), &line), 0);
  EXPECT_EQ(line.size(), MAX_REPLY_LINE + 1);
  EXPECT_EQ(line.back(), '\n');
  ASSERT_EQ(read_reply_line(*s, far(), &line), 0);
  EXPECT_EQ(line, "250 next\n");
}

TEST(ReadReplyLine, StreamEndingMidLineIsAFailedRead) {
  // The stream ends before any CRLF, so no line is returned.
  Script conn("250 partial");
  auto s = session(&conn);
  std::string line;
  EXPECT_EQ(read_reply_line(*s, far(), &line), -1);
}

// Replies that never end: the size caps end them at once, the deadline of
// the whole reply ends a slow one, and none of it counts against a message
// the server has already accepted.
TEST(Expect, EndlessRepliesEndTheDialogue) {
  std::string continuation;
  // 10000 lines of "220-more": a dash after the code continues the reply, so this reply never
  // ends.
  for (int i = 0; i < 10000; ++i) continuation += "220-more\r\n";
  struct Case {
    const char* what;
    std::string input;
    const char* error;
  };
  // The byte cap counts the CRLF: MAX_REPLY_LINE_BYTES - 1 digits plus CRLF is one byte over,
  // while "250 " plus MAX_REPLY_LINE_BYTES - 6 x plus CRLF is exactly at the cap. That fitting 250
  // answers an expected 220 because both are in the same hundred.
  const Case cases[] = {
      {"endless line", "220 " + std::string(100000, 'x'), "451 Reply from the server too long\n"},
      {"line just too long", std::string(MAX_REPLY_LINE_BYTES - 1, '2') + "\r\n",
       "451 Reply from the server too long\n"},
      {"endless continuation lines", continuation, "451 Reply from the server too long\n"},
      {"long line that fits", "250 " + std::string(MAX_REPLY_LINE_BYTES - 6, 'x') + "\r\n", ""},
  };
  for (const auto& c : cases) {
    Script conn(c.input, 256);
    auto s = session(&conn);
    EXPECT_EQ(expect(*s, 220, LIMIT_MS), *c.error ? -1 : 0) << c.what;
    EXPECT_EQ(s->error_text, c.error) << c.what;
    // The same input again with transfer_done set: once the message was accepted, a failed or
    // oversize answer to QUIT still returns 0.
    Script again(c.input, 256);
    s = session(&again);
    s->transfer_done = true;
    EXPECT_EQ(expect(*s, 221, LIMIT_MS), 0) << c.what << " after acceptance";
  }
}

// A server that drips one byte a second of endless continuation lines.  The
// clock is the test's: each read takes one second of it.
SmtpClock::time_point fake_now;
class Drip : public Transport {
 public:
  // A wait shorter than one second is spent in full and returns -2 with nothing read; otherwise
  // each byte costs one second of fake time.
  long read(char* buf, std::size_t, int timeout_ms) override {
    waits.push_back(timeout_ms);
    if (timeout_ms < 1000) {
      fake_now += std::chrono::milliseconds(timeout_ms);
      return -2;
    }
    fake_now += std::chrono::seconds(1);
    // Cycles through TEXT without its terminating NUL, so the server drips "220-drip\r\n" forever.
    buf[0] = TEXT[sent++ % (sizeof TEXT - 1)];
    return 1;
  }
  int write(const char*, std::size_t, int) override { return 0; }
  static constexpr char TEXT[] = "220-drip\r\n";
  std::vector<int> waits;
  std::size_t sent = 0;
};

TEST(Expect, TheWholeReplyHasOneDeadline) {
  Drip conn;
  auto s = session(&conn);
  // Deadlines now follow fake_now instead of real time.
  s->now = [] { return fake_now; };
  EXPECT_EQ(expect(*s, 220, 30500), -1);
  EXPECT_EQ(s->error_text, "451 Receive timeout\n");
  // With a 30500 ms deadline, 30 bytes use up 30 s; the next wait is the 500 ms left, it returns
  // nothing, and the reply times out.
  EXPECT_EQ(conn.sent, 30u);
  ASSERT_FALSE(conn.waits.empty());
  // The first wait is the whole deadline, which shows that one deadline covers the whole reply
  // rather than each read.
  EXPECT_EQ(conn.waits.front(), 30500);
  EXPECT_EQ(conn.waits.back(), 500);
}

TEST(Expect, MultiLineReplyIsOneReply) {
  // Lines with '-' after the code belong to one reply; the next expect reads on from where the
  // last stopped, so no line is lost or read twice.
  Script conn("220-first\r\n220-second\r\n220 last\r\n250 next\r\n");
  auto s = session(&conn);
  EXPECT_EQ(expect(*s, 220, LIMIT_MS), 0);
  EXPECT_EQ(expect(*s, 250, LIMIT_MS), 0);
}

TEST(Expect, RejectionKeepsTheLineAndSendsQuit) {
  // A refusing reply's line becomes error_text, and QUIT is queued, which shows only after
  // flush_output.
  Script conn("550 5.1.1 <x@y>: no such user\r\n");
  auto s = session(&conn);
  EXPECT_EQ(expect(*s, 250, LIMIT_MS), -1);
  EXPECT_EQ(s->error_text, "550 5.1.1 <x@y>: no such user\n");
  flush_output(*s);
  EXPECT_EQ(conn.written, "QUIT\r\n");
}

TEST(Expect, FailedReadIsAReceiveTimeoutUntilTheTransferIsDone) {
  // The empty script fails the first read. With transfer_done set, the same failure counts as
  // success and error_text becomes 250 OK.
  Script conn("");
  auto s = session(&conn);
  EXPECT_EQ(expect(*s, 250, LIMIT_MS), -1);
  EXPECT_EQ(s->error_text, "451 Receive timeout\n");
  s->transfer_done = true;
  EXPECT_EQ(expect(*s, 221, LIMIT_MS), 0);
  EXPECT_EQ(s->error_text, "250 OK\n");
}

TEST(SendCommand, LineEndsAndCarriageReturns) {
  // A LF becomes CRLF and a lone CR is followed by a NUL, so the server sees just one line end;
  // the length 11 is given because the expected text holds that NUL.
  Script conn("");
  auto s = session(&conn);
  send_command(*s, "HELO a\rb\n");
  flush_output(*s);
  EXPECT_EQ(conn.written, std::string("HELO a\r\0b\r\n", 11));
}

TEST(SendCommand, OutputGoesOutInBlocksOfTheBufferSize) {
  // 12000 bytes exceed OUTPUT_BUFFER_SIZE, so the output leaves in several writes, none larger
  // than the buffer.
  Script conn("");
  auto s = session(&conn);
  send_command(*s, std::string(12000, 'x'));
  flush_output(*s);
  EXPECT_EQ(conn.written.size(), 12000u);
  for (std::size_t b : conn.blocks) EXPECT_LE(b, OUTPUT_BUFFER_SIZE);
}

// Feeds the text to MessageEncoder in pieces of `piece` bytes, then finishes and flushes. Pieces
// of 1 and 2 bytes check that the encoder keeps its state, such as being at a line start or
// holding a CR, across feed calls.
std::string encode(std::string_view text, std::size_t piece) {
  Script conn("");
  auto s = session(&conn);
  MessageEncoder enc(*s);
  for (std::size_t i = 0; i < text.size(); i += piece)
    enc.feed(text.data() + i, std::min(piece, text.size() - i));
  enc.finish();
  flush_output(*s);
  return conn.written;
}

TEST(MessageEncoder, TransparencySeparatorsAndLineEnds) {
  struct Case {
    std::string_view in, want;
  };
  // Leading dots are doubled, a missing last line end is added, and ".\r\n" ends the data. Lines
  // of "\x01\x01" are dropped as separators, while a lone \x01 stays. Existing CRLF pairs stay as
  // they are, a lone CR gains a NUL, and 8-bit bytes pass unchanged.
  const Case cases[] = {
      {"", ".\r\n"},
      {"a\n", "a\r\n.\r\n"},
      {"a", "a\r\n.\r\n"},
      {".\n", "..\r\n.\r\n"},
      {"x\n.hidden\n", "x\r\n..hidden\r\n.\r\n"},
      {"mid.dot\n", "mid.dot\r\n.\r\n"},
      {"\x01\x01\nbody\n\x01\x01\n", "body\r\n.\r\n"},
      {"\x01x\n\x01", "\x01x\r\n\x01\r\n.\r\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n.\r\n"},
      {std::string_view("a\rb\n", 4), std::string_view("a\r\0b\r\n.\r\n", 9)},
      {"a\r", std::string_view("a\r\0\r\n.\r\n", 8)},
      {"8bit \xe9\xff\n", "8bit \xe9\xff\r\n.\r\n"},
  };
  for (const auto& c : cases)
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{4096}})
      EXPECT_EQ(encode(c.in, piece), c.want) << c.in << " piece " << piece;
}

TEST(MessageEncoder, DotsOnlyAtLineStartsOfLongLines) {
  // The dot sits at column 1020, inside the line, so it must not be doubled even in a line over a
  // thousand characters long.
  std::string line = std::string(1019, 'a') + ".b\n";
  EXPECT_EQ(encode(line, 4096), std::string(1019, 'a') + ".b\r\n.\r\n");
}

TEST(Dialogue, WholeTranscript) {
  // The 251 answer to the second RCPT is accepted as a 250, and the body's "." line goes out as
  // "..".
  Script conn(
      "220-mx.test ESMTP\r\n220 ready\r\n250 hello\r\n250 ok\r\n251 will forward\r\n"
      "250 ok\r\n354 go\r\n250 queued\r\n221 bye\r\n");
  auto s = session(&conn);
  // Relay host mailhub, sender joe without @, and two recipients, the second with a space to be
  // escaped.
  Envelope env{"mailhub", "joe", {"ann@x.org", "Jo Smith@y.org"}};
  std::FILE* msg = test::file_with("Subject: t\n\n.\nend\n");
  ASSERT_EQ(smtp_dialogue(*s, env, msg), 0);
  std::fclose(msg);
  flush_output(*s);
  // transfer_done is set once the server has accepted the message.
  EXPECT_TRUE(s->transfer_done);
  EXPECT_EQ(conn.written,
            "EHLO joe\r\nMAIL FROM:<joe@mailhub>\r\nRCPT TO:<ann@x.org>\r\n"
            "RCPT TO:<Jo\\ Smith@y.org>\r\nDATA\r\nSubject: t\r\n\r\n..\r\nend\r\n.\r\nQUIT\r\n");
}

TEST(Dialogue, EmptyRecipientListSendsOneEmptyRcpt) {
  // With no recipients, one RCPT with an empty address is still sent; its refusal ends the run
  // with QUIT, and the server's line is kept as the error.
  Script conn("220 hi\r\n250 a\r\n250 b\r\n550 no recipient\r\n");
  auto s = session(&conn);
  Envelope env{"mailhub", "joe@pc1", {}};
  std::FILE* msg = test::file_with("x\n");
  EXPECT_EQ(smtp_dialogue(*s, env, msg), -1);
  std::fclose(msg);
  flush_output(*s);
  EXPECT_EQ(conn.written, "EHLO pc1\r\nMAIL FROM:<joe@pc1>\r\nRCPT TO:<>\r\nQUIT\r\n");
  EXPECT_EQ(s->error_text, "550 no recipient\n");
}

TEST(Dialogue, ServerGoneAfterAcceptingIsDelivered) {
  // The replies run out after "250 queued", so the answer to QUIT fails; the message was already
  // accepted, so the run succeeds with 250 OK.
  Script conn("220 hi\r\n250 a\r\n250 b\r\n250 c\r\n354 go\r\n250 queued\r\n");
  auto s = session(&conn);
  Envelope env{"mailhub", "joe", {"ann"}};
  std::FILE* msg = test::file_with("x\n");
  EXPECT_EQ(smtp_dialogue(*s, env, msg), 0);
  std::fclose(msg);
  EXPECT_EQ(s->error_text, "250 OK\n");
}

TEST(Dialogue, ServerGoneBeforeAcceptingFails) {
  // The replies end after 354, so the read for the answer to the body fails before any acceptance,
  // and the run fails with a receive timeout.
  Script conn("220 hi\r\n250 a\r\n250 b\r\n250 c\r\n354 go\r\n");
  auto s = session(&conn);
  Envelope env{"mailhub", "joe", {"ann"}};
  std::FILE* msg = test::file_with("x\n");
  EXPECT_EQ(smtp_dialogue(*s, env, msg), -1);
  std::fclose(msg);
  EXPECT_FALSE(s->transfer_done);
  EXPECT_EQ(s->error_text, "451 Receive timeout\n");
}

// A scripted server that can "start TLS": the handshake shows as <TLS> in
// the transcript and is refused, as the real stream refuses it, when plain
// bytes were left over after the go-ahead.
class TlsScript : public Script {
 public:
  using Script::Script;
  // unread counts plain bytes already read past the go-ahead; any such byte refuses the handshake,
  // as does fail_handshake.
  int start_tls(std::size_t unread, int, std::string* why) override {
    written += "<TLS>";
    if (unread > 0 || fail_handshake) {
      *why = unread > 0 ? "the server sent plain text before the TLS handshake"
                        : "certificate is not trusted";
      return -1;
    }
    return 0;
  }
  bool fail_handshake = false;
};

struct Outcome {
  int result;
  std::string written, error;
  bool connection_failed;
};

Outcome run(std::string server, SmtpSecurity sec, std::string_view message, std::size_t chunk = 1,
            bool fail_handshake = false) {
  TlsScript conn(std::move(server), chunk);
  conn.fail_handshake = fail_handshake;
  auto s = session(&conn);
  s->security = std::move(sec);
  Envelope env{"mailhub", "joe@pc1", {"ann@x.org"}};
  std::FILE* msg = test::file_with(message);
  int r = smtp_dialogue(*s, env, msg);
  std::fclose(msg);
  flush_output(*s);
  return Outcome{r, conn.written, s->error_text, s->connection_failed};
}

SmtpSecurity starttls() {
  SmtpSecurity sec;
  sec.tls = TlsMode::STARTTLS;
  sec.host = "mx.test";
  sec.port = 587;
  return sec;
}

SmtpSecurity login(TlsMode tls, std::string mech = "") {
  SmtpSecurity sec;
  sec.tls = tls;
  sec.user = "joe";
  sec.secret = "pa55word";
  sec.mechanism = std::move(mech);
  sec.host = "mx.test";
  sec.port = 465;
  return sec;
}

// TAIL holds the replies to MAIL, RCPT, DATA, the body and QUIT; BODY is what the client writes
// for them when MAIL carries no parameters.
constexpr std::string_view TAIL = "250 ok\r\n250 ok\r\n354 go\r\n250 queued\r\n221 bye\r\n";
constexpr std::string_view BODY =
    "MAIL FROM:<joe@pc1>\r\nRCPT TO:<ann@x.org>\r\nDATA\r\nx\r\n.\r\nQUIT\r\n";

TEST(Extensions, KeywordsOfTheEhloAnswer) {
  // Keywords match in any case, SIZE keeps its number, and both "AUTH=" and "AUTH " lines add
  // mechanisms, uppercased and kept in order.
  Extensions e =
      parse_extensions({"250-mx.test hello", "250-SIZE 1000", "250-8bitmime", "250-AUTH=LOGIN",
                        "250-AUTH plain SCRAM-SHA-256", "250 STARTTLS"});
  EXPECT_TRUE(e.starttls);
  EXPECT_TRUE(e.eight_bit_mime);
  EXPECT_TRUE(e.size);
  EXPECT_EQ(e.size_limit, 1000);
  EXPECT_EQ(e.auth, (std::vector<std::string>{"LOGIN", "PLAIN", "SCRAM-SHA-256"}));
  // The greeting line's words are the server's name, never keywords.
  Extensions g = parse_extensions({"250 STARTTLS"});
  EXPECT_FALSE(g.starttls);
}

TEST(Dialogue, HeloOnlyWhenAPlainServerRefusesEhlo) {
  // On a plain connection a 500 to EHLO is followed by HELO, and the run goes on.
  Outcome r = run("220 old\r\n500 what?\r\n250 hi\r\n" + std::string(TAIL), SmtpSecurity{}, "x\n");
  EXPECT_EQ(r.result, 0) << r.error;
  EXPECT_EQ(r.written, "EHLO pc1\r\nHELO pc1\r\n" + std::string(BODY));
  // Over TLS a refused EHLO ends the run.
  Outcome t = run("220 new\r\n500 what?\r\n", login(TlsMode::IMPLICIT), "x\n");
  EXPECT_EQ(t.result, -1);
  EXPECT_EQ(t.written, "<TLS>EHLO pc1\r\nQUIT\r\n");
}

TEST(Dialogue, StartTlsThenEhloAgain) {
  Outcome r =
      run("220 hi\r\n250-mx.test\r\n250 STARTTLS\r\n220 go ahead\r\n250-mx.test\r\n250 SIZE\r\n" +
              std::string(TAIL),
          starttls(), "x\n");
  EXPECT_EQ(r.result, 0) << r.error;
  EXPECT_EQ(r.written,
            "EHLO pc1\r\nSTARTTLS\r\n<TLS>EHLO pc1\r\nMAIL FROM:<joe@pc1> SIZE=3\r\n"
            "RCPT TO:<ann@x.org>\r\nDATA\r\nx\r\n.\r\nQUIT\r\n");
}

TEST(Dialogue, StartTlsRefusals) {
  struct Case {
    std::string name, server;
    std::size_t chunk;
    bool fail_handshake;
    std::string written, says;
  };
  // With chunk 4096 the whole script is read at once, so the forged EHLO answer after the go-ahead
  // is left over as plain bytes. QUIT is sent only while the dialogue is still plain text, never
  // after <TLS>.
  const Case CASES[] = {
      {"not offered (stripped)", "220 hi\r\n250-mx.test\r\n250 SIZE\r\n", 1, false,
       "EHLO pc1\r\nQUIT\r\n", "does not offer STARTTLS"},
      {"EHLO refused", "220 hi\r\n502 no\r\n", 1, false, "EHLO pc1\r\nQUIT\r\n", "refused EHLO"},
      {"not 220", "220 hi\r\n250-x\r\n250 STARTTLS\r\n454 not now\r\n", 1, false,
       "EHLO pc1\r\nSTARTTLS\r\nQUIT\r\n", "454 not now\nThe server refused STARTTLS"},
      {"a line injected after the go-ahead",
       "220 hi\r\n250-x\r\n250 STARTTLS\r\n220 go\r\n250-x\r\n250 AUTH PLAIN\r\n", 4096, false,
       "EHLO pc1\r\nSTARTTLS\r\n<TLS>", "plain text before the TLS handshake"},
      {"handshake fails", "220 hi\r\n250-x\r\n250 STARTTLS\r\n220 go\r\n", 1, true,
       "EHLO pc1\r\nSTARTTLS\r\n<TLS>", "TLS with mx.test:587 failed: certificate is not trusted"},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.name);
    Outcome r = run(c.server, starttls(), "x\n", c.chunk, c.fail_handshake);
    EXPECT_EQ(r.result, -1);
    EXPECT_TRUE(r.connection_failed);
    EXPECT_EQ(r.written, c.written);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    // Each refusal comes before MAIL, and the error text says that nothing was sent.
    EXPECT_NE(r.error.find("nothing was sent"), std::string::npos) << r.error;
  }
}

TEST(Dialogue, SizeAndEightBit) {
  const std::string ehlo = "220 hi\r\n250-mx.test\r\n250-SIZE 10\r\n250 8BITMIME\r\n";
  // Six bytes with one LF count as 7, and the 8-bit text adds BODY=8BITMIME.
  Outcome ok = run(ehlo + std::string(TAIL), SmtpSecurity{}, "caf\xc3\xa9\n");
  EXPECT_EQ(ok.result, 0) << ok.error;
  EXPECT_NE(ok.written.find("MAIL FROM:<joe@pc1> SIZE=7 BODY=8BITMIME\r\n"), std::string::npos);

  // Eleven bytes count as 12, over the limit of 10, so the run stops before MAIL.
  Outcome big = run(ehlo, SmtpSecurity{}, "0123456789\n");
  EXPECT_EQ(big.result, -1);
  EXPECT_EQ(big.written, "EHLO pc1\r\nQUIT\r\n");
  EXPECT_NE(big.error.find("The message is 12 bytes; the server takes at most 10 bytes (SIZE)"),
            std::string::npos)
      << big.error;

  // No 8BITMIME is offered, yet the body holds a byte above 127, so the run stops before MAIL.
  Outcome seven = run("220 hi\r\n250 mx.test\r\n", SmtpSecurity{}, "caf\xe9\n");
  EXPECT_EQ(seven.result, -1);
  EXPECT_EQ(seven.written, "EHLO pc1\r\nQUIT\r\n");
  EXPECT_NE(seven.error.find("8-bit"), std::string::npos);
}

TEST(Dialogue, LoginWithTheStrongestCommonMechanism) {
  // PLAIN offered beside mechanisms we do not speak; the answer 235 lets MAIL follow.
  Outcome r = run(
      "220 hi\r\n250-mx.test\r\n250 AUTH CRAM-MD5 PLAIN LOGIN\r\n235 ok\r\n" + std::string(TAIL),
      login(TlsMode::IMPLICIT), "x\n");
  EXPECT_EQ(r.result, 0) << r.error;
  // With PLAIN the answer is sent on the AUTH line itself, without waiting for a prompt.
  EXPECT_EQ(r.written, "<TLS>EHLO pc1\r\nAUTH PLAIN AGpvZQBwYTU1d29yZA==\r\n" + std::string(BODY));
  // SCRAM is chosen first; LOGIN waits for the prompts.
  Outcome scram = run("220 hi\r\n250-mx.test\r\n250 AUTH PLAIN SCRAM-SHA-256\r\n535 no\r\n",
                      login(TlsMode::IMPLICIT), "x\n");
  EXPECT_NE(scram.written.find("AUTH SCRAM-SHA-256 "), std::string::npos);
  // LOGIN sends each of its two answers only after a 334 prompt.
  Outcome lg =
      run("220 hi\r\n250-mx.test\r\n250 AUTH LOGIN\r\n334 VXNlcm5hbWU6\r\n334 UGFzc3dvcmQ6\r\n235 "
          "ok\r\n" +
              std::string(TAIL),
          login(TlsMode::IMPLICIT), "x\n");
  EXPECT_EQ(lg.result, 0) << lg.error;
  EXPECT_EQ(lg.written,
            "<TLS>EHLO pc1\r\nAUTH LOGIN\r\nam9l\r\ncGE1NXdvcmQ=\r\n" + std::string(BODY));
}

TEST(Dialogue, LoginRefusals) {
  struct Case {
    std::string name, server, mech, says;
  };
  // A 535 names the user and the mechanism. The secret is masked with one asterisk per character
  // wherever the server echoes it, and a mechanism the user forces is named in uppercase.
  const Case CASES[] = {
      {"535 names the login",
       "220 hi\r\n250-mx.test\r\n250 AUTH PLAIN\r\n535 5.7.8 bad credentials\r\n", "",
       "535 5.7.8 bad credentials\nThe server refused the login joe (PLAIN)."},
      {"the secret echoed is masked",
       "220 hi\r\n250-mx.test\r\n250 AUTH PLAIN\r\n535 pa55word is wrong\r\n", "",
       "535 ******** is wrong"},
      {"no AUTH offered", "220 hi\r\n250-mx.test\r\n250 SIZE\r\n", "", "offers no login (AUTH)"},
      {"nothing in common", "220 hi\r\n250-mx.test\r\n250 AUTH GSSAPI\r\n", "",
       "No login method in common: the server offers GSSAPI"},
      {"forced and not offered", "220 hi\r\n250-mx.test\r\n250 AUTH PLAIN\r\n", "xoauth2",
       "does not offer AUTH XOAUTH2 (it offers PLAIN)"},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.name);
    Outcome r = run(c.server, login(TlsMode::IMPLICIT, c.mech), "x\n");
    EXPECT_EQ(r.result, -1);
    // Login failures are not counted as connection failures, unlike the STARTTLS refusals.
    EXPECT_FALSE(r.connection_failed);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    // The secret never reaches the error, and MAIL never follows a failed login.
    EXPECT_EQ(r.error.find("pa55word"), std::string::npos);
    EXPECT_EQ(r.written.find("MAIL"), std::string::npos);
  }
}

TEST(Dialogue, XOAuth2ErrorChallengeGetsAnEmptyAnswer) {
  // The client answers the 334 error challenge with an empty line, then gets 535 and quits; the
  // error quotes the challenge's content.
  Outcome r =
      run("220 hi\r\n250-mx.test\r\n250 AUTH XOAUTH2\r\n334 eyJzdGF0dXMiOiI0MDEifQ==\r\n535 no\r\n",
          login(TlsMode::IMPLICIT, "XOAUTH2"), "x\n");
  EXPECT_EQ(r.result, -1);
  EXPECT_NE(r.written.find("AUTH XOAUTH2 dXNlcj1qb2UBYXV0aD1CZWFyZXIgcGE1NXdvcmQBAQ==\r\n\r\nQUIT"),
            std::string::npos)
      << r.written;
  EXPECT_NE(r.error.find("(XOAUTH2): {\"status\":\"401\"}"), std::string::npos) << r.error;
}

}  // namespace
}  // namespace vek
