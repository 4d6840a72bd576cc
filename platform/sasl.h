// SASL logins for the network programs (SMTP AUTH, POP3 AUTH): SCRAM-SHA-256,
// SCRAM-SHA-1, PLAIN and LOGIN through GNU SASL, which no other file
// includes; XOAUTH2 and OAUTHBEARER (RFC 7628) are one formatted line each.
// Challenges and responses are base64 text, as they go on the wire.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct SaslLogin {
  std::string user;
  std::string secret;  // the password, or the OAuth token for XOAUTH2/OAUTHBEARER
  std::string host;    // OAUTHBEARER names the server and port it logs in to
  int port = 0;
};

// The mechanism to use among those a server offers (any case): the
// strongest we speak, SCRAM-SHA-256, SCRAM-SHA-1, PLAIN, then LOGIN.  The
// OAuth mechanisms are never chosen unasked.  Empty when none is common.
std::string choose_sasl_mechanism(const std::vector<std::string>& offered);

// Whether `mechanism` (any case) is one this client can run.
bool sasl_mechanism_known(std::string_view mechanism);

class SaslClient {
 public:
  enum class Step {
    MORE,    // send *response and wait for the server's next word
    DONE,    // our side is complete (SCRAM: the server proved it knows the password)
    FAILED,  // *err says why; end the exchange (SMTP "*", POP3 "*")
  };

  SaslClient();
  ~SaslClient();
  SaslClient(const SaslClient&) = delete;
  SaslClient& operator=(const SaslClient&) = delete;

  // Starts `mechanism` (any case).  Returns 0, or -1 with *err.
  [[nodiscard]] int start(std::string_view mechanism, const SaslLogin& login, std::string* err);

  // The mechanism's name in upper case, as it goes after AUTH.
  const std::string& mechanism() const { return mechanism_; }
  // Whether we speak first, so the first response can ride on the AUTH
  // command (RFC 4954, RFC 5034); LOGIN waits for the server's prompt.
  bool client_first() const;

  // One step: `challenge` is the server's base64 text (empty for the
  // initial response).  An empty response goes on the wire as an empty line
  // (or "=" as an initial response).  After the server has said an OAuth
  // token is bad (a JSON challenge), the step answers as RFC 7628 asks and
  // *err holds the server's words.
  [[nodiscard]] Step step(std::string_view challenge, std::string* response, std::string* err);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string mechanism_;
};

}  // namespace platform
