/*
 * Tests for the SASL client: picking the strongest mechanism both sides support, building the
 * XOAUTH2 and OAUTHBEARER lines, refusing mechanisms it lacks, and running SCRAM, PLAIN and LOGIN
 * against GNU SASL's own server. run_exchange drives both ends in turn, handing base64 text
 * between SaslClient::step and gsasl_step64 until the server stops asking for more. Each exchange
 * is run with the right and a wrong password.
 */
#include "platform/sasl.h"

#include <gsasl.h>
#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(Sasl, StrongestCommonMechanism) {
  struct Case {
    std::vector<std::string> offered;
    std::string want;
  };
  // Offer order does not matter: SCRAM-SHA-256 ranks over SCRAM-SHA-1, then PLAIN, then LOGIN.
  // Names match case-insensitively and come back upper-case, while CRAM-MD5, GSSAPI and the token
  // mechanisms are never picked, so no common mechanism gives "".
  const Case CASES[] = {
      {{"PLAIN", "LOGIN", "SCRAM-SHA-256", "SCRAM-SHA-1"}, "SCRAM-SHA-256"},
      {{"login", "plain"}, "PLAIN"},
      {{"LOGIN", "CRAM-MD5"}, "LOGIN"},
      {{"SCRAM-SHA-1", "PLAIN"}, "SCRAM-SHA-1"},
      {{"XOAUTH2", "OAUTHBEARER"}, ""},  // tokens only when asked for
      {{"GSSAPI"}, ""},
      {{}, ""},
  };
  for (const auto& c : CASES) EXPECT_EQ(choose_sasl_mechanism(c.offered), c.want);
}

// Uses the library's own encoder so expected lines do not depend on the client's encoding; the
// library allocates out, which gsasl_free releases.
std::string b64(std::string_view raw) {
  char* out = nullptr;
  std::size_t n = 0;
  EXPECT_EQ(gsasl_base64_to(raw.data(), raw.size(), &out, &n), GSASL_OK);
  std::string s(out, n);
  gsasl_free(out);
  return s;
}

TEST(Sasl, OAuthLines) {
  SaslLogin login{"joe@example.org", "tok3n", "smtp.example.org", 465};
  std::string resp, err;
  SaslClient x;
  // The lower-case name is accepted and reported upper-case; the client speaks first, so its first
  // step gets an empty challenge.
  ASSERT_EQ(x.start("xoauth2", login, &err), 0);
  EXPECT_EQ(x.mechanism(), "XOAUTH2");
  EXPECT_TRUE(x.client_first());
  EXPECT_EQ(x.step("", &resp, &err), SaslClient::Step::MORE);
  // The XOAUTH2 line is user= and auth=Bearer fields, each ended by a \x01 byte, with one more
  // \x01 closing the line.
  EXPECT_EQ(resp, b64("user=joe@example.org\x01"
                      "auth=Bearer tok3n\x01\x01"));
  // The server's refusal comes as a JSON challenge: the answer is empty and
  // the server's words are kept.
  EXPECT_EQ(x.step(b64("{\"status\":\"401\"}"), &resp, &err), SaslClient::Step::MORE);
  EXPECT_EQ(resp, "");
  EXPECT_EQ(err, "{\"status\":\"401\"}");

  SaslClient o;
  ASSERT_EQ(o.start("OAUTHBEARER", login, &err), 0);
  EXPECT_EQ(o.step("", &resp, &err), SaslClient::Step::MORE);
  // OAUTHBEARER starts with the "n,a=user," header and adds host and port taken from the login.
  EXPECT_EQ(resp, b64("n,a=joe@example.org,\x01host=smtp.example.org\x01port=465\x01"
                      "auth=Bearer tok3n\x01\x01"));
  EXPECT_EQ(o.step(b64("{}"), &resp, &err), SaslClient::Step::MORE);
  // Unlike XOAUTH2, the error challenge here is answered with a lone \x01 byte rather than an
  // empty line.
  EXPECT_EQ(resp, b64("\x01"));
}

