#include <gtest/gtest.h>

#include <string>

#include "accounts/player_names.h"

namespace vl {
namespace {

TEST(PlayerNames, LookalikesShareASkeletonAndDifferentNamesDoNot) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Dealer", "D\xD0\xB5" "aler", true},                    // Cyrillic e
      {"System", "Syst\xD0\xB5m", true},                       // Cyrillic e
      {"alice1", "\xD0\xB0lice1", true},                       // Cyrillic a
      {"alice1", "\xEF\xBD\x81\xEF\xBD\x8C\xEF\xBD\x89\xEF\xBD\x83\xEF\xBD\x85\xEF\xBC\x91", true},  // fullwidth
      {"alice1", "ALICE1", true},
      {"Stra\xC3\x9F" "e", "STRASSE", true},                   // case folding, not just lower case
      {"bob", "b0b", true},                                    // digit zero
      {"alice1", "alice2", false},
      {"Amy", "Amz", false},
      {"J\xC3\xBCrgen", "Jurgen", false},                      // a real accent is a different name
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NameSkeleton(c.a) == NameSkeleton(c.b), c.same) << c.a << " / " << c.b;
  }
  EXPECT_EQ(NameSkeleton("\xFF\xFE"), NameSkeleton("\xEF\xBF\xBD\xEF\xBF\xBD"));  // not UTF-8
}

TEST(PlayerNames, FillersAndInvisibleCharactersAreHidden) {
  struct Case {
    const char* name;
    bool hidden;
  } cases[] = {
      {"alice1", false},
      {"J\xC3\xBCrgen", false},
      {"\xE3\x85\xA4\xE3\x85\xA4\xE3\x85\xA4", true},  // U+3164 HANGUL FILLER
      {"a\xEF\xBE\xA0" "b", true},                      // U+FFA0 halfwidth filler
      {"al\xE2\x80\x8Bice", true},                      // zero-width space
      {"al\xE2\x80\x8Dice", true},                      // zero-width joiner
      {"al\xC2\xADice", true},                          // soft hyphen
      {"a\xE3\x80\x80" "b", true},                      // ideographic space
      {"a\xE2\x80\xAE" "b", true},                      // right-to-left override
      {"a\xEF\xB8\x8F", true},                          // variation selector
  };
  for (const auto& c : cases) EXPECT_EQ(HasHiddenChar(c.name), c.hidden) << c.name;
}

}  // namespace
}  // namespace vl
