// Signals held over a folder's copy arrive once the hold ends; a write past
// the file-size limit fails with EFBIG instead of ending the program.
#include "platform/signal_hold.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

volatile sig_atomic_t seen = 0;
void count(int) {
  seen = seen + 1;
}

TEST(SignalHold, HeldSignalsArriveOnRelease) {
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
    struct sigaction sa {
    }, old{};
    sa.sa_handler = count;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, &old);
    seen = 0;
    {
      platform::SignalHold hold;
      ::raise(sig);
      EXPECT_EQ(seen, 0) << sig;
      hold.release();
      EXPECT_EQ(seen, 1) << sig;
    }
    EXPECT_EQ(seen, 1) << sig;  // the destructor after release() does nothing more
    ::sigaction(sig, &old, nullptr);
  }
}

TEST(FileSizeSignal, WriteFailsWithEfbig) {
  vek::test::TempDir d("veksigxfsz");
  const std::string path = (d / "f").string();
  pid_t child = ::fork();
  if (child == 0) {
    platform::ignore_file_size_signal();
    struct rlimit rl {
      4096, 4096
    };
    ::setrlimit(RLIMIT_FSIZE, &rl);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    char buf[8192] = {};
    ssize_t n = ::write(fd, buf, sizeof buf);  // the part under the limit
    ssize_t m = ::write(fd, buf, sizeof buf);
    ::_exit(n == 4096 && m == -1 && errno == EFBIG ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