TEST(Sasl, UnknownMechanismRefused) {
  SaslClient c;
  std::string err;
  EXPECT_EQ(c.start("CRAM-MD5", SaslLogin{"a", "b", "", 0}, &err), -1);
  EXPECT_NE(err.find("CRAM-MD5"), std::string::npos);
}

// GNU SASL's own server side checks what our client sends.
int server_callback(Gsasl*, Gsasl_session* s, Gsasl_property prop) {
  // Password requests get the right password; simple validation accepts only authid "joe" with
  // that password, so a wrong password fails either way.
  if (prop == GSASL_PASSWORD) return gsasl_property_set(s, GSASL_PASSWORD, "s3cret pw");
  if (prop == GSASL_VALIDATE_SIMPLE) {
    const char* id = gsasl_property_fast(s, GSASL_AUTHID);
    const char* pw = gsasl_property_fast(s, GSASL_PASSWORD);
    return id && pw && std::string(id) == "joe" && std::string(pw) == "s3cret pw"
               ? GSASL_OK
               : GSASL_AUTHENTICATION_ERROR;
  }
  return GSASL_NO_CALLBACK;
}

// Runs our client against the library's server; the server's verdict.
int run_exchange(std::string_view mech, const std::string& password) {
  Gsasl* ctx = nullptr;
  EXPECT_EQ(gsasl_init(&ctx), GSASL_OK);
  gsasl_callback_set(ctx, server_callback);
  Gsasl_session* server = nullptr;
  EXPECT_EQ(gsasl_server_start(ctx, std::string(mech).c_str(), &server), GSASL_OK);
  if (std::string(mech).starts_with("SCRAM")) {
    // The server's stored values, as a real server would keep them.
    gsasl_property_set(server, GSASL_SCRAM_ITER, "4096");
    gsasl_property_set(server, GSASL_SCRAM_SALT, "c2FsdHNhbHQ=");
  }
  SaslClient client;
  std::string err, to_server, to_client;
  EXPECT_EQ(client.start(mech, SaslLogin{"joe", password, "", 0}, &err), 0) << err;
  int verdict = GSASL_NEEDS_MORE;
  // When the client does not speak first, the server's opening challenge is fetched with empty
  // input before the loop.
  if (!client.client_first()) {
    char* out = nullptr;
    verdict = gsasl_step64(server, "", &out);
    to_client = out ? out : "";
    gsasl_free(out);
  }
  // Six rounds bound the exchange so a stalled one still ends; any verdict other than
  // GSASL_NEEDS_MORE stops it.
  for (int round = 0; round < 6 && verdict == GSASL_NEEDS_MORE; ++round) {
    // A client failure is reported as an authentication error so the wrong-password run cannot
    // return GSASL_OK.
    if (client.step(to_client, &to_server, &err) == SaslClient::Step::FAILED) {
      verdict = GSASL_AUTHENTICATION_ERROR;
      break;
    }
    char* out = nullptr;
    verdict = gsasl_step64(server, to_server.c_str(), &out);
    to_client = out ? out : "";
    gsasl_free(out);
  }
  // Only a non-empty final server message is passed back; an exchange that ends with nothing left
  // to send skips this check.
  if (verdict == GSASL_OK && !to_client.empty()) {
    // SCRAM's last word proves the server knew the password: the client must accept it.
    EXPECT_EQ(client.step(to_client, &to_server, &err), SaslClient::Step::DONE) << err;
  }
  gsasl_finish(server);
  gsasl_done(ctx);
  return verdict;
}

TEST(Sasl, MechanismsAgainstTheLibraryServer) {
  for (std::string_view mech : {"SCRAM-SHA-256", "SCRAM-SHA-1", "PLAIN", "LOGIN"}) {
    SCOPED_TRACE(std::string(mech));
    EXPECT_EQ(run_exchange(mech, "s3cret pw"), GSASL_OK);
    EXPECT_NE(run_exchange(mech, "wrong"), GSASL_OK);
  }
}

}  // namespace
}  // namespace platform
