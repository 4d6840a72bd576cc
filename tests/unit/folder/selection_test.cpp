// Selection over the index and the whole-folder search over real files.
#include "folder/selection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "folder/locator.h"
#include "folder/message_text.h"
#include "folder/positions.h"
#include "folder/store.h"
#include "tests/support/temp_dir.h"

namespace vek {
namespace {

struct Msg {
  std::string from, subject, to = "";
};

FolderState folder_of(const std::vector<Msg>& msgs) {
  FolderState f;
  for (const auto& m : msgs) {
    auto h = std::make_unique<MessageHeader>();
    h->from = m.from;
    h->subject = m.subject;
    h->to = m.to;
    h->status = FOLDER_STATUS;
    f.headers.push_back(std::move(h));
  }
  f.message_count = static_cast<std::int32_t>(msgs.size());
  f.current = 1;
  return f;
}

TEST(Pattern, ComparisonRule) {
  struct Case {
    std::string_view text, pattern;
    bool want;
  } cases[] = {
      {"John SMITH", "smith", true},
      {"John SMITH", "john s", true},
      {"abc", "", false},
      {"", "a", false},
      {"ab", "abc", false},
      {"Re: Budget", "budget", true},
      {"x\xC3\xA9y", "\xC3\xA9", true},  // bytes beyond ASCII compare as they are
  };
  for (const auto& c : cases)
    EXPECT_EQ(pattern_matches(c.text, c.pattern), c.want) << c.text << " / " << c.pattern;
}

TEST(Limit, MatchesNarrowsAndCountsVisible) {
  FolderState f = folder_of({{"John SMITH", "lunch", "a"},
                             {"Ada", "smith report", "b"},
                             {"smithers", "budget", "c"},
                             {"Grace", "lunch", "smith"}});
  EXPECT_EQ(apply_limit(f, LimitField::FROM, "smith", false), 2);
  f.selected = 2;
  EXPECT_TRUE(positions::shown(f, 0));
  EXPECT_FALSE(positions::shown(f, 1));
  // Narrowing keeps only messages matching both.
  EXPECT_EQ(apply_limit(f, LimitField::SUBJECT, "lunch", true), 1);
  EXPECT_TRUE(f.headers[0]->status & VISIBLE);
  EXPECT_FALSE(f.headers[2]->status & VISIBLE);
  EXPECT_FALSE(f.headers[3]->status & VISIBLE);  // lunch, but not from smith
  EXPECT_EQ(apply_limit(f, LimitField::TO, "smith", false), 1);
  EXPECT_EQ(apply_limit(f, LimitField::TO, "nobody", false), 0);
}

TEST(Mark, FromOrSubjectAndOnlyShownUnderALimit) {
  FolderState f = folder_of({{"ada", "x"}, {"bob", "about ada"}, {"carl", "y"}, {"ADA", "z"}});
  std::vector<std::int32_t> changed;
  mark_matching(f, DELETED, "ada", &changed);
  EXPECT_EQ(changed, (std::vector<std::int32_t>{0, 1, 3}));
  EXPECT_TRUE(f.headers[1]->status & DELETED);
  changed.clear();
  f.headers[3]->status &= static_cast<std::uint16_t>(~VISIBLE);
  f.selected = 3;
  mark_matching(f, 0, "ada", &changed);  // undelete, the hidden one untouched
  EXPECT_EQ(changed, (std::vector<std::int32_t>{0, 1}));
  EXPECT_TRUE(f.headers[3]->status & DELETED);
  changed.clear();
  mark_matching(f, TAGGED, "carl", &changed);
  EXPECT_EQ(count_tagged(f), 1);
  changed.clear();
  clear_tags(f, &changed);
  EXPECT_EQ(changed, std::vector<std::int32_t>{2});
  EXPECT_EQ(count_tagged(f), 0);
}

TEST(HeaderSearch, StartsAfterTheCurrentAndDoesNotWrap) {
  FolderState f = folder_of({{"ada", "x"}, {"bob", "y"}, {"ada", "z"}});
  EXPECT_EQ(find_in_headers(f, 0, "ada"), 2);   // not message 1 itself
  EXPECT_EQ(find_in_headers(f, 2, "ada"), -1);  // no wrap to the top
  EXPECT_EQ(find_in_headers(f, 0, ""), -1);
}

// A folder file of messages, read into the index through its store.
struct TextFolder {
  test::TempDir dir{"veksearch"};
  FolderState f;
  explicit TextFolder(const std::vector<std::string>& messages) {
    std::string all;
    for (const auto& m : messages) all += m;
    test::write_file(dir / "folder", all);
    OpenStatus opened;
    EXPECT_EQ(load_folder(f, (dir / "folder").string(), ReaderSetup{}, &opened), ScanStatus::OK);
    EXPECT_EQ(opened, OpenStatus::OPENED);
    EXPECT_EQ(f.message_count, static_cast<std::int32_t>(messages.size()));
  }
};

TEST(FolderSearch, FindsInTextFromTheCurrentMessageOn) {
  TextFolder t({"From a Mon Jan  1 00:00:00 2024\nSubject: one\n\nThe Quick brown fox\n\n",
                "From b Mon Jan  1 00:00:00 2024\nSubject: two\r\n\r\nnothing here\r\n\r\n",
                "From c Mon Jan  1 00:00:00 2024\n\nlast line QUICK without end"});
  auto find = [&](std::int32_t from, std::string_view p) {
    TextSearch r = search_text(t.f, from, p);
    return r.outcome == TextSearch::FOUND ? r.position : -1;
  };
  EXPECT_EQ(find(0, "quick brown"), 0);  // the current message itself
  EXPECT_EQ(find(1, "quick"), 2);        // a last line without a line end
  EXPECT_EQ(find(0, "subject: two"), 1);
  EXPECT_EQ(find(0, "here\r"), -1);  // no hit across a line end
  EXPECT_EQ(find(0, "fox\n\nfrom"), -1);
  EXPECT_EQ(find(0, "absent"), -1);
  // Under a limit only shown messages count.
  t.f.headers[2]->status &= static_cast<std::uint16_t>(~VISIBLE);
  t.f.selected = 2;
  EXPECT_EQ(find(1, "quick"), -1);
}

TEST(FolderSearch, LongLinesAreMatchedPieceByPiece) {
  // A line of 600 characters is two pieces: 511 and 89.
  std::string line(600, 'x');
  line.replace(505, 10, "needlehere");  // across the cut at 511
  line.replace(520, 6, "target");       // inside the second piece
  TextFolder t({"From a Mon Jan  1 00:00:00 2024\n\n" + line + "\n\n",
                "From b Mon Jan  1 00:00:00 2024\n\nneedlehere\n"});
  EXPECT_EQ(t.f.headers[0]->lines, 5);
  EXPECT_EQ(search_text(t.f, 0, "target").position, 0);
  EXPECT_EQ(search_text(t.f, 0, "needlehere").position, 1);
}

TEST(FolderSearch, ReadFailureIsReported) {
  TextFolder t({"From a Mon Jan  1 00:00:00 2024\n\nx\n"});
  t.f.store.reset();  // no folder to read
  TextSearch r = search_text(t.f, 0, "x");
  EXPECT_EQ(r.outcome, TextSearch::READ_FAILED);
  EXPECT_EQ(r.error, EBADF);
}

TEST(MessageText, EndsWhereTheReaderEndedTheMessage) {
  std::string longline(1100, 'y');  // three pieces
  TextFolder t({"From a Mon Jan  1 00:00:00 2024\n" + longline + "\nend a\n",
                "From b Mon Jan  1 00:00:00 2024\nb\n"});
  // A small buffer makes the long line grow it, and lines cross refills.
  const int fd = ::open((t.dir / "folder").c_str(), O_RDONLY);
  MessageText text(fd, 64);
  text.start(*t.f.headers[0]);
  std::vector<std::string> got;
  std::string_view line;
  while (text.next_line(&line) == MessageText::GOT) got.emplace_back(line);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1], longline + "\n");
  EXPECT_EQ(got[2], "end a\n");
  // The file ending before the count is told apart from the message's end.
  text.start(LocatorAccess::get(t.f.headers[1]->where), 5);
  while (text.next_line(&line) == MessageText::GOT) {
  }
  EXPECT_EQ(text.next_line(&line), MessageText::END_OF_FILE);
  ::close(fd);
}

}  // namespace
}  // namespace vek
