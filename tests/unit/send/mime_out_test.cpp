/*
 * Tests outgoing MIME. text_form picks whether a body needs MIME and which charset and transfer
 * encoding to use, message_id_value builds an identifier, and a multipart body written with
 * mime_header_lines and write_mime_body reads back through the message parser with its text and
 * attachment unchanged.
 */
#include "send/mime_out.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "mime/message.h"
#include "tests/support/temp_dir.h"

namespace vek {
namespace {

// Plain ASCII with lines of at most 998 characters needs no MIME, but a 999-character line forces
// quoted-printable. Eight-bit text uses 8bit only where allowed, and bytes that are not valid
// UTF-8 in a UTF-8 locale are labelled windows-1252.
TEST(TextForm, PlainStaysAndOthersAreLabelled) {
  struct Case {
    std::string text, locale;
    bool eight_ok;
    bool mime;
    const char *charset, *encoding;
  };
  const Case cases[] = {
      {"hello\n", "UTF-8", true, false, "us-ascii", "7bit"},
      {"caf\xc3\xa9\n", "UTF-8", true, true, "UTF-8", "8bit"},
      {"caf\xc3\xa9\n", "UTF-8", false, true, "UTF-8", "quoted-printable"},
      {"caf\xe9\n", "ISO-8859-1", true, true, "ISO-8859-1", "8bit"},
      {"caf\xe9\n", "UTF-8", true, true, "windows-1252", "8bit"},
      {std::string(999, 'x') + "\n", "UTF-8", true, true, "us-ascii", "quoted-printable"},
      {std::string(998, 'x') + "\n", "UTF-8", true, false, "us-ascii", "7bit"},
  };
  for (const auto& c : cases) {
    TextForm f = text_form(c.text, c.locale, c.eight_ok);
    EXPECT_EQ(f.mime, c.mime) << c.text.substr(0, 20);
    EXPECT_EQ(f.charset, c.charset) << c.text.substr(0, 20);
    EXPECT_EQ(f.encoding, c.encoding) << c.text.substr(0, 20);
  }
}

TEST(MessageId, TimeRandomAndHost) {
  // Two calls with the same time and host differ, so the 16 hex digits change per call. The time
  // is written as a 14-digit stamp.
  std::string a = message_id_value(631181109, "pc1.example.org");
  std::string b = message_id_value(631181109, "pc1.example.org");
  EXPECT_TRUE(
      std::regex_match(a, std::regex("<19900101080509\\.[0-9a-f]{16}@pc1\\.example\\.org>")))
      << a;
  EXPECT_NE(a, b);
}

TEST(MimeBody, MultipartReadsBackWithTextFirstAndFilesExact) {
  test::TempDir dir;
  std::string bin;
  // 5000 bytes running through every byte value test that the attachment survives exactly.
  for (int i = 0; i < 5000; ++i) bin += static_cast<char>(i * 7 % 256);
  std::string file = (dir / "data.bin").string();
  test::write_file(file, bin);
  std::vector<Attachment> files = {{file, "d\xc3\xa4ta.bin", "application/octet-stream", false}};
  std::string text = "caf\xc3\xa9\n";
  TextForm f = text_form(text, "UTF-8", true);
  std::string boundary = make_boundary();
  std::string msg_path = (dir / "msg").string();
  std::FILE* out = std::fopen(msg_path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::string head = "Subject: x\n" + mime_header_lines(f, true, boundary) + "\n";
  std::fputs(head.c_str(), out);
  std::string err;
  ASSERT_EQ(write_mime_body(out, text, f, files, boundary, &err), 0) << err;
  std::fclose(out);

  PartShow show;
  ASSERT_EQ(read_message_file(msg_path, &show, &err), 0);
  std::vector<const PartNode*> leaves;
  // Only leaf parts are kept, so the multipart container is skipped, leaving the text first and
  // the file second.
  for (const PartNode& p : show.parts)
    if (p.leaf) leaves.push_back(&p);
  ASSERT_EQ(leaves.size(), 2u);
  std::string got;
  decode_part(show, *leaves[0], &got);
  EXPECT_EQ(got, text);
  EXPECT_EQ(leaves[1]->content_type, "application/octet-stream");
  EXPECT_EQ(part_file_name(*leaves[1], "UTF-8"), "d\xc3\xa4ta.bin");
  got.clear();
  decode_part(show, *leaves[1], &got);
  EXPECT_EQ(got, bin);

  // An attachment that cannot be opened makes the body write fail with -1, and the error names the
  // path.
  files[0].path = (dir / "missing").string();
  out = std::fopen(msg_path.c_str(), "wb");
  EXPECT_EQ(write_mime_body(out, text, f, files, boundary, &err), -1);
  std::fclose(out);
  EXPECT_NE(err.find("missing"), std::string::npos) << err;
}

}  // namespace
}  // namespace vek
