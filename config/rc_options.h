// Every setting of the settings file (placeholder; the settings module fills it).
#pragma once
#include <string>

namespace vek {
struct RcOptions {};
}  // namespace vek
