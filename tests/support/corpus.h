// The shared real-world corpora live beside the checkout (../shared); a clone
// of the project alone has none, and the tests that read them are skipped.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vek::test {

inline std::string corpus(const std::string& name) {
  return std::string(VEK_CORPORA) + "/" + name;
}
inline bool have_shared() {
  return std::filesystem::is_directory(VEK_CORPORA);
}

}  // namespace vek::test

// At the top of a test that reads ../shared: skipped, with the reason, without it.
#define VEK_NEEDS_SHARED()                                                        \
  do {                                                                            \
    if (!::vek::test::have_shared())                                              \
      GTEST_SKIP() << "needs the shared corpora and test kit at " << VEK_CORPORA; \
  } while (0)
