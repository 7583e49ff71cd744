/*
 * Checks the English texts for packed hand values: full descriptions with and without kickers,
 * category names, and low hands. With a language lookup installed, each text key is sent to it
 * together with the language number. Values that match no category come out as "?". The lookup is
 * global, so the last test clears it before it ends.
 */
#include "rules/hand_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vl {
namespace {

TEST(HandText, Descriptions) {
  struct Case {
    HandValue value;
    bool kickers;
    bool sixPlus;
    const char* expected;
  };
  const Case cases[] = {
      {0x9EDCBA, true, false, "a Royal Flush"},
      {0x9EDCBA, false, true, "a Royal Flush"},
      {0x9DCBA9, true, false, "a Straight Flush, Nine to King"},
      {0x954321, true, false, "a Straight Flush, Ace to Five"},
      {0x998765, true, true, "a Straight Flush, Ace to Nine"},
      {0x89999D, true, false, "Four of a Kind, Nines +K"},
      {0x82222E, true, false, "Four of a Kind, Deuces +A"},
      {0x8AAAA0, true, false, "Four of a Kind, Tens +"},  // face-up cards only: no kicker
      {0x7DDD44, true, false, "a Full House, Kings full of Fours"},
      {0x6DDD44, true, true, "a Full House, Kings full of Fours"},
      {0x6ED987, true, false, "a Flush, Ace high +K987"},
      {0x7ED987, true, true, "a Flush, Ace high +K987"},
      {0x554321, true, false, "a Straight, Ace to Five"},
      {0x598765, true, true, "a Straight, Ace to Nine"},
      {0x598765, true, false, "a Straight, Five to Nine"},
      {0x5EDCBA, true, false, "a Straight, Ten to Ace"},
      {0x4777A2, true, false, "Three of a Kind, Sevens +T2"},
      {0x3EE55B, true, false, "Two Pair, Aces and Fives +J"},
      {0x3CC660, true, false, "Two Pair, Queens and Sixes +"},
      {0x2AAD94, true, false, "a Pair of Tens +K94"},
      {0x2AAD94, false, false, "a Pair of Tens"},
      {0x2DD540, true, false, "a Pair of Kings +54"},
      {0x1EDA94, true, false, "High Card Ace +KT94"},
      {0x1EDA94, false, false, "High Card Ace"},
      {0x1B0000, true, false, "High Card Jack +"},
      {0x0FFFFF, true, false, "?"},
      {0, true, false, "?"},
      {kNoLow, true, false, "?"},
  };
  for (const auto& c : cases) {
    // Language 0 is passed, so every case here uses the default texts; the kickers flag decides
    // whether the "+..." part is added.
    EXPECT_EQ(HandDescription(c.value, c.kickers, c.sixPlus, 0), c.expected) << std::hex << c.value;
  }
}

TEST(HandText, CategoryNames) {
  struct Case {
    HandValue value;
    bool sixPlus;
    const char* expected;
  };
  // With sixPlus the Flush and Full House categories trade places, so each of those two values
  // reads as a different name depending on the flag.
  const Case cases[] = {
      {0x9EDCBA, false, "a Royal Flush"},   {0x9DCBA9, false, "a Straight Flush"},
      {0x89999D, false, "Four of a Kind"},  {0x7DDD44, false, "a Full House"},
      {0x7ED987, true, "a Flush"},          {0x6ED987, false, "a Flush"},
      {0x6DDD44, true, "a Full House"},     {0x554321, false, "a Straight"},
      {0x4777A2, false, "Three of a Kind"}, {0x3EE55B, false, "Two Pair"},
      {0x2AAD94, false, "a Pair"},          {0x1EDA94, false, "High Card"},
      {0x0FFFFF, false, "?"},               {kNoLow, false, "?"},
  };
  for (const auto& c : cases) EXPECT_EQ(HandName(c.value, 0, c.sixPlus), c.expected) << std::hex << c.value;
}

TEST(HandText, LowTexts) {
  // Low hands print their digits from highest to lowest, and the ace is printed last as "A".
  EXPECT_EQ(LowText(0x86421, 0), "8642A");
  EXPECT_EQ(LowText(0x54321, 0), "5432A");
  EXPECT_EQ(LowText(0x87654, 0), "87654");
  // A value with no low reads "None".
  EXPECT_EQ(LowText(kNoLow, 0), "None");
}

// Installed lookups are asked for every text, in the player's language.
std::map<std::string, std::string> gGerman = {
    {"HandFullHouseLong", "Full House, %1% voller %2%"},
    {"CardsKings", "Könige"},
    {"CardsFours", "Vieren"},
    {"HandTwoPairLong", "Zwei Paare, %2% und %1% (%3%)"},
    {"CardsAces", "%2%"},  // a value that looks like a placeholder stays as it is
    {"CardsFives", "Fünfen"},
    {"GameNone", "Keins"},
    {"HandPair", "ein Paar"},
};

std::string GermanInTwo(std::string_view key, int language) {
  // Only language 2 is translated; every other language, and any key missing from the map, falls
  // back to DefaultHandText.
  if (language != 2) return std::string(DefaultHandText(key));
  const auto it = gGerman.find(std::string(key));
  return it == gGerman.end() ? std::string(DefaultHandText(key)) : it->second;
}

TEST(HandText, UsesTheInstalledLookup) {
  // The installed lookup is global state, so the test removes it at the end to keep it out of
  // other tests.
  SetLanguageLookup(&GermanInTwo);
  EXPECT_EQ(HandDescription(0x7DDD44, true, false, 2), "Full House, Könige voller Vieren");
  // With the same lookup installed, language 1 still gets English, because GermanInTwo only
  // translates language 2.
  EXPECT_EQ(HandDescription(0x7DDD44, true, false, 1), "a Full House, Kings full of Fours");
  // The translated pattern puts %2% before %1%, so the second pair comes first. The "%2%" returned
  // for Aces is inserted as it is, not expanded a second time.
  EXPECT_EQ(HandDescription(0x3EE55B, true, false, 2), "Zwei Paare, Fünfen und %2% (J)");
  EXPECT_EQ(HandName(0x2AAD94, 2, false), "ein Paar");
  EXPECT_EQ(LowText(kNoLow, 2), "Keins");
  SetLanguageLookup(nullptr);
  // Once the lookup is cleared, language 2 falls back to English as well.
  EXPECT_EQ(HandDescription(0x7DDD44, true, false, 2), "a Full House, Kings full of Fours");
}

}  // namespace
}  // namespace vl
