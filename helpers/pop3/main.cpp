// The POP3 fetch helper; see pop3.h.
#include "helpers/pop3/pop3.h"

int main(int argc, char** argv) {
  return vek::run_pop3(argc, argv);
}
