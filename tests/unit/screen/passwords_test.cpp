/*
 * Checks how mail accounts find their servers, program arguments and passwords. The submission
 * server is derived from the POP server unless one is given. Then come whether that server needs a
 * login and the argument lists passed to the helper programs. The password command's output
 * handling and forgetting a password after a refused login are checked last. Each test builds its
 * own options or TestSession, so no state carries between them.
 */
#include "screen/passwords.h"

#include <gtest/gtest.h>

#include "config/settings.h"
#include "tests/support/session.h"

namespace vek {
namespace {

TEST(Passwords, SubmissionServerFollowsThePopForm) {
  // The POP scheme maps to its SMTP form, the port is dropped and the scheme is lowercased. With
  // +insecure the user is dropped. A bare host or an empty value passes through unchanged.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"pop3s://joe@mail.example.org", "smtps://joe@mail.example.org"},
      {"pop3s://joe@mail.example.org:995", "smtps://joe@mail.example.org"},
      {"POP3://joe@[::1]:110", "smtp://joe@[::1]"},
      {"pop3+insecure://joe@hub", "smtp+insecure://hub"},
      {"mailhub", "mailhub"},
      {"", ""},
  };
  for (const auto& [pop, want] : cases) {
    RcOptions o;
    o.popserver = pop;
    EXPECT_EQ(submission_server(o), want) << pop;
  }
  // An explicit smtpserver wins over the derived one and keeps its own user and port.
  RcOptions o;
  o.popserver = "pop3s://joe@a";
  o.smtpserver = "smtp://ann@b:2525";
  EXPECT_EQ(submission_server(o), "smtp://ann@b:2525");
}

TEST(Passwords, WhoLogsInAndTheProgramOptions) {
  // A login is needed only with a scheme and a user, and never with +insecure.
  EXPECT_TRUE(submission_logs_in("smtps://joe@x"));
  EXPECT_TRUE(submission_logs_in("smtp://joe@x:587"));
  EXPECT_FALSE(submission_logs_in("smtps://x"));
  EXPECT_FALSE(submission_logs_in("smtp+insecure://joe@x"));
  EXPECT_FALSE(submission_logs_in("joe@x"));

  test::TestSession t;
  t.s.opts.tlstrustfile = {"~/ca.pem", "/home/joe/ca.pem"};
  // The trust file argument takes the second, expanded member of the pair.
  EXPECT_EQ(program_options(t.s, Account::SUBMIT, "smtps://joe@x", true),
            (std::vector<std::string>{"-p-", "--trust-file", "/home/joe/ca.pem"}));
  EXPECT_EQ(program_options(t.s, Account::SUBMIT, "mailhub", false), std::vector<std::string>{});
  t.s.opts.tlsfingerprint = "sha256:00";
  t.s.opts.popkeep = 1;
  // For fetching, the pin adds a flag and its value, popkeep adds -k, and the UIDL directory adds
  // a flag and its path, five items in all.
  auto fetch = program_options(t.s, Account::FETCH, "pop3s://joe@x", false);
  ASSERT_EQ(fetch.size(), 5u);
  EXPECT_EQ(fetch[0], "--fingerprint");
  EXPECT_EQ(fetch[2], "-k");
  EXPECT_EQ(fetch[3], "--uidl-dir");
}

// The password command's first line is the secret; a failing command or
// an empty line gives none, and its status is named, never its output.
TEST(Passwords, PasswordCommand) {
  struct Case {
    const char* command;
    int rc;
    const char* password;
  };
  // Only the first line counts, with a trailing CR removed. A nonzero exit or an empty first line
  // gives -1 and no password.
  const Case cases[] = {
      {"printf 's3cret\\nsecond\\n'", 0, "s3cret"},
      {"printf 'tok en\\r\\n'", 0, "tok en"},
      {"echo leaked; exit 3", -1, ""},
      {"printf '\\nx\\n'", -1, ""},
  };
  for (const auto& c : cases) {
    test::TestSession t;
    t.s.opts.passwordcommand = c.command;
    std::string pw, why;
    EXPECT_EQ(run_password_command(t.s, &pw, &why), c.rc) << c.command;
    EXPECT_EQ(pw, c.password) << c.command;
    // The command's output must never be copied into the reason text.
    EXPECT_EQ(why.find("leaked"), std::string::npos);
  }
}

// A refused login forgets the password: the next use runs the set-up
// again.  A separate submission server has a password of its own.
TEST(Passwords, RefusedLoginForgets) {
  test::TestSession t;
  t.s.opts.popserver = "pop3s://joe@x";
  t.s.pop_password = "wrong";
  t.s.opts.popsignature = "abc";
  EXPECT_TRUE(login_refused("pop3: the POP server x refused the login of user joe: -ERR no"));
  EXPECT_FALSE(login_refused("pop3: could not connect"));
  // With no smtpserver, submission shares the POP account, so forgetting it clears both the POP
  // password and the stored signature.
  forget_password(t.s, Account::SUBMIT);  // shares the POP account
  EXPECT_EQ(t.s.pop_password, "");
  EXPECT_EQ(t.s.opts.popsignature, "");

  t.s.opts.smtpserver = "smtps://ann@y";
  t.s.pop_password = "p";
  t.s.submit_password = "s";
  forget_password(t.s, Account::SUBMIT);
  EXPECT_EQ(t.s.submit_password, "");
  EXPECT_EQ(t.s.pop_password, "p");
  std::string pw, why;
  // With batch input and no cached submission password, account_password returns 1 and names
  // passwordcommand in the reason, while fetching still returns the cached POP password with 0.
  t.s.flags.batch_input = 1;
  EXPECT_EQ(account_password(t.s, Account::SUBMIT, &pw, &why), 1);
  EXPECT_NE(why.find("passwordcommand"), std::string::npos);
  EXPECT_EQ(account_password(t.s, Account::FETCH, &pw, &why), 0);
  EXPECT_EQ(pw, "p");
}

}  // namespace
}  // namespace vek
