// The folder reader: separator shapes, the header table, names, the
// forwarding trail, line pieces and counts, and every folder of the corpora
// read in place.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "folder/locator.h"
#include "folder/message_text.h"
#include "folder/read_headers.h"
#include "tests/support/corpus.h"

namespace vek {
namespace {

// Reads the byte offset of a message's first line from its locator.
std::int64_t at(const MessageHeader& h) {
  return LocatorAccess::get(h.where);
}

// Bundles a scan's folder state, result and count. operator[] does not check k against count.
struct Scanned {
  FolderState f;
  ScanResult r;
  int count = 0;
  const MessageHeader& operator[](int k) const { return *f.headers[k]; }
};

// Puts the bytes in an anonymous temporary file and rewinds it, so the reader starts at offset 0,
// as scan_folder is told.
std::FILE* file_with(std::string_view bytes) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

// Every scan sees the same login, addresses and day. tm_year counts from 1900 and tm_mon from 0.
// The Expires cases below fall one day before and one day after this day, so one is expired and
// the other is not. own_addresses decide when a To: line shows the login instead of its first
// recipient.
ReaderSetup setup_for(bool incoming = false) {
  ReaderSetup s;
  s.incoming = incoming;
  s.login = "joe";
  s.own_addresses = {"joe", "pc!joe", "joe@pc.example.org", "joseph@work.example"};
  s.today.tm_year = 126;
  s.today.tm_mon = 11;
  s.today.tm_mday = 12;
  return s;
}

// Reads from offset 0, not adding, with no copy file. The count is the number of messages or
// READ_FORMAT_ERROR.
Scanned scan(std::string_view bytes, const ReaderSetup& setup = setup_for()) {
  Scanned s;
  std::FILE* in = file_with(bytes);
  s.count = scan_folder(s.f, in, 0, false, nullptr, 0, setup, &s.r);
  std::fclose(in);
  return s;
}

// Counting "From" itself, a separator has seven words, or eight with a zone, and its time needs a
// ':'. The forms with two blanks for the null sender are the exception.
TEST(FromLine, Shapes) {
  const std::pair<const char*, bool> cases[] = {
      {"From joe Tue Jan 18 12:34:56 1994", true},
      {"From joe Tue Jan 18 12:34:56 EST 1994", true},
      {"From dev@x.org  Wed Nov  1 06:04:52 2017", true},  // runs of blanks are one
      {"From x Wed Feb  9 22:02 MET 2000", true},
      {"From x Wed Feb 9 1:2 2000", true},  // ':' second, 3 characters
      {"From here to there", false},
      {"From goran at domain.com  Wed Dec  1 08:26:40 2010", false},  // nine words
      {"From - ", false},
      {"From ", false},
      {"From - Mon Jun  3 12:50:27 1996", true},
      {"From joe Tue Jan 18 123456 1994", false},  // no ':' in the time
      {"From joe Tue Jan 18 12 1994", false},      // time too short
      {"From joe Tue Jan 18 12:34:56 EST 1994 x", false},
      {"from joe Tue Jan 18 12:34:56 1994", false},
      {"From Russia with love", false},
      {">From joe Tue Jan 18 12:34:56 1994", false},
      // The null sender, written as nothing between two blanks.
      {"From  Tue Jan 18 12:34:56 1994", true},
      {"From  Tue Jan 18 12:34:56 EST 1994", true},
      {"From  joe Tue Jan 18 12:34:56 1994", true},
      {"From  Tue Jan 18 1994", false},
      {"From Tue Jan 18 12:34:56 1994", false},  // one blank: "Tue" is the sender
  };
  for (const auto& [line, want] : cases) EXPECT_EQ(is_from_line(line), want) << line;
}

// The display name comes first, then a comment in parentheses, then the bare address. Quotes of
// either kind are stripped, and nested parentheses are kept.
TEST(SenderName, Extraction) {
  const std::pair<const char*, const char*> cases[] = {
      {"From: Joe Bloggs <joe@x.org>", "Joe Bloggs"},
      {"From: \"Joe Bloggs\" <joe@x.org>", "Joe Bloggs"},
      {"From: <joe@x.org>", "joe@x.org"},
      {"From: joe@x.org (Joe Bloggs)", "Joe Bloggs"},
      {"From: joe@x.org (Joe (the man) Bloggs)", "Joe (the man) Bloggs"},
      {"From: joe@x.org", "joe@x.org"},
      {"From:joe@x.org", "joe@x.org"},
      {"From: 'Ann' <ann@x.org>", "Ann"},
      {"From: joe@x.org ()", "joe@x.org"},
      {"From:  <a@b>", "a@b"},
  };
  for (const auto& [line, want] : cases) {
    // name starts non-empty, so each case shows that it is overwritten.
    std::string name = "before";
    EXPECT_TRUE(extract_sender_name(line, &name)) << line;
    EXPECT_EQ(name, want) << line;
  }
  std::string name = "kept";
  // When nothing usable is found, the call returns false and leaves name untouched.
  EXPECT_FALSE(extract_sender_name("From: \"\" ", &name));
  EXPECT_EQ(name, "kept");
  // A 300-character address is cut to 127 characters.
  EXPECT_TRUE(extract_sender_name("From: " + std::string(300, 'a'), &name));
  EXPECT_EQ(name.size(), 127u);
}

// One message with the given header lines; the first message's fields.
MessageHeader one(std::string_view headers, std::string_view body = "body\n",
                  bool incoming = false) {
  // The text is a fixed From_ line, the given header lines, the blank line ending the headers,
  // then the body. Non-empty headers must end in a newline for that blank line to be empty.
  std::string text =
      "From sender Tue Jan 18 12:34:56 1994\n" + std::string(headers) + "\n" + std::string(body);
  Scanned s = scan(text, setup_for(incoming));
  EXPECT_EQ(s.count, 1) << headers;
  // A wrong count yields an empty header instead of an index past the vector, so the checks that
  // follow fail without a crash.
  return s.count == 1 ? s[0] : MessageHeader{};
}

TEST(HeaderTable, FieldsFromTheFromLine) {
  // With no headers every field comes from the From_ line. The year is kept as two digits and the
  // time on a 12-hour clock.
  MessageHeader h = one("");
  EXPECT_EQ(h.from, "sender");
  EXPECT_EQ(h.dayname, "Tue");
  EXPECT_EQ(h.month, "Jan");
  EXPECT_EQ(h.day, "18");
  EXPECT_EQ(h.year, "94");
  EXPECT_EQ(h.time, "12:34 pm");
  EXPECT_EQ(h.received.year, 94);
  EXPECT_EQ(h.received.hour, 12);
  EXPECT_EQ(h.messageid, "<no.id>");
  EXPECT_EQ(h.status, FOLDER_STATUS);
  EXPECT_EQ(h.file_order, 1);
  EXPECT_EQ(at(h), 0);
  EXPECT_EQ(h.lines, 3);  // From_ line, blank line, body

  // A Date header overrides the From_ line: 09:30 becomes "9:30 am", and the zone +0100 is stored
  // as 60, in minutes.
  MessageHeader y = one("Date: Sat, 12 Dec 2026 09:30:00 +0100\n");
  EXPECT_EQ(y.year, "26");
  EXPECT_EQ(y.time, "9:30 am");
  EXPECT_EQ(y.time_zone, "60");
}

TEST(HeaderTable, EachKeyword) {
  struct Case {
    const char* headers;
    std::uint16_t status;
    int content;
    const char* subject;
    const char* from;
    const char* messageid;
    const char* status_text;
  };
  // V is the status a message of an ordinary folder gets when no header changes it. Each case adds
  // only the bits its header sets.
  const std::uint16_t V = FOLDER_STATUS;
  // Header names match by case: Message-Id and Message-ID count but Message-id does not, and Subj
  // and Re count as Subject. Only the first Subject is taken, and trailing blanks are trimmed. BEL
  // shows as ^G, CR is dropped and tab is kept. An empty Message-Id gives an empty id. text/html
  // and multipart set content 1, while text/plain in any case leaves 0.
  const Case cases[] = {
      {"Subject: Hello  \t", V, 0, "Hello", "sender", "<no.id>", ""},
      {"Subj: short", V, 0, "short", "sender", "<no.id>", ""},
      {"Re: reply", V, 0, "reply", "sender", "<no.id>", ""},
      {"Subject: first\nSubject: second", V, 0, "first", "sender", "<no.id>", ""},
      // A folded subject is unfolded; a later header's continuation is not its.
      {"Subject: a long\n  subject\n\tfolded twice\nX-Other: y\n z", V, 0,
       "a long subject folded twice", "sender", "<no.id>", ""},
      {"Subject: first\nSubject: second\n more", V, 0, "first", "sender", "<no.id>", ""},
      {"subject: lower case\nSUBJECT: upper", V, 0, "", "sender", "<no.id>", ""},
      {"Subject: bell\a and\r tab\tend", V, 0, "bell^G and tab\tend", "sender", "<no.id>", ""},
      {"From: Ann <ann@x.org>", V, 0, "", "Ann", "<no.id>", ""},
      {">From: Bob <bob@x.org>", V, 0, "", "Bob", "<no.id>", ""},
      {"from: Carl <c@x>", V, 0, "", "sender", "<no.id>", ""},
      {"Message-Id: <1@x>", V, 0, "", "sender", "<1@x>", ""},
      {"Message-ID: <2@x>", V, 0, "", "sender", "<2@x>", ""},
      {"Message-id: <3@x>", V, 0, "", "sender", "<no.id>", ""},
      {"Message-Id:", V, 0, "", "sender", "", ""},
      {"Priority: urgent", V | URGENT, 0, "", "sender", "<no.id>", ""},
      {"Importance: 2", V | URGENT, 0, "", "sender", "<no.id>", ""},
      {"Sensitivity: 2", V | PRIVATE, 0, "", "sender", "<no.id>", ""},
      {"Sensitivity: 3", V | CONFIDENTIAL, 0, "", "sender", "<no.id>", ""},
      {"Action: reply", V | ACTION, 0, "", "sender", "<no.id>", ""},
      {"Content-Type: mailform", V | FORM_MSG, 0, "", "sender", "<no.id>", ""},
      {"Content-Type: text/html; charset=utf-8", V, 1, "", "sender", "<no.id>", ""},
      {"Content-Type: TEXT/PLAIN; charset=utf-8", V, 0, "", "sender", "<no.id>", ""},
      {"Content-Type: text", V, 0, "", "sender", "<no.id>", ""},
      {"Content-Type: multipart/mixed; boundary=x", V, 1, "", "sender", "<no.id>", ""},
      {"Expires: Fri, 11 Dec 26", V | EXPIRED, 0, "", "sender", "<no.id>", ""},
      {"Expires: Sun, 13 Dec 26", V, 0, "", "sender", "<no.id>", ""},
      {"Status: RO  ", V, 0, "", "sender", "<no.id>", "RO"},
  };
  for (const Case& c : cases) {
    MessageHeader h = one(std::string(c.headers) + "\n");
    EXPECT_EQ(h.status, c.status) << c.headers;
    EXPECT_EQ(h.content, c.content) << c.headers;
    EXPECT_EQ(h.subject, c.subject) << c.headers;
    EXPECT_EQ(h.from, c.from) << c.headers;
    EXPECT_EQ(h.messageid, c.messageid) << c.headers;
    EXPECT_EQ(h.status_text, c.status_text) << c.headers;
  }
}

// A long subject in encoded words ("日本語の件名が…最終行", "Réunion du
// comité … clôturée"): over the plain limit, folded or on one line, even
// longer than a piece, it is kept whole, so its last word decodes.
constexpr std::string_view JA_WORDS[] = {
    "=?UTF-8?B?5pel5pys6Kqe44Gu5Lu25ZCN44GM44Go44Gm44KC6ZW344GE?=",
    "=?UTF-8?B?5aC05ZCI44Gn44KC5pyA5b6M44Gu5Y2Y6Kqe44G+44Gn5q2j?=",
    "=?UTF-8?B?44GX44GP6KGo56S644GV44KM44KL44GT44Go44KS56K644GL?=",
    "=?UTF-8?B?44KB44KL6Kmm6aiT44Gn44GZ5pyA57WC6KGM?=",
};
constexpr std::string_view LATIN1_WORDS[] = {
    "=?ISO-8859-1?Q?R=E9union_du_comit=E9_r=E9gional=3A_?=",
    "=?ISO-8859-1?Q?ordre_du_jour=2C_proc=E8s=2Dverbal_?=",
    "=?ISO-8859-1?Q?et_questions_diverses_=E0_?=",
    "=?ISO-8859-1?Q?d=E9battre_cl=F4tur=E9e?=",
};

// Repeats the word list the given number of times, with between before every word but the first.
// joined(W, " ", 4) is sixteen words on one line.
template <std::size_t N>
std::string joined(const std::string_view (&words)[N], std::string_view between, int times = 1) {
  std::string out;
  for (int k = 0; k < times; ++k)
    for (std::string_view w : words)
      out += (out.empty() ? "" : std::string(between)) + std::string(w);
  return out;
}

TEST(HeaderTable, LongEncodedSubjectsAreKeptWhole) {
  // Both unfolded subjects are longer than NAME_MAX_CHARS, the limit plain text is cut to, yet
  // they come back whole.
  const std::string ja = joined(JA_WORDS, " "), latin = joined(LATIN1_WORDS, " ");
  ASSERT_GT(ja.size(), NAME_MAX_CHARS);
  const std::string ja4 = joined(JA_WORDS, " ", 4);  // one line of two pieces
  // The subject must be rebuilt across the pieces that a single line is read in.
  ASSERT_GT(ja4.size(), PIECE_MAX);
  const struct {
    std::string headers, subject;
  } cases[] = {
      {"Subject: " + joined(JA_WORDS, "\n "), ja},
      {"Subject: " + ja, ja},
      {"Subject: " + joined(LATIN1_WORDS, "\n\t"), latin},
      {"Subj: " + latin + "\nX-After: y", latin},
      {"Subject: " + ja4, ja4},
      {"Subject: " + ja4 + "\n " + ja, ja4 + " " + ja},
      // Plain text keeps its limit, and so does the From_ line below.
      {"Subject: " + std::string(300, 'p'), std::string(NAME_MAX_CHARS, 'p')},
  };
  for (const auto& c : cases) {
    // A second message follows each case, showing that the long subject neither swallows nor
    // splits the next separator.
    Scanned s = scan("From sender Tue Jan 18 12:34:56 1994\n" + c.headers +
                     "\n\nbody\nFrom next Tue Jan 18 12:34:56 1994\nSubject: next\n\nb\n");
    ASSERT_EQ(s.count, 2) << c.headers;
    EXPECT_EQ(s[0].subject, c.subject) << c.headers;
    EXPECT_EQ(s[1].subject, "next");
    // Every piece of a long line still counts as a line.
    std::size_t pieces = 0;
    // Each header line counts ceil(n / PIECE_MAX) pieces, and an empty line counts one. The bound
    // at <= size lets the last line, which has no newline, be counted before at moves past the
    // end.
    for (std::size_t at = 0; at <= c.headers.size();) {
      std::size_t nl = c.headers.find('\n', at);
      std::size_t n = (nl == std::string::npos ? c.headers.size() : nl) - at;
      pieces += n == 0 ? 1 : (n + PIECE_MAX - 1) / PIECE_MAX;
      at += n + 1;
    }
    // The three lines added to the header pieces are the From_ line, the blank line and the body
    // line.
    EXPECT_EQ(s[0].lines, static_cast<std::int32_t>(pieces + 3)) << c.headers;
  }
}

TEST(HeaderTable, AnEncodedSubjectPastItsLimitIsCutBetweenWords) {
  // Twelve rounds of the words, folded onto separate lines, unfold to more than
  // ENCODED_NAME_MAX_CHARS.
  const std::string all = joined(JA_WORDS, "\n ", 12);
  const std::string unfolded = joined(JA_WORDS, " ", 12);
  ASSERT_GT(unfolded.size(), ENCODED_NAME_MAX_CHARS);
  const std::string got = one("Subject: " + all + "\n").subject;
  // The kept subject fits the limit and loses fewer than 80 characters. It is a prefix of the
  // unfolded text and ends with "?=", so the cut falls after a whole encoded word.
  EXPECT_LE(got.size(), ENCODED_NAME_MAX_CHARS);
  EXPECT_GT(got.size(), ENCODED_NAME_MAX_CHARS - 80);
  EXPECT_EQ(unfolded.substr(0, got.size()), got);
  EXPECT_TRUE(got.ends_with("?=")) << got.substr(got.size() - 40);
  // A "=?" that opens no word is plain text and never moves the cut.
  const std::string odd = "=?not a word " + joined(LATIN1_WORDS, " ", 12);
  const std::string cut = one("Subject: " + odd + "\n").subject;
  EXPECT_TRUE(cut.ends_with("?=")) << cut;
  // Here too the cut falls after a whole word, within 80 characters of the limit.
  EXPECT_GT(cut.size(), ENCODED_NAME_MAX_CHARS - 80);
}

TEST(SenderName, LongEncodedNamesAreKeptWhole) {
  const std::string ja = joined(JA_WORDS, " ");
  std::string name;
  // Both the display-name form and the comment form keep all four encoded words.
  EXPECT_TRUE(extract_sender_name("From: " + ja + " <taro@example.jp>", &name));
  EXPECT_EQ(name, ja);
  EXPECT_TRUE(extract_sender_name("From: taro@example.jp (" + ja + ")", &name));
  EXPECT_EQ(name, ja);
  EXPECT_EQ(one("From: " + ja + " <taro@example.jp>\n").from, ja);
  MessageHeader h;
  // add_recipients shows the first recipient's name, here the encoded words. The plain address
  // after it is not shown.
  add_recipients(" " + ja + " <taro@example.jp>, ann@x.org", setup_for(), &h);
  EXPECT_EQ(h.to, ja);
  h.to.clear();
  // The quotes around the encoded name are dropped.
  add_recipients(" \"" + ja + "\" <taro@example.jp>", setup_for(), &h);
  EXPECT_EQ(h.to, ja);
}

TEST(HeaderTable, StatusOfIncomingMail) {
  // Incoming mail with no Status header gets INCOMING_STATUS. O alone leaves NOT_READ set, and R,
  // with or without O, clears it.
  const std::pair<const char*, std::uint16_t> cases[] = {
      {"", INCOMING_STATUS},
      {"Status: RO\n", VISIBLE},
      {"Status: O\n", VISIBLE | NOT_READ},
      {"Status: R\n", VISIBLE},
  };
  for (const auto& [headers, status] : cases)
    EXPECT_EQ(one(headers, "body\n", true).status, status) << headers;
}

TEST(HeaderTable, HeaderBlockEndsAtBlankOrAColonlessLine) {
  // A line without ':' ends the headers and is body: the later Subject is not one.
  MessageHeader h = one("X-A: 1\nno colon here\nSubject: late\n-----BEGIN PGP MESSAGE\n", "");
  EXPECT_EQ(h.subject, "");
  EXPECT_EQ(h.content, CONTENT_PGP);
  // Continuation lines of other headers are skipped.
  h = one("Received: from x\n\tby y; Tue, 18 Jan 1994\nSubject: kept\n");
  // The tab-led date line belongs to Received and is skipped, so it neither ends the headers nor
  // hides the Subject after it.
  EXPECT_EQ(h.subject, "kept");
}

TEST(HeaderTable, BodyMarkers) {
  // "[encode]" marks a message encrypted only at the very start of a body line.
  EXPECT_EQ(one("", "[encode]\n").encrypted, 1);
  EXPECT_EQ(one("", " [encode]\n").encrypted, 0);
  // The PGP marker and the privacy-enhanced marker each set their own content value.
  EXPECT_EQ(one("", "-----BEGIN PGP SIGNED MESSAGE\n").content, CONTENT_PGP);
  EXPECT_EQ(one("", "-----BEGIN PRIVACY-ENHANCED MESSAGE\n").content, CONTENT_PRIVACY);
  EXPECT_EQ(one("Subject: [encode]\n", "text\n").encrypted, 0);
}

TEST(Recipient, ToHeaderAndContinuations) {
  // The first recipient is shown unless one of own_addresses appears, in which case the login is
  // shown. The match ignores case and also works on a continuation line, at the end of a bang path
  // and for an alternative address. A later To: drops what earlier ones gave.
  const std::pair<const char*, const char*> cases[] = {
      {"To: Ann <ann@x.org>", "Ann"},
      {"To: ann@x.org, bob@y.org", "ann@x.org"},
      {"To: \"Ann Smith\" <ann@x.org>, joe", "Ann Smith"},
      {"To: ann@x.org, joe", "joe"},
      {"To: ann@x.org,\n\tJOE@pc.example.org", "joe"},  // named on a continuation line
      {"To: ann@x.org,\n bob@y.org", "ann@x.org"},
      {"To: mail@relay!pc!joe", "joe"},                 // bang path ending in our address
      {"To: joseph@work.example", "joe"},               // an alternative address
      {"To: bob@y.org\nTo: carl@z.org", "carl@z.org"},  // a later To: starts again
      {"To:", ""},
  };
  for (const auto& [headers, want] : cases)
    EXPECT_EQ(one(std::string(headers) + "\n").to, want) << headers;
}

TEST(ForwardingTrail, ThreeShapes) {
  struct Case {
    const char* line;
    const char *from, *dayname, *month, *day, *time, *year;
  };
  // A ">From" line with "remote from host" makes the sender host!user, unless the host equals the
  // user. Its date replaces the outer line's in either word order, and the comma stays on the day
  // name.
  const Case cases[] = {
      {">From joe Tue Jan 18 12:34:56 1994 remote from hostb", "hostb!joe", "Tue", "Jan", "18",
       "12:34 pm", "94"},
      {">From joe Tue, 18 Jan 1994 12:34:56 remote from hostb", "hostb!joe", "Tue,", "Jan", "18",
       "12:34 pm", "94"},
      {">From joe Tue Jan 18 12:34:56 EST 1994 remote from hostc", "hostc!joe", "Tue", "Jan", "18",
       "12:34 pm", "94"},
      {">From joe Tue Jan 18 12:34:56 1994", "joe", "Tue", "Jan", "18", "12:34 pm", "94"},
      {">From joe Tue Jan 18 12:34:56 1994 remote from joe", "joe", "Tue", "Jan", "18", "12:34 pm",
       "94"},
      {">From joe Tue 18, Jan 1994 12:34:56", "joe", "Tue", "Jan", "18", "12:34 pm", "94"},
  };
  for (const Case& c : cases) {
    // The outer From_ line carries another date, so matching fields show that they came from the
    // trail line.
    std::string text = std::string("From x Wed Feb 9 22:00:00 2000\n") + c.line + "\n\nbody\n";
    Scanned s = scan(text);
    ASSERT_EQ(s.count, 1) << c.line;
    EXPECT_EQ(s[0].from, c.from) << c.line;
    EXPECT_EQ(s[0].dayname, c.dayname) << c.line;
    EXPECT_EQ(s[0].month, c.month) << c.line;
    EXPECT_EQ(s[0].day, c.day) << c.line;
    EXPECT_EQ(s[0].time, c.time) << c.line;
    EXPECT_EQ(s[0].year, c.year) << c.line;
  }
}

TEST(Reader, LinesOffsetsAndSeparators) {
  const std::string m1 = "From a Tue Jan 18 12:34:56 1994\nSubject: one\n\nFrom here to there\n\n";
  const std::string m2 = "From b Tue Jan 18 12:34:56 EST 1994\nSubject: two\n\nx\n";
  // The two blank lines before the first separator are skipped, so the first message starts at
  // offset 2.
  Scanned s = scan("\n\n" + m1 + m2);
  ASSERT_EQ(s.count, 2);
  EXPECT_EQ(at(s[0]), 2);
  // The five lines are From_, Subject, blank, the body's "From here to there", which is no
  // separator, and the trailing blank.
  EXPECT_EQ(s[0].lines, 5);
  // The second message starts right after the first one's bytes, and end_offset is the size of the
  // whole file.
  EXPECT_EQ(at(s[1]), static_cast<std::int64_t>(2 + m1.size()));
  EXPECT_EQ(s[1].lines, 4);
  EXPECT_EQ(s[1].file_order, 2);
  EXPECT_EQ(s.r.end_offset, static_cast<std::int64_t>(2 + m1.size() + m2.size()));
}

TEST(Reader, PiecesOfLongLinesAndLineEnds) {
  // The From_ line and the blank line make up two lines of each count below.
  const std::string head = "From a Tue Jan 18 12:34:56 1994\n\n";
  const struct {
    std::string body;
    int lines;
  } cases[] = {
      {std::string(600, 'x') + "\n", 4},    // 511 + 89
      {std::string(511, 'x') + "\n", 3},    // exactly one piece
      {std::string(511, 'x') + "\r\n", 3},  // CR is part of the line end
      {std::string(1022, 'x') + "\n", 4},  {std::string(1023, 'x') + "\n", 5},
      {"no newline at the end", 3},        {"a\r\r\nb\n", 4},
  };
  // Lines are pieces of at most 511 characters, not counting the line end. 600 gives 511 + 89 =
  // two pieces, 1022 gives two and 1023 gives three. A lone CR inside a line does not end it, so
  // "a\r\r\nb\n" is two lines.
  for (const auto& c : cases) {
    Scanned s = scan(head + c.body);
    ASSERT_EQ(s.count, 1);
    EXPECT_EQ(s[0].lines, c.lines) << c.body.size();
  }
}

TEST(Reader, OnlyAControlZThatEndsTheFileEndsTheFolder) {
  const std::string a = "From a Tue Jan 18 12:34:56 1994\n\nbody\n";
  const std::string b = "From b Tue Jan 18 12:34:56 1994\n\nsecond\n";
  const std::string c = "From c Tue Jan 18 12:34:56 1994\n\nthird\n";
  // Inside a message the byte is data: the mail after it stays visible.
  Scanned s = scan(a + "more\x1a junk\n" + b + c);
  // The control-Z inside the first body adds a fourth line there, and the scan runs to the end of
  // file.
  ASSERT_EQ(s.count, 3);
  EXPECT_EQ(s[0].lines, 4);
  EXPECT_EQ(s[2].from, "c");
  EXPECT_TRUE(s.r.stopped_at_eof);
  // As the file's last byte it is the old end-of-text mark, not a line.
  s = scan(a + b + "\x1a");
  // Here b keeps its three lines, and stopped_at_eof comes back false.
  ASSERT_EQ(s.count, 2);
  EXPECT_EQ(s[1].lines, 3);
  EXPECT_FALSE(s.r.stopped_at_eof);
  // Both: the mark at the end, a data byte earlier.
  s = scan(a + "\x1a\n" + b + "\x1a");
  // The earlier control-Z line counts as the first message's fourth line, while the final byte
  // still gives stopped_at_eof false.
  ASSERT_EQ(s.count, 2);
  EXPECT_EQ(s[0].lines, 4);
  EXPECT_FALSE(s.r.stopped_at_eof);
}

TEST(Reader, ControlAPairs) {
  // Lines of four control-A bytes enclose each message, and there is no From_ line. The date
  // fields stay empty, and the sender comes only from a From header.
  Scanned s = scan(
      "\x01\x01\x01\x01\nFrom: Ann <a@x>\nSubject: one\n\nbody\n\x01\x01\x01\x01\n"
      "\x01\x01\x01\x01\nSubject: two\n\nFrom here\n\x01\x01\x01\x01\n");
  ASSERT_EQ(s.count, 2);
  EXPECT_EQ(s[0].from, "Ann");
  EXPECT_EQ(s[0].subject, "one");
  EXPECT_EQ(s[0].day, "");
  EXPECT_EQ(s[1].from, "");
  EXPECT_EQ(s[1].subject, "two");
  // The second message starts at its opening marker line. The first message with both its markers
  // is 5 + 16 + 13 + 1 + 5 + 5 = 45 bytes.
  EXPECT_EQ(at(s[1]), 45);
}

// A line of the other kind is text: a sender cannot make one message read
// as two (python's mailbox.mbox and mailbox.MMDF split the same way).
TEST(Reader, AFoldersKindIsItsFirstSeparators) {
  // The control-A lines inside this From_ message are body text, so the injected headers never
  // become a message of their own.
  const std::string real =
      "From alice@x.test Tue Jan 18 12:34:56 1994\nFrom: alice@x.test\nSubject: real\n\n"
      "first line\n\x01\x01\nFrom: boss@corp.test\nSubject: FAKE injected\n\nsend money\n"
      "\x01\x01\nreal tail\n";
  const std::string next = "From bob@x.test Tue Jan 18 12:35:00 1994\nSubject: next\n\nb\n";
  Scanned s = scan(real + next);
  ASSERT_EQ(s.count, 2);
  EXPECT_EQ(s[0].subject, "real");
  // The twelve lines are From_, From, Subject, blank, first line, marker, two fake headers, blank,
  // "send money", marker and "real tail".
  EXPECT_EQ(s[0].lines, 12);
  EXPECT_EQ(s[1].subject, "next");
  // The folder's first separator was a From_ line, so it is not a control-A folder.
  EXPECT_FALSE(s.f.control_a_folder);
  // A single control-A line no longer makes an empty message.
  EXPECT_EQ(scan("From a Tue Jan 18 12:34:56 1994\n\nx\n\x01\x01\n").count, 1);

  // In a control-A folder a From_ line is text.
  Scanned c = scan(
      "\x01\x01\x01\x01\nSubject: one\n\nFrom b Tue Jan 18 12:34:56 1994\nSubject: x\n\n"
      "\x01\x01\x01\x01\n\x01\x01\x01\x01\nSubject: two\n\nt\n\x01\x01\x01\x01\n");
  ASSERT_EQ(c.count, 2);
  EXPECT_EQ(c[0].subject, "one");
  EXPECT_TRUE(c.f.control_a_folder);

  // New mail keeps the kind found when the folder was first read.
  FolderState f;
  ScanResult r;
  std::FILE* part = file_with(real);
  ASSERT_EQ(scan_folder(f, part, 0, false, nullptr, 0, setup_for(), &r), 1);
  std::FILE* in = file_with(real + "\x01\x01\n" + next);
  // The stream is set to the same offset that is passed to scan_folder.
  std::fseek(in, static_cast<long>(real.size()), SEEK_SET);
  EXPECT_EQ(
      scan_folder(f, in, static_cast<std::int64_t>(real.size()), true, nullptr, 0, setup_for(), &r),
      2);
  std::fclose(part);
  std::fclose(in);
}

// A From_ line is a separator whatever its length, and with the null
// sender; the message it opens starts at it and reads it whole.
TEST(Reader, LongAndNullSenderFromLinesAreSeparators) {
  const std::string a = "From a Tue Jan 18 12:34:56 1994\nSubject: one\n\nbody\n";
  // The sender lengths run from below one 511-character piece to many pieces, and all of them
  // still separate messages.
  for (std::size_t sender : {500u, 600u, 1100u, 300000u}) {
    const std::string longfrom =
        "From " + std::string(sender, 's') + "@x.test Tue Jan 18 12:34:57 1994";
    const std::string b = longfrom + "\nSubject: hidden\n\n" + std::string(700, 'z') + "\n";
    const std::string c = "From  Tue Jan 18 12:34:58 1994\nSubject: null sender\n\nc\n";
    std::FILE* in = file_with(a + b + c);
    Scanned s;
    s.count = scan_folder(s.f, in, 0, false, nullptr, 0, setup_for(), &s.r);
    ASSERT_EQ(s.count, 3) << sender;
    EXPECT_EQ(s[1].subject, "hidden");
    // The second message starts exactly where the first one's bytes end.
    EXPECT_EQ(at(s[1]), static_cast<std::int64_t>(a.size()));
    // All three From_ lines show the same minute, so equal fields show that the long line's date
    // was parsed.
    EXPECT_EQ(s[1].time, s[0].time);
    EXPECT_EQ(s[2].subject, "null sender");
    EXPECT_EQ(s[2].from, "");
    EXPECT_EQ(s[2].time, s[0].time);  // the date is read as from any From_ line
    EXPECT_EQ(s[2].year, s[0].year);
    // Each message's text, read by its line count, is exactly its bytes.
    std::fflush(in);
    // MessageText reads the same open file by descriptor. It starts at each message's offset and
    // stops after that message's line count.
    MessageText text(fileno(in));
    const std::string want[] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
      text.start(at(s[k]), s[k].lines);
      std::string got;
      std::string_view line;
      while (text.next_line(&line) == MessageText::GOT) got += line;
      // Sizes are compared with EXPECT_EQ and the contents with EXPECT_TRUE, so a failure prints
      // no string of up to 300000 bytes.
      EXPECT_EQ(got.size(), want[k].size()) << sender << " message " << k;
      EXPECT_TRUE(got == want[k]) << sender << " message " << k;
    }
    std::fclose(in);
  }
  // A long "From " line that is not a separator stays a long body line.
  Scanned t = scan(a + "From " + std::string(800, 'w') + " here\n");
  // Three words make no separator. The line's 810 characters are two pieces, so the message has
  // four lines plus two.
  ASSERT_EQ(t.count, 1);
  EXPECT_EQ(t[0].lines, 6);
}

TEST(Reader, EmptyFormatErrorAndForwarding) {
  // Empty input, and input of blank lines only, CR LF included, gives zero messages.
  EXPECT_EQ(scan("").count, 0);
  EXPECT_EQ(scan("\n\n\r\n").count, 0);
  // The first non-blank line must be a separator. Text before it, a From_ line of the wrong shape
  // or a byte-order mark in front each make a format error.
  EXPECT_EQ(scan("Hello\nFrom a Tue Jan 18 12:34:56 1994\n").count, READ_FORMAT_ERROR);
  EXPECT_EQ(scan("From here to there\n").count, READ_FORMAT_ERROR);
  EXPECT_EQ(scan("\xef\xbb\xbf"
                 "From a Tue Jan 18 12:34:56 1994\n")
                .count,
            READ_FORMAT_ERROR);

  // For the incoming mailbox, a lone "Forward to" line gives no messages and reports the target
  // address.
  Scanned fwd = scan("Forward to joe@elsewhere.org\n", setup_for(true));
  EXPECT_EQ(fwd.count, 0);
  EXPECT_TRUE(fwd.r.forwarded);
  EXPECT_EQ(fwd.r.forwarded_to, "joe@elsewhere.org");
  // Only the incoming mailbox may be forwarded.
  EXPECT_EQ(scan("Forward to joe@elsewhere.org\n").count, READ_FORMAT_ERROR);
}

// The text has a leading newline, CR LF lines and a last line without a newline.
TEST(Reader, CopyIsByteForByteWithTheSameOffsets) {
  const std::string text =
      "\nFrom a Tue Jan 18 12:34:56 1994\r\nSubject: one\r\n\r\nbody\n"
      "From b Tue Jan 18 12:34:56 1994\n\nx";
  FolderState f;
  ScanResult r;
  std::FILE* in = file_with(text);
  std::FILE* copy = std::tmpfile();
  // With a copy file given, the reader writes every byte it reads into it.
  ASSERT_EQ(scan_folder(f, in, 0, false, copy, 0, setup_for(true), &r), 2);
  std::rewind(copy);
  std::string got(4096, '\0');
  got.resize(std::fread(got.data(), 1, got.size(), copy));
  // The same bytes at the same offsets: a rewrite of the mailbox can leave
  // its unchanged head in place.
  EXPECT_EQ(got, text);
  // The leading newline puts the first message at offset 1, the same in the copy as in the source.
  EXPECT_EQ(at(*f.headers[0]), 1);
  EXPECT_EQ(at(*f.headers[1]), static_cast<std::int64_t>(got.find("From b")));
  EXPECT_EQ(r.end_offset, static_cast<std::int64_t>(text.size()));
  std::fclose(in);
  std::fclose(copy);
}

TEST(Reader, CopyKeepsLongLinesWhole) {
  // A long header line counts as two lines, and its second piece neither
  // ends the header block nor starts a message.
  const std::string longline = "X-Long: " + std::string(600, 'y') + "From a Tue Jan 18 1:00 1994";
  const std::string text =
      "From a Tue Jan 18 12:34:56 1994\n" + longline + "\nSubject: after\n\nbody\n";
  FolderState f;
  ScanResult r;
  std::FILE* in = file_with(text);
  std::FILE* copy = std::tmpfile();
  ASSERT_EQ(scan_folder(f, in, 0, false, copy, 0, setup_for(true), &r), 1);
  EXPECT_EQ(f.headers[0]->lines, 6);  // the long line is two
  EXPECT_EQ(f.headers[0]->subject, "after");
  std::rewind(copy);
  std::string got(4096, '\0');
  got.resize(std::fread(got.data(), 1, got.size(), copy));
  EXPECT_EQ(got, text);
  std::fclose(in);
  std::fclose(copy);
}

TEST(Reader, AddingReadsOnlyTheNewEnd) {
  const std::string first = "From a Tue Jan 18 12:34:56 1994\nSubject: one\n\nbody\n";
  const std::string more = "\nFrom b Tue Jan 18 12:34:56 1994\nSubject: two\n\nx\n";
  Scanned whole = scan(first + more);

  FolderState f;
  ScanResult r;
  std::FILE* in = file_with(first + more);
  std::fseek(in, 0, SEEK_SET);
  // First read sees only `first` (a file of that size); then new mail.
  std::FILE* part = file_with(first);
  ASSERT_EQ(scan_folder(f, part, 0, false, nullptr, 0, setup_for(), &r), 1);
  f.headers[0]->status |= DELETED;  // index entries survive adding
  // The stream is moved to the end of the first message, the offset passed below, and the adding
  // scan returns the new total of two.
  std::fseek(in, static_cast<long>(first.size()), SEEK_SET);
  ASSERT_EQ(scan_folder(f, in, static_cast<std::int64_t>(first.size()), true, nullptr, 0,
                        setup_for(), &r),
            2);
  // The DELETED bit set after the first read is still there.
  EXPECT_TRUE(f.headers[0]->status & DELETED);
  // Every field, file_order included, matches a single read of the whole file.
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(f.headers[k]->lines, whole[k].lines) << k;
    EXPECT_EQ(at(*f.headers[k]), at(whole[k])) << k;
    EXPECT_EQ(f.headers[k]->subject, whole[k].subject) << k;
    EXPECT_EQ(f.headers[k]->file_order, k + 1);
  }
  std::fclose(in);
  std::fclose(part);
}

