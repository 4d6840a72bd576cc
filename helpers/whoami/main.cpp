// whoami FILE: writes "user host domain" (the login name from the user
// database, the host name, and the host's DNS domain when known) as one line
// into FILE, for vekprog's identity lookup.  FILE is made fresh and private
// (an old file or link under its name is replaced).  Exit status 0, or 1
// when the file cannot be written or the user is unknown.
#include <cstdio>
#include <string>

#include "platform/fs.h"
#include "platform/private_file.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: whoami FILE\n", stderr);
    return 1;
  }
  std::string user;
  if (!platform::user_login_name(&user)) {
    std::fputs("whoami: no user name for this user id\n", stderr);
    return 1;
  }
  std::string host = platform::host_name();
  if (host.empty()) host = "localhost";
  std::string domain = platform::host_domain();
  std::string err;
  std::FILE* f = platform::open_private_file(platform::host_path(argv[1]), &err);
  if (!f) {
    std::fprintf(stderr, "whoami: %s\n", err.c_str());
    return 1;
  }
  std::string line = user + " " + host;
  if (!domain.empty()) line += " " + domain;
  line += "\n";
  bool ok = std::fputs(line.c_str(), f) >= 0;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
