/*
 * Tests the MIME encoders by checking each encoding's exact output and then decoding it back with
 * the decoders from decode.h and header_words.h. Quoted-printable must escape what mail transport
 * could change and fold lines at 76 columns. Header text must stay ASCII within 76 columns counted
 * from a given start column. Address lists must change only in their names and comments, and
 * mime_parameter must choose between plain quoting and RFC 2231 forms.
 */
#include "mime/encode.h"

#include <gtest/gtest.h>

#include <string>

#include "mime/decode.h"
#include "mime/header_words.h"

namespace vek {
namespace {

// '=' becomes =3D, a blank before a line end becomes =20, and a leading "From " and a lone "."
// line get their first character escaped. Tabs and a text without a final line end pass unchanged,
// and decoding must give back the input every time.
TEST(QuotedPrintable, EncodesWhatMailWouldChangeAndDecodesBack) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"plain line\n", "plain line\n"},
      {"caf\xc3\xa9 = ok\n", "caf=C3=A9 =3D ok\n"},
      {"trailing blank \n", "trailing blank=20\n"},
      {"From here\n", "=46rom here\n"},
      {".\n", "=2E\n"},
      {"no end", "no end"},
      {"tab\there\n", "tab\there\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_quoted_printable(c.in), c.want) << c.in;
    std::string back;
    decode_quoted_printable(encode_quoted_printable(c.in), &back);
    EXPECT_EQ(back, c.in);
  }
}

TEST(QuotedPrintable, LongLinesAreSoftBrokenAt76) {
  std::string line(2000, 'x');
  // A non-ASCII byte pair in the middle of a 2000-character line must be escaped along with the
  // soft breaks, and the decode must still restore both long lines exactly.
  line[100] = '\xc3';
  line[101] = '\xa9';
  std::string in = line + "\n" + line + "\n";
  std::string enc = encode_quoted_printable(in);
  EXPECT_LE(longest_line(enc), 76u);
  std::string back;
  decode_quoted_printable(enc, &back);
  EXPECT_EQ(back, in);
}

// The 9 is the column the text starts at, which is why col begins at 9. Pure ASCII comes back
// unchanged; the other texts must change, use only bytes below 0x80, keep every line within 76
// columns and decode back exactly.
TEST(HeaderWords, AsciiStaysAndOthersRoundTripWithinLimits) {
  EXPECT_EQ(encode_header_text("Hello there", 9), "Hello there");
  const std::string texts[] = {
      "Gr\xc3\xbc\xc3\x9f"
      "e aus K\xc3\xb6ln",
      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe4\xbb\xb6\xe5\x90\x8d",  // mostly
                                                                                   // non-ASCII: B
      std::string(40, 'a') + " \xc3\xa9t\xc3\xa9 " + std::string(80, 'b') + " fin",
  };
  for (const std::string& t : texts) {
    std::string enc = encode_header_text(t, 9);
    EXPECT_NE(enc, t);
    std::size_t col = 9;
    for (std::size_t i = 0; i < enc.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(enc[i]);
      EXPECT_LT(c, 0x80) << enc;
      // col restarts at 0 after a newline, so each folded continuation line is measured from the
      // left margin.
      col = c == '\n' ? 0 : col + 1;
      EXPECT_LE(col, 76u) << enc;
    }
    EXPECT_EQ(decode_header_words(enc, "UTF-8"), t) << enc;
  }
}

// Each encoding must stay ASCII and keep the '@' of its addresses. In the third case the quotes
// around the display name are not in the decoded form.
TEST(HeaderWords, OnlyNamesAndCommentsOfAnAddressListChange) {
  struct Case {
    std::string in, decoded;
  };
  const Case cases[] = {
      {"ann@x.test", "ann@x.test"},
      {"J\xc3\xb6rg M\xc3\xbcller <jm@x.test>", "J\xc3\xb6rg M\xc3\xbcller <jm@x.test>"},
      {"\"M\xc3\xbcller, J\xc3\xb6rg\" <jm@x.test>, bob@y.test (B\xc3\xb6"
       "b)",
       "M\xc3\xbcller, J\xc3\xb6rg <jm@x.test>, bob@y.test (B\xc3\xb6"
       "b)"},
  };
  for (const auto& c : cases) {
    std::string enc = encode_address_names(c.in);
    for (char ch : enc) EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << enc;
    EXPECT_NE(enc.find('@'), std::string::npos);
    EXPECT_EQ(decode_header_words(enc, "UTF-8"), c.decoded) << enc;
  }
  // The address itself is never touched.
  EXPECT_NE(encode_address_names("J\xc3\xb6rg <jm@x.test>").find("<jm@x.test>"), std::string::npos);
}

// An ASCII value is quoted with inner quotes backslash-escaped. A non-ASCII value is
// percent-encoded after a UTF-8'' prefix. Thirty non-ASCII bytes, each a three-character escape,
// are split into numbered continuations on folded lines.
TEST(MimeParameter, PlainQuotedElseRfc2231) {
  EXPECT_EQ(mime_parameter("filename", "report.pdf"), "filename=\"report.pdf\"");
  EXPECT_EQ(mime_parameter("filename", "a \"b\".txt"), "filename=\"a \\\"b\\\".txt\"");
  EXPECT_EQ(mime_parameter("filename", "\xe2\x82\xac.pdf"), "filename*=UTF-8''%E2%82%AC.pdf");
  std::string longer = mime_parameter("filename", std::string(30, '\xc3') + "x");
  EXPECT_NE(longer.find("filename*0*=UTF-8''"), std::string::npos);
  EXPECT_NE(longer.find(";\n filename*1*="), std::string::npos);
}

}  // namespace
}  // namespace vek
