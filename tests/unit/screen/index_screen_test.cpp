#include "screen/index_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vek {
namespace {

struct Msg {
  const char* from;
  const char* to;
  const char* subject;
  int lines;
  std::uint16_t status = FOLDER_STATUS;
  int content = CONTENT_PLAIN;
};

// A session on an 80x25 terminal whose output is kept, with a folder of
// the given messages (all dated Dec 5).
struct Fixture {
  Session s;
  std::string out;
  explicit Fixture(const std::vector<Msg>& msgs, bool bar = false) {
    init_terminal(s.term);
    s.term.out = [this](std::string_view b) { out.append(b); };
    s.term.take_interrupt = [] { return false; };
    s.term.monochrome = true;
    s.names.user = "me";
    s.names.home = "/home/me";
    s.names.folder_dir = "/home/me/folders";
    s.names.version = "IBM-PC v2.1 PL63";
    s.highlight_bar = bar;
    FolderState& f = s.folder;
    f.folder_path = "/home/me/folders/inbox";
    f.folder_type = ORDINARY_FOLDER;
    f.headers_per_page = 11;
    for (const auto& m : msgs) {
      auto h = std::make_unique<MessageHeader>();
      h->from = m.from;
      h->to = m.to;
      h->subject = m.subject;
      h->lines = m.lines;
      h->status = m.status;
      h->content = m.content;
      h->month = "December";
      h->day = "5";
      f.headers.push_back(std::move(h));
    }
    f.message_count = static_cast<std::int32_t>(msgs.size());
    f.current = f.message_count > 0 ? 1 : 0;
  }
};

TEST(FormatHeaderLine, Columns) {
  const std::string long_subject(50, 'x');
  struct Case {
    const char* name;
    Msg msg;
    bool current, bar;
    std::string want;
  };
  const Case cases[] = {
      {"plain",
       {"Ann Smith", "me", "Hello", 7},
       false,
       false,
       "      1   Dec 5  Ann Smith          (7)    Hello  "},
      {"arrow on current",
       {"Ann Smith", "me", "Hello", 7},
       true,
       false,
       "->    1   Dec 5  Ann Smith          (7)    Hello  "},
      {"fillers 10",
       {"Ann", "me", "s", 10},
       false,
       false,
       "      1   Dec 5  Ann                (10)   s  "},
      {"fillers 100",
       {"Ann", "me", "s", 100},
       false,
       false,
       "      1   Dec 5  Ann                (100)  s  "},
      {"no filler 1234",
       {"Ann", "me", "s", 1234},
       false,
       false,
       "      1   Dec 5  Ann                (1234) s  "},
      {"status letters and tag",
       {"Ann", "me", "s", 7, static_cast<std::uint16_t>(NEW | URGENT | TAGGED), CONTENT_MIME},
       false,
       false,
       "  MNU+1   Dec 5  Ann                (7)    s  "},
      {"deleted wins",
       {"Ann", "me", "s", 7, static_cast<std::uint16_t>(DELETED | NEW | ACTION)},
       false,
       false,
       "   DA 1   Dec 5  Ann                (7)    s  "},
      {"to line",
       {"me", "Bob Jones", "Report", 7},
       false,
       false,
       "      1   Dec 5  To Bob Jones       (7)    Report  "},
      {"long name cut at its end",
       {"Annabelle Longname-Smithers", "me", "s", 7},
       false,
       false,
       "      1   Dec 5  Annabelle Longname (7)    s  "},
      {"dotted path shows its end",
       {"host.example.org!very-long-user", "me", "s", 7},
       false,
       false,
       "      1   Dec 5  org!very-long-user (7)    s  "},
      {"long subject cut",
       {"Ann", "me", long_subject.c_str(), 7},
       false,
       false,
       "      1   Dec 5  Ann                (7)    " + std::string(37, 'x')},
      {"bar pads to the margin",
       {"Ann", "me", "Hi", 7},
       true,
       true,
       "      1   Dec 5  Ann                (7)    Hi" + std::string(35, ' ')},
  };
  for (const auto& c : cases) {
    Fixture fx({c.msg}, c.bar);
    std::string got = format_header_line(fx.s, 0, c.current);
    EXPECT_EQ(got, c.want) << c.name;
    if (c.bar && c.current) {
      EXPECT_EQ(got.size(), 80u) << c.name;
    }
  }
}

}  // namespace
}  // namespace vek
