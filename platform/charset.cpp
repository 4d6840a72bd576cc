#include "platform/charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>

namespace platform {

void use_locale_charset() {
  std::setlocale(LC_CTYPE, "");
}

std::string terminal_charset() {
  const char* cs = ::nl_langinfo(CODESET);
  return cs && *cs ? cs : "ANSI_X3.4-1968";
}

int convert_charset(std::string_view from, std::string_view to, std::string_view in,
                    std::string* out) {
  // Transliteration puts a near form or '?' for what the target lacks.
  std::string target = std::string(to);
  if (target.find("//") == std::string::npos) target += "//TRANSLIT";
  iconv_t cd = ::iconv_open(target.c_str(), std::string(from).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
  std::string result;
  result.reserve(in.size() + in.size() / 4 + 16);
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char buf[4096];
  while (src_left > 0) {
    char* dst = buf;
    std::size_t dst_left = sizeof buf;
    std::size_t r = ::iconv(cd, &src, &src_left, &dst, &dst_left);
    result.append(buf, static_cast<std::size_t>(dst - buf));
    if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // A byte that is not valid input, or a sequence cut off at the end:
    // one '?' for the byte, then go on.
    result += '?';
    ++src;
    --src_left;
  }
  for (;;) {  // the shift back to the initial state, for stateful sets
    char* dst = buf;
    std::size_t dst_left = sizeof buf;
    std::size_t r = ::iconv(cd, nullptr, nullptr, &dst, &dst_left);
    result.append(buf, static_cast<std::size_t>(dst - buf));
    if (r == static_cast<std::size_t>(-1) && errno == E2BIG) continue;
    break;
  }
  ::iconv_close(cd);
  *out = std::move(result);
  return 0;
}

}  // namespace platform
