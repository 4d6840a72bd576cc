// Search, limit and sort read header values as the user sees them: encoded
// words in several charsets decoded, letters compared without case.
#include "screen/header_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "folder/read_headers.h"
#include "folder/selection.h"
#include "folder/sort.h"
#include "screen/session.h"
#include "tests/support/temp_dir.h"

namespace vek {
namespace {

// Raw From and Subject bytes as a folder would hold them.
struct Msg {
  std::string_view from, subject;
};

// The subjects say the same as their comments; the senders are encoded too.
constexpr Msg FOLDER[] = {
    {"=?utf-8?q?Ren=C3=A9_Dupr=C3=A9?= <rene@example.org>",
     "=?utf-8?b?UmV1bmnDs24gZMOpasOgIHZ1?="},  // Reunión déjà vu
    {"=?iso-8859-1?q?Zo=EB_M=FCller?= <zoe@example.org>",
     "=?iso-8859-1?q?Caf=E9_=DCn=EFcode?="},  // Café Ünïcode
    {"=?shift_jis?b?jlKTYw==?= <yamada@example.jp>",
     "=?shift_jis?b?ie+LY4LMl1yS6A==?="},  // 会議の予定; sender 山田
    {"tanaka@example.jp", "=?iso-2022-jp?b?GyRCRnxLXDhsJE4lRiU5JUgbKEI=?="},  // 日本語のテスト
    {"bot@example.org", "Re: =?utf-8?b?QnVpbGQgQm90IPCfpJY=?= Crash"},  // Build Bot 🤖 Crash
    {"ann@example.org", "=?utf-8?q?=CE=A3=CE=9F=CE=A6=CE=8A=CE=91_=D0=9C=D0=BE=D1=81?="},
    {"carl@example.org", "plain budget"},
};

// Builds folder state directly, without parsing. file_order numbers the entries 1 to 7 in FOLDER
// order, so sort results can be read as original positions.
FolderState make_folder() {
  FolderState f;
  int order = 0;
  for (const Msg& m : FOLDER) {
    auto h = std::make_unique<MessageHeader>();
    h->from = m.from;
    h->subject = m.subject;
    h->status = FOLDER_STATUS;
    h->file_order = ++order;
    f.headers.push_back(std::move(h));
  }
  f.message_count = static_cast<std::int32_t>(f.headers.size());
  f.current = 0;
  return f;
}

// Every test here uses a terminal with the utf8 flag set, and typed_pattern, header_reader and
// shown_header all take this terminal.
Terminal utf8_terminal() {
  Terminal t;
  t.utf8 = true;
  return t;
}

TEST(HeaderText, HeaderSearchFindsDecodedText) {
  Terminal t = utf8_terminal();
  FolderState f = make_folder();
  struct Case {
    std::string_view typed;
    std::int32_t want;  // 0-based position, -1 none
  } cases[] = {
      {"reunión", 0}, {"DÉJÀ", 0},   {"rené", 0},   {"café ünïcode", 1}, {"zoë", 1},  {"MÜLLER", 1},
      {"会議", 2},    {"山田", 2},   {"日本語", 3}, {"crash", 4},        {"🤖", 4}, {"σοφία", 5},
      {"МОС", 5},     {"utf-8", -1}, {"=?", -1},    {"qu", -1},
  };
  // Searching from -1 starts at the first message and returns the 0-based index of the first
  // match, or -1. The last three cases show that encoded-word syntax such as a charset name, "=?"
  // or "q" never matches, and "DÉJÀ" and "МОС" show non-ASCII letters match without case.
  for (const auto& c : cases)
    EXPECT_EQ(find_in_headers(f, -1, typed_pattern(t, c.typed), header_reader(t)), c.want)
        << c.typed;
}

TEST(HeaderText, LimitAndMarkUseDecodedText) {
  Terminal t = utf8_terminal();
  FolderState f = make_folder();
  // apply_limit returns the number of matches and leaves them VISIBLE. That is why selection and
  // visibility are reset before mark_matching, which reports the 0-based positions it changed.
  EXPECT_EQ(apply_limit(f, LimitField::SUBJECT, typed_pattern(t, "CAFÉ"), false, header_reader(t)),
            1);
  EXPECT_TRUE(f.headers[1]->status & VISIBLE);
  EXPECT_EQ(apply_limit(f, LimitField::FROM, typed_pattern(t, "rené"), false, header_reader(t)), 1);
  EXPECT_TRUE(f.headers[0]->status & VISIBLE);
  f.selected = 0;
  for (auto& h : f.headers) h->status |= VISIBLE;
  std::vector<std::int32_t> changed;
  mark_matching(f, TAGGED, typed_pattern(t, "テスト"), &changed, header_reader(t));
  EXPECT_EQ(changed, std::vector<std::int32_t>{3});
  // The index keeps the folder's bytes.
  EXPECT_EQ(f.headers[3]->subject, FOLDER[3].subject);
}

TEST(HeaderText, SortBySubjectAndSenderDecoded) {
  Terminal t = utf8_terminal();
  FolderState f = make_folder();
  // The expected order puts "Re: … Crash" first under "build bot", so the reply prefix is skipped
  // before comparing.
  sort_headers(f, f.message_count, SORT_SUBJECT, SortNames{"me", "", header_reader(t)});
  std::vector<std::int32_t> order;
  for (const auto& h : f.headers) order.push_back(h->file_order);
  // build bot, café, plain, reunión, σοφία, 会議 (U+4F1A), 日本 (U+65E5)
  EXPECT_EQ(order, (std::vector<std::int32_t>{5, 2, 7, 1, 6, 3, 4}));
  sort_headers(f, f.message_count, SORT_SENDER, SortNames{"me", "", header_reader(t)});
  order.clear();
  for (const auto& h : f.headers) order.push_back(h->file_order);
  // René, Zoë, ann, bot, carl, tanaka, 山田: decoded, byte-wise as before
  EXPECT_EQ(order, (std::vector<std::int32_t>{1, 2, 6, 5, 7, 4, 3}));
}

// Long subjects in encoded words, folded as mailers send them, read from a
// folder: each decodes whole, so a search for its last word finds it.
TEST(HeaderText, LongEncodedSubjectsReadWholeFromTheFolder) {
  const std::string folder =
      "From taro Tue Jan 18 12:34:56 1994\n"
      "From: =?UTF-8?B?5bGx55Sw5aSq6YOO?= <taro@example.jp>\n"
      "Subject: =?UTF-8?B?5pel5pys6Kqe44Gu5Lu25ZCN44GM44Go44Gm44KC6ZW344GE?=\n"
      " =?UTF-8?B?5aC05ZCI44Gn44KC5pyA5b6M44Gu5Y2Y6Kqe44G+44Gn5q2j?=\n"
      " =?UTF-8?B?44GX44GP6KGo56S644GV44KM44KL44GT44Go44KS56K644GL?=\n"
      " =?UTF-8?B?44KB44KL6Kmm6aiT44Gn44GZ5pyA57WC6KGM?=\n"
      "\nbody\n"
      "From rene Tue Jan 18 12:34:56 1994\n"
      "Subject: =?ISO-8859-1?Q?R=E9union_du_comit=E9_r=E9gional=3A_?=\n"
      "\t=?ISO-8859-1?Q?ordre_du_jour=2C_proc=E8s=2Dverbal_?=\n"
      "\t=?ISO-8859-1?Q?et_questions_diverses_=E0_?= =?ISO-8859-1?Q?d=E9battre_cl=F4tur=E9e?=\n"
      "\nbody\n";
  FolderState f;
  std::FILE* in = test::file_with(folder);
  ASSERT_NE(in, nullptr);
  ScanResult r;
  // This parses real folder text, so the subjects arrive folded across continuation lines rather
  // than pre-split.
  const int count = scan_folder(f, in, 0, false, nullptr, 0, ReaderSetup{}, &r);
  std::fclose(in);
  ASSERT_EQ(count, 2);
  f.current = 0;
  Terminal t = utf8_terminal();
  const HeaderReader read = header_reader(t);
  const std::string_view want[] = {
      "日本語の件名がとても長い場合でも最後の単語まで正しく表示されることを確かめる試験です最終行",
      "Réunion du comité régional: ordre du jour, procès-verbal et questions diverses à débattre "
      "clôturée",
  };
  for (int k = 0; k < 2; ++k) {
    // The raw subject must exceed NAME_MAX_CHARS, so these cases reach past that length.
    // Whitespace between adjacent encoded words is dropped, and spaces come only from the encoded
    // underscores.
    ASSERT_GT(f.headers[k]->subject.size(), NAME_MAX_CHARS) << k;
    EXPECT_EQ(read_header(read, f.headers[k]->subject), want[k]);
    EXPECT_EQ(shown_header(t, f.headers[k]->subject), want[k]);
  }
  // Both searches and the limit find words that sit only in the last folded piece.
  EXPECT_EQ(find_in_headers(f, -1, typed_pattern(t, "最終行"), read), 0);
  EXPECT_EQ(find_in_headers(f, -1, typed_pattern(t, "CLÔTURÉE"), read), 1);
  EXPECT_EQ(apply_limit(f, LimitField::SUBJECT, typed_pattern(t, "débattre clôturée"), false, read),
            1);
}

TEST(HeaderText, AddressesForPrompts) {
  Terminal t = utf8_terminal();
  struct Case {
    std::string_view raw, want;
  } cases[] = {
      {"=?utf-8?q?Ren=C3=A9?= <rene@example.org>", "René <rene@example.org>"},
      {"=?utf-8?q?Doe=2C_John?= <j@example.org>, ann@x.org",
       "\"Doe, John\" <j@example.org>, ann@x.org"},
      {"a@x.org, =?iso-8859-1?q?Zo=EB?= <z@x.org>", "a@x.org, Zoë <z@x.org>"},
      {"plain <p@x.org>", "plain <p@x.org>"},
  };
  // Each address in a list is decoded on its own. A decoded name containing a comma, such as "Doe,
  // John", is put in quotes.
  for (const auto& c : cases) EXPECT_EQ(shown_address(t, c.raw), c.want) << c.raw;
  EXPECT_EQ(shown_header(t, "=?utf-8?b?QnVpbGQgQm90IPCfpJY=?="), "Build Bot 🤖");
}

}  // namespace
}  // namespace vek
