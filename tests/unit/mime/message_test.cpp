/*
 * Tests parse_message, which fills a PartShow's part list from its text, and the helpers that read
 * that list. parse() sets the text and parses it. leaves() decodes each leaf in leaf_parts order
 * and joins "type=body" strings with '|', so one string records both the tree's shape and its
 * decoded contents. The other tests check part numbers and modes, the nesting limit, parameter
 * decoding, the byte range of a signed part and the rendering done by message_text.
 */
#include "mime/message.h"

#include <gtest/gtest.h>

#include "mime/textview.h"

namespace vek {
namespace {

PartShow parse(std::string text) {
  PartShow s;
  s.text = std::move(text);
  parse_message(&s);
  return s;
}

// "type=body" for each leaf, decoded, joined by '|'.
std::string leaves(const PartShow& s) {
  std::string out;
  for (int i : leaf_parts(s)) {
    const PartNode& p = s.parts[static_cast<std::size_t>(i)];
    std::string body;
    decode_part(s, p, &body);
    if (!out.empty()) out += '|';
    out += p.content_type + "=" + body;
  }
  return out;
}

// Each case's expected string comes from leaves(). It covers default and lower-cased types, the
// first Content-Type winning, broken multiparts falling back to a single part of the multipart
// type, boundaries matched only when followed by a line end or a blank, and nested or unclosed
// parts.
TEST(Message, Shapes) {
  struct Case {
    const char* name;
    std::string text, want;
  };
  const Case cases[] = {
      {"empty first line: all body", "\nbody\n", "text/plain=body\n"},
      {"headers to the end of the file", "Subject: x\nX-A: y", "text/plain="},
      {"byte 255 in a header", "Subject: \xff\n\nbody", "text/plain=body"},
      {"first Content-Type counts",
       "Content-Type: Text/HTML; Charset=US-ASCII\nContent-Type: image/gif\n\nb", "text/html=b"},
      {"type without subtype", "Content-Type: text\n\nb", "text/plain=b"},
      {"leading From_ line", "From a@b Mon Jan  1 00:00:00 2024\nSubject: s\n\nb", "text/plain=b"},
      {"non-header line starts the body", "Subject: s\nnot a header\nmore\n",
       "text/plain=not a header\nmore\n"},
      {"multipart, CR LF",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\npre\r\n--b\r\n\r\none\r\n--b\r\n"
       "Content-Type: text/html\r\n\r\ntwo\r\n--b--\r\nepi\r\n",
       "text/plain=one|text/html=two"},
      {"LF only, quoted boundary with ';'",
       "Content-Type: multipart/mixed; boundary=\"a;b\"\n\n--a;b\n\none\n--a;b--\n",
       "text/plain=one"},
      {"missing boundary parameter: one part", "Content-Type: multipart/mixed\n\nbody\n",
       "multipart/mixed=body\n"},
      {"boundary never found: one part", "Content-Type: multipart/mixed; boundary=zz\n\nbody\n",
       "multipart/mixed=body\n"},
      {"no closing boundary", "Content-Type: multipart/mixed; boundary=b\n\n--b\n\none\n",
       "text/plain=one"},
      {"part headers without an empty line",
       "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: "
       "text/html\n--b\n\nx\n--b--\n",
       "text/html=|text/plain=x"},
      {"boundary as a prefix of a longer marker is text",
       "Content-Type: multipart/mixed; boundary=b\n\n--b\n\none\n--b-1\nstill one\n--b--\n",
       "text/plain=one\n--b-1\nstill one"},
      {"boundary followed by a blank and text counts",
       "Content-Type: multipart/mixed; boundary=b\n\n--b ignored\n\none\n--b-- end\n",
       "text/plain=one"},
      {"doubled boundary lines enclose nothing",
       "Content-Type: multipart/mixed; boundary=b\n\n--b\n--b\n\none\n--b--\n", "text/plain=one"},
      {"nested, inner closes, outer goes on",
       "Content-Type: multipart/mixed; boundary=o\n\n--o\n"
       "Content-Type: multipart/alternative; boundary=i\n\n--i\n\na\n--i\n"
       "Content-Type: text/html\n\n<b>\n--i--\n--o\nContent-Type: image/gif\n"
       "Content-Transfer-Encoding: base64\n\nR0lG\n--o--\n",
       "text/plain=a|text/html=<b>|image/gif=GIF"},
      {"inner multipart missing its close ends at the outer boundary",
       "Content-Type: multipart/mixed; boundary=o\n\n--o\n"
       "Content-Type: multipart/mixed; boundary=i\n\n--i\n\na\n--o\n\nb\n--o--\n",
       "text/plain=a|text/plain=b"},
      {"encapsulated message",
       "Content-Type: message/rfc822\n\nSubject: in\nContent-Type: text/html\n\n<p>\n",
       "text/html=<p>\n"},
      {"digest parts default to message/rfc822",
       "Content-Type: multipart/digest; boundary=d\n\n--d\n\nSubject: m\n\nbody\n--d--\n",
       "text/plain=body"},
      {"quoted-printable and base64 bodies",
       "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Transfer-Encoding: "
       "quoted-printable\n\n"
       "caf=C3=A9=\n!\n--b\nContent-Transfer-Encoding: base64\n\nQU\nJD\n--b--\n",
       "text/plain=caf\xc3\xa9!|text/plain=ABC"},
  };
  // The line end before a boundary belongs to that boundary, so a body like "one\n--b" gives
  // "one", while a single-part body keeps its final '\n'.
  for (const auto& c : cases) EXPECT_EQ(leaves(parse(c.text)), c.want) << c.name;
}

// The leaves a, b, c and d are expected as 1.1M, 1.2A, 1.3A and 2.1M: b and c carry mode 'A'
// inside the alternative, while a and d carry 'M'.
TEST(Message, NumbersAndModes) {
  PartShow s = parse(
      "Content-Type: multipart/mixed; boundary=o\n\n--o\n\na\n--o\n"
      "Content-Type: multipart/alternative; boundary=i\n\n--i\n\nb\n--i\n\nc\n--i--\n"
      "--o\n\nd\n--o--\n");
  std::string got;
  for (int i : leaf_parts(s)) {
    const PartNode& p = s.parts[static_cast<std::size_t>(i)];
    got += std::to_string(p.document) + "." + std::to_string(p.part) + p.mode + " ";
  }
  // After the alternative ends, the mixed part's mode comes back.
  EXPECT_EQ(got, "1.1M 1.2A 1.3A 2.1M ");
}

// Two hundred nested multiparts, each opening its own boundary, must stop at MAX_MIME_DEPTH and
// leave a note that contains "64".
TEST(Message, DeepNestingStops) {
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\n\n--b" +
            std::to_string(i) + "\n";
  text += "\nbottom\n";
  PartShow s = parse(text);
  ASSERT_FALSE(s.parts.empty());
  int deepest = 0;
  for (const auto& p : s.parts) deepest = std::max(deepest, p.depth);
  EXPECT_EQ(deepest, MAX_MIME_DEPTH);
  bool noted = false;
  for (const auto& n : s.notes) noted = noted || n.find("64") != std::string::npos;
  EXPECT_TRUE(noted);
}

// A backslash-escaped quote in a quoted name is unescaped. RFC 2231 pieces *0* (percent-encoded
// with a charset) and *1 (plain) are joined and converted to the requested charset. Encoded words
// inside a quoted name are decoded too.
TEST(Message, Parameters) {
  PartShow s = parse(
      "Content-Type: application/pdf; name=\"a\\\"b.pdf\"\n"
      "Content-Disposition: attachment; filename*0*=UTF-8''caf%C3%A9; filename*1=\" x.pdf\"\n\n");
  const PartNode& p = s.parts[0];
  EXPECT_EQ(param_value(p.params, "name", "UTF-8"), "a\"b.pdf");
  EXPECT_EQ(part_file_name(p, "UTF-8"), "caf\xc3\xa9 x.pdf");
  EXPECT_EQ(part_file_name(p, "ISO-8859-1"), "caf\xe9 x.pdf");
  PartShow w = parse("Content-Type: text/plain; name=\"=?UTF-8?Q?r=C3=A9sum=C3=A9.txt?=\"\n\n");
  EXPECT_EQ(part_file_name(w.parts[0], "UTF-8"), "r\xc3\xa9sum\xc3\xa9.txt");
}

// The range from header_start to entity_end of the first child covers its header and body but not
// the CR LF before the next boundary.
TEST(Message, SignedPartRange) {
  std::string text =
      "Content-Type: multipart/signed; boundary=s\r\n\r\n--s\r\nContent-Type: text/plain\r\n"
      "\r\nsigned\r\n--s\r\nContent-Type: application/pgp-signature\r\n\r\nSIG\r\n--s--\r\n";
  PartShow s = parse(text);
  ASSERT_GE(s.parts.size(), 3u);
  const PartNode& data = s.parts[1];
  EXPECT_EQ(s.text.substr(data.header_start, data.entity_end - data.header_start),
            "Content-Type: text/plain\r\n\r\nsigned");
}

// The plain alternative is chosen over HTML and its ISO-8859-1 text is converted. The encoded
// Subject is decoded and the escape byte shows as '?'. An unknown charset gives a notice naming
// it.
TEST(TextView, AlternativePrefersPlainAndConvertsCharset) {
  PartShow s = parse(
      "Subject: =?UTF-8?Q?caf=C3=A9?=\nContent-Type: multipart/alternative; boundary=a\n\n"
      "--a\nContent-Type: text/html\n\n<p>html</p>\n--a\n"
      "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: "
      "quoted-printable\n\n"
      "Andr=E9\x1b[2J\n--a--\n");
  TextViewOptions opt;
  std::string t = message_text(s, opt);
  EXPECT_NE(t.find("Subject: caf\xc3\xa9\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Andr\xc3\xa9?[2J\n"), std::string::npos) << t;
  EXPECT_EQ(t.find("<p>html</p>"), std::string::npos) << t;
  PartShow u = parse("Content-Type: text/plain; charset=x-nothing\n\nraw\n");
  EXPECT_NE(message_text(u, opt).find("x-nothing is unknown"), std::string::npos);
}

}  // namespace
}  // namespace vek
