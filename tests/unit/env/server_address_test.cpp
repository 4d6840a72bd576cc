/*
 * Covers two functions. parse_server_address reads a server text into TLS mode, insecure flag,
 * user, host and port, and refuses a scheme for the other protocol. server_address_text writes the
 * result back. One table holds accepted forms with their fields, and another holds refusals, each
 * matched by a fragment of its error text. SCOPED_TRACE labels every failure with its input.
 */
#include "env/server_address.h"

#include <gtest/gtest.h>

#include <string>

namespace vek {
namespace {

constexpr MailProtocol SMTP = MailProtocol::SMTP;
constexpr MailProtocol POP3 = MailProtocol::POP3;

TEST(ServerAddress, Forms) {
  struct Case {
    std::string_view text;
    MailProtocol protocol;
    TlsMode tls;
    bool insecure;
    std::string_view user, host;
    int port;
  };
  // Ports default by scheme: smtps 465, smtp 587 with STARTTLS, and +insecure or a bare host 25
  // with no TLS; for POP3 they are 995, 110 and 110. The scheme is matched without regard to case,
  // brackets are dropped from IPv6 hosts, and a bracketless IPv6 host without a scheme is taken
  // whole. %40 in a user decodes to @.
  const Case CASES[] = {
      {"smtps://mail.example.org", SMTP, TlsMode::IMPLICIT, false, "", "mail.example.org", 465},
      {"smtps://joe@mail.example.org:2465", SMTP, TlsMode::IMPLICIT, false, "joe",
       "mail.example.org", 2465},
      {"smtp://joe%40example.org@mx.example.org/", SMTP, TlsMode::STARTTLS, false,
       "joe@example.org", "mx.example.org", 587},
      {"SMTP://Host", SMTP, TlsMode::STARTTLS, false, "", "Host", 587},
      {"smtp+insecure://relay", SMTP, TlsMode::NONE, true, "", "relay", 25},
      {"smtps://[::1]:1465", SMTP, TlsMode::IMPLICIT, false, "", "::1", 1465},
      {"mailhub", SMTP, TlsMode::NONE, false, "", "mailhub", 25},
      {"  mailhub:2525 ", SMTP, TlsMode::NONE, false, "", "mailhub", 2525},
      {"[fe80::1]:26", SMTP, TlsMode::NONE, false, "", "fe80::1", 26},
      {"fe80::1", SMTP, TlsMode::NONE, false, "", "fe80::1", 25},
      {"pop3s://joe@pop.example.org", POP3, TlsMode::IMPLICIT, false, "joe", "pop.example.org",
       995},
      {"pop3://pop.example.org", POP3, TlsMode::STARTTLS, false, "", "pop.example.org", 110},
      {"pop3+insecure://a@b:1110", POP3, TlsMode::NONE, true, "a", "b", 1110},
      {"popserver", POP3, TlsMode::NONE, false, "", "popserver", 110},
      // The last @ ends the user: a user that is an address need not escape it.
      {"smtps://joe@example.org@smtp.example.org", SMTP, TlsMode::IMPLICIT, false,
       "joe@example.org", "smtp.example.org", 465},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(std::string(c.text));
    ServerAddress a;
    std::string err;
    ASSERT_EQ(parse_server_address(c.text, c.protocol, &a, &err), 0) << err;
    EXPECT_EQ(a.tls, c.tls);
    EXPECT_EQ(a.insecure, c.insecure);
    EXPECT_EQ(a.user, c.user);
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
  }
}

TEST(ServerAddress, Refusals) {
  struct Case {
    std::string_view text;
    MailProtocol protocol;
    std::string_view says;
  };
  const Case CASES[] = {
      {"", SMTP, "no server"},
      {"pop3s://pop.example.org", SMTP, "names a POP3 server"},
      {"smtps://mail.example.org", POP3, "names an SMTP server"},
      {"imaps://mail.example.org", SMTP, "unknown kind"},
      {"smtps://host:0", SMTP, "not a number"},
      {"smtps://host:65536", SMTP, "not a number"},
      {"smtps://host:25x", SMTP, "not a number"},
      {"smtps://host:", SMTP, "not a number"},
      {"smtps://", SMTP, "no usable host"},
      {"smtps://joe@", SMTP, "no usable host"},
      {"smtps://@host", SMTP, "user name"},
      {"smtps://jo%4@host", SMTP, "user name"},
      {"smtps://jo%0aX@host", SMTP, "user name"},
      {"smtps://host/path", SMTP, "no path"},
      {"smtps://::1", SMTP, "brackets"},
      {"smtps://[::1", SMTP, "no ]"},
      {"smtps://[::1]x", SMTP, "after ]"},
      {"joe@mailhub", SMTP, "smtps://joe@mailhub"},
      {"mail hub", SMTP, "no usable host"},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(std::string(c.text));
    ServerAddress a;
    std::string err;
    EXPECT_EQ(parse_server_address(c.text, c.protocol, &a, &err), -1);
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
}

// The text form keeps brackets around an IPv6 host, adds the port and omits the user.
TEST(ServerAddress, TextLeavesTheUserOut) {
  ServerAddress a;
  std::string err;
  ASSERT_EQ(parse_server_address("smtps://joe@[::1]", SMTP, &a, &err), 0);
  EXPECT_EQ(server_address_text(a, SMTP), "smtps://[::1]:465");
  ASSERT_EQ(parse_server_address("mailhub", SMTP, &a, &err), 0);
  EXPECT_EQ(server_address_text(a, SMTP), "mailhub:25");
}

}  // namespace
}  // namespace vek