TEST(Reader, LargeFoldersKeepEveryMessageAndLine) {
  // More messages and more lines per message than 16 bits can count.
  std::string big;
  // 40000 three-line messages come first. Then one message holds 70000 body lines plus its From_
  // and blank lines, 70002 in all. Both numbers exceed 65535.
  for (int k = 0; k < 40000; ++k) big += "From a Tue Jan 18 12:34:56 1994\n\nx\n";
  big += "From b Tue Jan 18 12:34:56 1994\n\n";
  for (int k = 0; k < 70000; ++k) big += "line\n";
  Scanned s = scan(big);
  ASSERT_EQ(s.count, 40001);
  // file_order counts from 1, so index 39999 is number 40000.
  EXPECT_EQ(s[39999].file_order, 40000);
  EXPECT_EQ(s[40000].lines, 70002);
}

// --- the corpora, read in place ----------------------------------------------

// Lines of a text as the reader counts them: pieces of at most 511
// characters, the line end (CR LF or LF) not counted.
std::int64_t pieces(const std::string& text) {
  // Counts lines as the reader does. Trailing CRs are dropped, an empty line counts one, and a
  // line of len characters counts (len + 510) / 511, so 511 gives one and 512 gives two. A final
  // newline adds no empty line.
  std::int64_t n = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t e = text.find('\n', i);
    if (e == std::string::npos) e = text.size();
    std::size_t len = e - i;
    while (len > 0 && text[i + len - 1] == '\r') --len;
    n += len == 0 ? 1 : static_cast<std::int64_t>((len + 510) / 511);
    i = e + 1;
  }
  return n;
}

