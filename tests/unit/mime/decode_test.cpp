#include "mime/decode.h"

#include <gtest/gtest.h>

#include "mime/header_words.h"

namespace vek {
namespace {

TEST(Decode, Base64) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {"QUJD", "ABC"},   {"QUI=", "AB"}, {"QQ==", "A"}, {"QU\r\nJD\n", "ABC"},  // line ends skipped
      {"QU*J!D", "ABC"},  // characters outside the alphabet skipped
      {"QUI", "AB"},      // no padding
      {"QQ", "A"},        // no padding
      {"QUJDQ", "ABC"},   // a dangling character gives nothing
      {"QQ==QUJD", "A"},  // the text ends with its padding
      {"=QUJD", "ABC"},   // a pad too early is ignored
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string out;
    decode_base64(c.in, &out);
    EXPECT_EQ(out, c.want) << c.in;
  }
}

TEST(Decode, QuotedPrintable) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {"=41=42", "AB"},
      {"=c3=a9", "\xc3\xa9"},
      {"ab=\ncd", "abcd"},
      {"ab=\r\ncd", "abcd"},
      {"ab=  \r\ncd", "abcd"},  // blanks after a soft break
      {"a=ZZb", "a=ZZb"},       // broken sequences kept
      {"a=4", "a=4"},
      {"end=", "end"},
      {"line \r\n", "line \r\n"},  // hard line ends kept as they are
  };
  for (const auto& c : cases) {
    std::string out;
    decode_quoted_printable(c.in, &out);
    EXPECT_EQ(out, c.want) << c.in;
  }
}

TEST(Decode, Base64RoundTrip) {
  std::string all;
  for (int i = 0; i < 1000; ++i) all += static_cast<char>(i * 7);
  for (std::size_t n : {0u, 1u, 2u, 3u, 57u, 58u, 1000u}) {
    std::string enc = encode_base64(all.substr(0, n)), back;
    decode_base64(enc, &back);
    EXPECT_EQ(back, all.substr(0, n)) << n;
    for (std::size_t nl = enc.find('\n'); nl != std::string::npos; nl = enc.find('\n', nl + 1))
      EXPECT_LE(nl % 77, 76u);
  }
}

TEST(Decode, EncodingNames) {
  bool known = false;
  EXPECT_EQ(encoding_named(" Base64 ", &known), TransferEncoding::base64);
  EXPECT_TRUE(known);
  EXPECT_EQ(encoding_named("QUOTED-PRINTABLE", &known), TransferEncoding::quoted_printable);
  EXPECT_EQ(encoding_named("8bit", &known), TransferEncoding::none);
  EXPECT_TRUE(known);
  EXPECT_EQ(encoding_named("x-gzip64", &known), TransferEncoding::none);
  EXPECT_FALSE(known);
}

TEST(HeaderWords, Decoding) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {"=?UTF-8?Q?caf=C3=A9?=", "caf\xc3\xa9"},
      {"=?utf-8?q?a_b?=", "a b"},
      {"=?ISO-8859-1?Q?Andr=E9?= Pirard", "Andr\xc3\xa9 Pirard"},
      {"=?UTF-8?B?w6k=?=", "\xc3\xa9"},
      {"=?UTF-8?Q?a?= =?UTF-8?Q?b?=", "ab"},            // blanks between words go
      {"=?UTF-8?Q?=C3?= =?UTF-8?Q?=A9?=", "\xc3\xa9"},  // a character split across words
      {"=?UTF-8?Q?a?= x =?UTF-8?Q?b?=", "a x b"},
      {"=?x-unknown?Q?abc?= y", "=?x-unknown?Q?abc?= y"},
      {"=?UTF-8*en?Q?a?=", "a"},  // RFC 2231 language
      {"plain =? text ?=", "plain =? text ?="},
      {"=?UTF-8?Q?bell=07esc=1B[2J?=", "bell?esc?[2J"},  // no control reaches the screen
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_header_words(c.in, "UTF-8"), c.want) << c.in;
  }
  EXPECT_EQ(decode_header_words("=?UTF-8?Q?caf=C3=A9?=", "ISO-8859-1"), "caf\xe9");
}

}  // namespace
}  // namespace vek
