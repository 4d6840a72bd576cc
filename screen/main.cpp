// vekprog: the full-screen mail reader.
#include "screen/session.h"
#include "screen/startup.h"

int main(int argc, char** argv) {
  static vek::Session session;  // lives until exit: the exits refer to it
  return vek::vekprog_main(session, argc, argv);
}