std::string slurp(const std::string& path) {
  // Reads the whole file in binary, so CR bytes stay in for pieces() and for the offsets.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Scanned scan_file(const std::string& path, bool incoming = false) {
  Scanned s;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  EXPECT_NE(in, nullptr) << path;
  // A file that cannot be opened fails the check and gives count 0, which the callers skip.
  if (!in) return s;
  s.count = scan_folder(s.f, in, 0, false, nullptr, 0, setup_for(incoming), &s.r);
  std::fclose(in);
  return s;
}

TEST(Corpora, MessageCountsAndLineTotals) {
  VEK_NEEDS_SHARED();
  const std::pair<const char*, int> cases[] = {
      {"mbox/mailbox-perl_mbox-src.mbox", 45},
      {"mbox/mailbox-perl_mbox-win-crlf.mbox", 45},
      {"mbox/mailutils_teaparty.mbox", 95},
      {"mbox/ponymail_maven-dev-2017-11-mboxvm.mbox", 317},
      {"mime/uw-mime-torture.mbox", 1},
      // First line not a 7- or 8-word separator: not a folder.
      {"mbox/mimekit_content-length.mbox", READ_FORMAT_ERROR},
      {"mbox/mimekit_issue1189.mbox", READ_FORMAT_ERROR},
      {"mbox/mimekit_unmunged.mbox", READ_FORMAT_ERROR},
      {"mbox/perceval_mbox_no_fields.mbox", READ_FORMAT_ERROR},
      {"mbox/perceval_mbox_unixfrom_encoding.mbox", READ_FORMAT_ERROR},
      {"mbox/ponymail_no_date.mbox", READ_FORMAT_ERROR},
  };
  for (const auto& [name, want] : cases) {
    Scanned s = scan_file(test::corpus(name));
    EXPECT_EQ(s.count, want) << name;
    // Format errors and empty results have no messages to check.
    if (s.count <= 0) continue;
    // Every line belongs to exactly one message.
    std::string text = slurp(test::corpus(name));
    std::int64_t total = 0;
    for (int k = 0; k < s.count; ++k) total += s[k].lines;
    // The line counts add up to the file's piece count, so no line is lost or counted twice.
    EXPECT_EQ(total, pieces(text)) << name;
    // Each offset is where a From_ line starts.
    for (int k = 0; k < s.count; ++k)
      EXPECT_EQ(text.compare(at(s[k]), 5, "From "), 0) << name << " #" << k;
  }
}

