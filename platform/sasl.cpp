/*
 * Runs one SASL client exchange. start picks the path by mechanism: a GNU SASL session with user
 * and password set as properties, or, for the OAuth mechanisms, just a copy of the login. step
 * then either passes the base64 challenge to gsasl_step64, or builds the single OAuth line on the
 * first call and treats any later challenge as the server's error report.
 */
#include "platform/sasl.h"

#include <gsasl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace platform {
namespace {

constexpr std::array<std::string_view, 4> PREFERENCE = {"SCRAM-SHA-256", "SCRAM-SHA-1", "PLAIN",
                                                        "LOGIN"};
constexpr std::string_view XOAUTH2 = "XOAUTH2";
constexpr std::string_view OAUTHBEARER = "OAUTHBEARER";

std::string upper(std::string_view s) {
  std::string out(s);
  // toupper needs a value in unsigned char range, hence the cast; a negative char would be outside
  // it.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool is_oauth(std::string_view mech) {
  return mech == XOAUTH2 || mech == OAUTHBEARER;
}

// Base64 through GNU SASL's own coder; empty on failure.
std::string to_base64(std::string_view raw) {
  char* out = nullptr;
  std::size_t len = 0;
  if (gsasl_base64_to(raw.data(), raw.size(), &out, &len) != GSASL_OK || !out) return "";
  std::string s(out, len);
  gsasl_free(out);
  return s;
}

std::string from_base64(std::string_view text) {
  char* out = nullptr;
  std::size_t len = 0;
  if (gsasl_base64_from(text.data(), text.size(), &out, &len) != GSASL_OK || !out) return "";
  std::string s(out, len);
  gsasl_free(out);
  return s;
}

// What a server says about a refused token, on one line and printable.
std::string printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    // Control bytes and DEL become spaces, so e.g. a newline in the server's JSON keeps the
    // message on one line.
    out += (u < ' ' || u == 127) ? ' ' : c;
  }
  return out;
}

}  // namespace

struct SaslClient::Impl {
  Gsasl* ctx = nullptr;
  Gsasl_session* session = nullptr;
  SaslLogin login;  // kept for the OAuth lines only
  // Counts OAuth steps so that the token line goes out only on the first one.
  int oauth_steps = 0;
  // The session is finished before the context it came from is released.
  ~Impl() {
    if (session) gsasl_finish(session);
    if (ctx) gsasl_done(ctx);
    // The secret does not outlive the exchange in our memory.
    std::fill(login.secret.begin(), login.secret.end(), '\0');
  }
};

std::string choose_sasl_mechanism(const std::vector<std::string>& offered) {
  // The outer loop runs over PREFERENCE, so offered {"plain", "SCRAM-SHA-1"} gives SCRAM-SHA-1
  // although PLAIN is offered first.
  for (std::string_view want : PREFERENCE)
    for (const auto& o : offered)
      if (upper(o) == want) return std::string(want);
  return "";
}

bool sasl_mechanism_known(std::string_view mechanism) {
  std::string m = upper(mechanism);
  return is_oauth(m) || std::find(PREFERENCE.begin(), PREFERENCE.end(), m) != PREFERENCE.end();
}

SaslClient::SaslClient() = default;
SaslClient::~SaslClient() = default;

bool SaslClient::client_first() const {
  return mechanism_ != "LOGIN";
}

int SaslClient::start(std::string_view mechanism, const SaslLogin& login, std::string* err) {
  // A fresh Impl per start drops any earlier session; after a failure it stays, so the destructor
  // releases whatever was set up.
  impl_ = std::make_unique<Impl>();
  mechanism_ = upper(mechanism);
  if (!sasl_mechanism_known(mechanism_)) {
    *err = "unknown authentication mechanism " + std::string(mechanism);
    return -1;
  }
  if (is_oauth(mechanism_)) {
    impl_->login = login;
    return 0;
  }
  int rc = gsasl_init(&impl_->ctx);
  if (rc != GSASL_OK) {
    // Cleared so that the destructor does not release a context that was never made.
    impl_->ctx = nullptr;
    *err = std::string("SASL: ") + gsasl_strerror(rc);
    return -1;
  }
  if (!gsasl_client_support_p(impl_->ctx, mechanism_.c_str())) {
    *err = "this system's GNU SASL has no " + mechanism_;
    return -1;
  }
  rc = gsasl_client_start(impl_->ctx, mechanism_.c_str(), &impl_->session);
  if (rc != GSASL_OK) {
    impl_->session = nullptr;
    *err = std::string("SASL ") + mechanism_ + ": " + gsasl_strerror(rc);
    return -1;
  }
  if (gsasl_property_set(impl_->session, GSASL_AUTHID, login.user.c_str()) != GSASL_OK ||
      gsasl_property_set(impl_->session, GSASL_PASSWORD, login.secret.c_str()) != GSASL_OK) {
    *err = "SASL: out of memory";
    return -1;
  }
  return 0;
}

SaslClient::Step SaslClient::step(std::string_view challenge, std::string* response,
                                  std::string* err) {
  response->clear();
  if (!impl_) {
    *err = "SASL: no exchange started";
    return Step::FAILED;
  }
  if (is_oauth(mechanism_)) {
    const SaslLogin& l = impl_->login;
    // The post-increment lets only the first call see 0; e.g. XOAUTH2 for user u gives
    // "user=u^Aauth=Bearer <token>^A^A" before base64.
    if (impl_->oauth_steps++ == 0) {
      std::string line;
      if (mechanism_ == XOAUTH2) {
        line = "user=" + l.user + "\x01" + "auth=Bearer " + l.secret + "\x01\x01";
      } else {
        // OAUTHBEARER starts with the GS2 header "n,a=<user>," and adds host and port only when
        // they are known.
        line = "n,a=" + l.user + ",\x01";
        if (!l.host.empty()) line += "host=" + l.host + "\x01";
        if (l.port > 0) line += "port=" + std::to_string(l.port) + "\x01";
        line += "auth=Bearer " + l.secret + "\x01\x01";
      }
      *response = to_base64(line);
      // The plain line held the token, so it is zeroed once it is encoded.
      std::fill(line.begin(), line.end(), '\0');
      return Step::MORE;
    }
    // A challenge after the token is the server's error report (JSON); the
    // answer that lets it end the exchange is empty (XOAUTH2) or ^A.
    *err = printable(from_base64(challenge));
    if (mechanism_ == OAUTHBEARER) *response = to_base64("\x01");
    return Step::MORE;
  }
  // gsasl_step64 takes a NUL-terminated string, hence the copy of the challenge.
  std::string input(challenge);
  char* out = nullptr;
  int rc = gsasl_step64(impl_->session, input.c_str(), &out);
  if (out) {
    *response = out;
    gsasl_free(out);
  }
  if (rc == GSASL_OK) return Step::DONE;
  if (rc == GSASL_NEEDS_MORE) return Step::MORE;
  // A partial response from a failed step is not sent.
  response->clear();
  *err = std::string("SASL ") + mechanism_ + ": " + gsasl_strerror(rc);
  return Step::FAILED;
}

}  // namespace platform
