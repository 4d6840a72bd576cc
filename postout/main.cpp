// The submission command.  One source, two programs: built plain it is the
// direct SMTP build `postout`; built with POSTOUT_SPOOL it is `postout-spool`.
#include "postout/postout.h"

int main(int argc, char** argv) {
  vek::Arguments args(argv + (argc > 0 ? 1 : 0), argv + argc);
#ifdef POSTOUT_SPOOL
  return vek::run_postout_spool(args);
#else
  return vek::run_postout(args);
#endif
}
