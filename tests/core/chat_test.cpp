/*
 * Checks the chat text helpers against fixed inputs: emoticon replacement, profanity starring,
 * filtered-term detection, permission tokens and Yes/No flags. Each *With function takes its table
 * or filter text as an argument. Each plain function reads that text from the ChatEmoticons or
 * ChatFilter setting, which a testing::MapSettings instance declared before the calls supplies.
 */
#include "core/helpers/chat.h"

#include <gtest/gtest.h>

#include <string>

#include "test_settings.h"

namespace vl {
namespace {

// Kept as raw UTF-8 bytes so results compare byte for byte; the cases show the default table turns
// :) into kSmile and :( into kFrown.
const std::string kSmile = "\xF0\x9F\x98\x8A";  // U+1F60A
const std::string kFrown = "\xE2\x98\xB9";      // U+2639

// In the last call, "zz" is not hex, "=x" has an empty code, one line has no '=', and 110000 lies
// above U+10FFFF, so all four lines are dropped. Only the 1f60a line survives, which is why <3
// becomes kSmile while :) and :( stay.
TEST(ApplyEmoticons, ReplacesEmoticonsBetweenBlanks) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {":)", kSmile},
      {"hi :) there", "hi " + kSmile + " there"},
      {":) :(", kSmile + " " + kFrown},
      {":) :) :)", kSmile + " " + kSmile + " " + kSmile},  // neighbours share a blank
      {"hi:)", "hi:)"},                                    // not between blanks
      {":)x", ":)x"},
      {"  padded  ", "padded"},                            // trimmed at the end
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplyEmoticonsWith(kDefaultChatEmoticons, c.text), c.expected) << c.text;
  }
  // Malformed lines are skipped; hex in either case; CRLF line breaks.
  EXPECT_EQ(ApplyEmoticonsWith("zz=:)\r\n1f60a=<3\r\n=x\nnoequals\n110000=:(", "<3 :) :("),
            kSmile + " :) :(");
}

// A ChatEmoticons value replaces the default table entirely, which is why :D is converted before
// the setting exists and left alone after it.
TEST(ApplyEmoticons, UsesTheSettingOrItsDefault) {
  EXPECT_EQ(ApplyEmoticons("ok :D"), "ok \xF0\x9F\x98\x84");
  testing::MapSettings settings;
  settings.Set("ChatEmoticons", "2665=<3");
  EXPECT_EQ(ApplyEmoticons("<3 :D"), "\xE2\x99\xA5 :D");
}

// Each character of a matched term becomes one star and runs of blanks shrink to one, so
// "darnheck" gives eight stars. With the term " ass", "class ass" ends in four stars, the blank
// among them.
TEST(FilterProfanity, CollapsesBlanksAndStarsTermsInAnyCase) {
  const std::string filter = "darn\nheck\n\n  \n";
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"well   darn it", "well **** it"},
      {"DARN Heck dArN", "**** **** ****"},
      {"darnheck", "********"},
      {"a  b   c    d", "a b c d"},
      {"clean text", "clean text"},
      {"   ", " "},
  };
  for (const auto& c : cases) EXPECT_EQ(FilterProfanityWith(filter, c.text), c.expected) << c.text;

  // Terms count characters, not bytes, and match beyond ASCII letter case.
  EXPECT_EQ(FilterProfanityWith("\xC3\xA9" "cole", "\xC3\x89" "COLE x"), "***** x");
  // A term keeps its own blanks.
  EXPECT_EQ(FilterProfanityWith(" ass", "class ass"), "class****");
}

// Because a term may hold a blank, "bar baz" matches "Bar Baz City" but not "barbaz". Without the
// ChatFilter setting "darn" is not found; once it is set, both the lookup and the starring use it.
TEST(ContainsFilteredTerm, LooksForAnyTermInTheLowerCasedText) {
  const std::string filter = "foo\nbar baz";
  EXPECT_TRUE(ContainsFilteredTermWith(filter, "MyFOOname"));
  EXPECT_TRUE(ContainsFilteredTermWith(filter, "Bar Baz City"));
  EXPECT_FALSE(ContainsFilteredTermWith(filter, "barbaz"));
  EXPECT_FALSE(ContainsFilteredTermWith(filter, "fo o"));
  EXPECT_FALSE(ContainsFilteredTermWith("", "anything"));
  EXPECT_FALSE(ContainsFilteredTermWith("\n \n", "any thing"));  // blank lines match nothing

  EXPECT_FALSE(ContainsFilteredTerm("darn"));
  testing::MapSettings settings;
  settings.Set("ChatFilter", "darn");
  EXPECT_TRUE(ContainsFilteredTerm("DarnIt"));
  EXPECT_EQ(FilterProfanity("oh  darn"), "oh ****");
}

// Up to 15 letters or digits. With negation allowed, one leading '-' may precede them, so the
// limit becomes 16 characters in all, and a lone '-' fails. Length counts characters, so the
// six-letter name with a two-byte letter passes.
TEST(IsPermissionToken, LettersAndDigitsWithOptionalNegation) {
  struct Case {
    std::string text;
    bool allowNegation;
    bool expected;
  } cases[] = {
      {"", false, true},
      {"", true, true},
      {"VIP", false, true},
      {"Gold2024", false, true},
      {"ABCDEFGHIJKLMNO", false, true},   // 15
      {"ABCDEFGHIJKLMNOP", false, false},  // 16
      {"-VIP", true, true},
      {"-ABCDEFGHIJKLMNO", true, true},    // 16 in all
      {"-ABCDEFGHIJKLMNOP", true, false},
      {"-VIP", false, false},
      {"-", true, false},
      {"--VIP", true, false},
      {"V-IP", true, false},
      {"VIP ", false, false},
      {"V_IP", false, false},
      {"J\xC3\xBCrgen", false, true},  // letters beyond ASCII, counted as characters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPermissionToken(c.text, c.allowNegation), c.expected)
        << c.text << " negation=" << c.allowNegation;
  }
}

// ParseYesNo returns the given default for anything but yes or no, so near misses such as " yes"
// or "y" give the default.
TEST(YesNo, WritesAndReadsFlags) {
  EXPECT_EQ(YesNo(true), "Yes");
  EXPECT_EQ(YesNo(false), "No");
  for (const char* t : {"yes", "Yes", "YES", "yEs"}) EXPECT_TRUE(ParseYesNo(t, false)) << t;
  for (const char* t : {"no", "No", "NO"}) EXPECT_FALSE(ParseYesNo(t, true)) << t;
  for (const char* t : {"", "y", "true", " yes", "nope"}) {
    EXPECT_TRUE(ParseYesNo(t, true)) << t;
    EXPECT_FALSE(ParseYesNo(t, false)) << t;
  }
}

}  // namespace
}  // namespace vl
