/*
 * Tests the reply helpers. decoded_text turns a parsed message into text to quote: it undoes
 * transfer encodings, converts charsets to the UTF-8 target, prefers the plain part of an
 * alternative, sets other parts aside, and passes HTML-only bodies to a renderer callback.
 * reply_references builds a References value from a message's References and Message-ID.
 */
#include <gtest/gtest.h>

#include <string>

#include "mime/message.h"
#include "send/reply.h"
#include "tests/support/temp_dir.h"

namespace vek {
namespace {

// Parses the message, then calls decoded_text with a renderer that records that it ran and returns
// fixed text. The default HTML path lies under /dev/null, where no file can be made, which is what
// the second half of the HTML test relies on.
DecodedText decode(const std::string& message, bool* rendered = nullptr,
                   const std::string& html = "/dev/null/quoted.html") {
  PartShow show;
  show.text = message;
  parse_message(&show);
  return decoded_text(show, "UTF-8", html, [&](const std::string&, std::string* out) {
    if (rendered) *rendered = true;
    *out = "rendered HTML\n";
    return true;
  });
}

TEST(DecodedReplyText, EncodedAndMultipartMessagesGiveTheirText) {
  struct Case {
    const char* name;
    std::string message, want;
    std::size_t others;
  };
  const Case cases[] = {
      {"plain, not MIME", "Subject: x\n\nAs it is =C3=A9\n", "", 0},
      {"quoted-printable",
       "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n"
       "=C3=87a marche\n--=20\nJoe\n",
       "\xc3\x87"
       "a marche\n-- \nJoe\n",
       0},
      {"base64 in Latin-1",
       "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: base64\n\n"
       "Q2Fm6SBub2lyCg==\n",
       "Caf\xc3\xa9 noir\n", 0},
      {"alternative takes the plain part",
       "Content-Type: multipart/alternative; boundary=b\n\n--b\nContent-Type: text/plain\n\n"
       "plain text\n--b\nContent-Type: text/html\n\n<p>html</p>\n--b--\n",
       "plain text\n", 0},
      {"mixed keeps the attachment aside",
       "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nsee file\n"
       "--b\nContent-Type: application/pdf\nContent-Transfer-Encoding: base64\n\nJVBERi0=\n--b--\n",
       "see file\n", 1},
  };
  for (const auto& c : cases) {
    DecodedText d = decode(c.message);
    // Only the message without MIME headers reports mime as false, and it expects empty text.
    EXPECT_EQ(d.mime, std::string(c.name) != "plain, not MIME") << c.name;
    EXPECT_EQ(d.text, c.want) << c.name;
    EXPECT_EQ(d.others.size(), c.others) << c.name;
  }
}

TEST(DecodedReplyText, HtmlOnlyGoesThroughTheRenderer) {
  test::TempDir dir;
  bool rendered = false;
  std::string message = "Content-Type: text/html\n\n<p>only html</p>\n";
  // The path is writable here, so the HTML reaches the renderer and its output replaces the body.
  DecodedText d = decode(message, &rendered, (dir / "q.html").string());
  EXPECT_TRUE(rendered);
  EXPECT_EQ(d.text, "rendered HTML\n");
  // Where the file cannot be written the HTML stays as it is.
  rendered = false;
  d = decode(message, &rendered);
  EXPECT_FALSE(rendered);
  EXPECT_EQ(d.text, "<p>only html</p>\n");
}

TEST(ReplyReferences, ChainGrowsAcrossThreeReplies) {
  std::string first = "From: a@x\nMessage-ID: <1@x>\n\nbody\n";
  std::string refs1 = reply_references(first);
  EXPECT_EQ(refs1, "<1@x>");
  std::string second = "From: b@y\nReferences: " + refs1 + "\nMessage-ID: <2@y>\n\nre\n";
  std::string refs2 = reply_references(second);
  // Each reply appends the message's own identifier on a folded line that starts with a space.
  EXPECT_EQ(refs2, "<1@x>\n <2@y>");
  std::string third = "From: a@x\nReferences: " + refs2 + "\nMessage-ID: <3@x>\n\nre re\n";
  EXPECT_EQ(reply_references(third), "<1@x>\n <2@y>\n <3@x>");
  EXPECT_EQ(reply_references("From: a@x\n\nno ids\n"), "");
  // Nothing but identifiers reaches our header.
  EXPECT_EQ(reply_references("References: <a b@x> junk <ok@x>\nMessage-ID: <m@x>\n\n"),
            "<ok@x>\n <m@x>");
}

// Thirty references plus the new identifier make 31. The result keeps the first one, then 12
// through 29, then the new one: 20 in all, with 1 through 11 dropped.
TEST(ReplyReferences, LongChainsKeepTheFirstAndTheNewest) {
  std::string refs;
  for (int i = 0; i < 30; ++i) refs += "<" + std::to_string(i) + "@x> ";
  std::string got = reply_references("References: " + refs + "\nMessage-ID: <new@x>\n\n");
  EXPECT_TRUE(got.starts_with("<0@x>\n <12@x>")) << got;
  EXPECT_TRUE(got.ends_with("<29@x>\n <new@x>")) << got;
}

}  // namespace
}  // namespace vek
