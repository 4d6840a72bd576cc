#include "screen/forms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/settings.h"
#include "folder/store.h"
#include "screen/compose.h"
#include "tests/support/session.h"

namespace vek {
namespace {

// A received form filled in at the keyboard, then forgotten at the Mailing
// Action menu: the kept text is the filled-in copy, and the form's own
// bytes never reach the terminal as control sequences.
TEST(FillInForm, FilledCopyAndSafeDisplay) {
  test::TestSession t;
  set_default_settings(t.s.opts, t.s.names);
  t.s.opts.userlevel = 1;
  t.s.names.private_dir = t.s.names.tmpdir;
  const std::string folder =
      "From ann@x.test Sat Jan  1 10:00:00 1994\nSubject: Order\nContent-Type: mailform\n\n"
      "WIDTH=78\nTYPE=SIMPLE\nOUTPUT=TEXT\n***\nClear \x1b[2J here\n"
      "Name:          Age:   \n:\n***\n";
  test::write_file(t.dir / "folder", folder);
  OpenStatus opened;
  ASSERT_EQ(load_folder(t.s.folder, (t.dir / "folder").string(), ReaderSetup{}, &opened),
            ScanStatus::OK);
  ASSERT_EQ(t.s.folder.message_count, 1);
  EXPECT_TRUE(t.s.folder.headers[0]->status & FORM_MSG);
  t.s.folder.current = 1;
  t.screen.type("Smith\r42\rline one\r.\rf");
  EXPECT_FALSE(fill_in_form(t.s, "ann@x.test", "Re: Order"));  // forgotten, not sent
  EXPECT_TRUE(t.s.send.kept);
  std::string err;
  EXPECT_EQ(test::read_file(compose_file(t.s, "tmpmail", &err)),
            "Clear \x1b[2J here\nName: Smith     Age: 42 \nline one\n");
  EXPECT_EQ(t.screen.out.find("\x1b[2J here"), std::string::npos);
  EXPECT_EQ(t.s.send.headers.to, "ann@x.test");
  EXPECT_EQ(t.s.send.headers.subject, "Re: Order");
}

}  // namespace
}  // namespace vek
