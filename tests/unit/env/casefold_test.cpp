/*
 * Table tests check two things. fold_case lowers Latin, Greek and Cyrillic letters while leaving
 * uncased script, symbols and invalid bytes as they were. folded_contains finds a pattern in text
 * once both sides are folded.
 */
#include "env/casefold.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

TEST(CaseFold, LettersOfEachScript) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"John SMITH", "john smith"},
      {"CAFÉ DÉJÀ ÜBER ÇA", "café déjà über ça"},
      {"ŁÓDŹ ŽLUŤOUČKÝ ŐRÜLT", "łódź žluťoučký őrült"},
      {"ΣΟΦΊΑ ΆΝΘΡΩΠΟΣ", "σοφία άνθρωποσ"},
      {"ς", "σ"},  // final sigma compares as sigma
      {"МОСКВА ЁЖ ЇЖАК", "москва ёж їжак"},
      {"ÅNGSTRÖM Ÿ ẞ", "ångström ÿ ß"},
      {"会議の予定", "会議の予定"},                // no cases
      {"\xff\xfe ABC \xc3", "\xff\xfe abc \xc3"},  // bad bytes pass through
      {"×÷", "×÷"},
  };
  for (const auto& c : cases) EXPECT_EQ(fold_case(c.in), c.want) << c.in;
}

TEST(CaseFold, Contains) {
  struct Case {
    std::string_view text, pattern;
    bool want;
  } cases[] = {
      {"John SMITH", "smith", true},
      {"Re: Crash report", "crash", true},
      {"Þórsmörk TRIP", "þórsmörk", true},
      {"ÉCOLE", "école", true},
      {"ecole", "école", false},
      {"", "a", false},
      {"abc", "", false},
      {"ab", "abc", false},
  };
  // An empty pattern is expected not to match. Accents are not stripped, so "ecole" does not
  // contain "école".
  for (const auto& c : cases)
    EXPECT_EQ(folded_contains(c.text, c.pattern), c.want) << c.text << " / " << c.pattern;
}

}  // namespace
}  // namespace vek