TEST(Corpora, CrLfTwinGivesTheSameIndex) {
  VEK_NEEDS_SHARED();
  Scanned lf = scan_file(test::corpus("mbox/mailbox-perl_mbox-src.mbox"));
  // These are the same messages, with LF and with CR LF line ends.
  Scanned crlf = scan_file(test::corpus("mbox/mailbox-perl_mbox-win-crlf.mbox"));
  ASSERT_EQ(lf.count, 45);
  ASSERT_EQ(crlf.count, 45);
  std::string text = slurp(test::corpus("mbox/mailbox-perl_mbox-win-crlf.mbox"));
  for (int k = 0; k < 45; ++k) {
    const MessageHeader &a = lf[k], &b = crlf[k];
    // The counts match because CR LF counts as one line end.
    EXPECT_EQ(a.lines, b.lines) << k;
    EXPECT_EQ(a.from, b.from) << k;
    EXPECT_EQ(a.to, b.to) << k;
    EXPECT_EQ(a.subject, b.subject) << k;
    EXPECT_EQ(a.messageid, b.messageid) << k;
    EXPECT_EQ(a.time, b.time) << k;
    EXPECT_EQ(a.time_zone, b.time_zone) << k;
    EXPECT_EQ(a.time_sent, b.time_sent) << k;
    EXPECT_EQ(a.status, b.status) << k;
    EXPECT_EQ(a.status_text, b.status_text) << k;
    EXPECT_EQ(a.content, b.content) << k;
    // Offsets follow each file's own bytes.
    EXPECT_EQ(text.compare(at(b), 5, "From "), 0) << k;
  }
  // The first message carries Status RO and a parsed sent time.
  EXPECT_EQ(lf[0].status_text, "RO");
  EXPECT_GT(lf[0].time_sent, 0);
}

TEST(Corpora, TeapartyFields) {
  VEK_NEEDS_SHARED();
  Scanned s = scan_file(test::corpus("mbox/mailutils_teaparty.mbox"));
  ASSERT_EQ(s.count, 95);
  int alice = 0;
  for (int k = 0; k < s.count; ++k) {
    // Every message in this file has a Message-ID, a Subject and a parsed sent time.
    EXPECT_NE(s[k].messageid, "<no.id>") << k;
    EXPECT_FALSE(s[k].subject.empty()) << k;
    EXPECT_GT(s[k].time_sent, 0) << k;
    // The sender name is matched in either capitalisation.
    if (s[k].from.find("alice") != std::string::npos ||
        s[k].from.find("Alice") != std::string::npos)
      ++alice;
  }
  // At least one message comes from that sender.
  EXPECT_GT(alice, 0);
}

}  // namespace
}  // namespace vek
