/*
 * Checks the card code scheme and card list text. Codes 1 to 52 map to a rank and suit and back
 * through their text. List text stops at the first empty place, shows seven cards at most and can
 * hide cards through a mask.
 */
#include "rules/cards.h"

#include <gtest/gtest.h>

#include <vector>

namespace vl {
namespace {

TEST(Cards, CodesAndTexts) {
  EXPECT_EQ(CardText(1), "2c");
  EXPECT_EQ(CardText(4), "2s");
  EXPECT_EQ(CardText(5), "3c");
  EXPECT_EQ(CardText(35), "Th");
  EXPECT_EQ(CardText(52), "As");
  EXPECT_EQ(CardText(0), "");
  EXPECT_EQ(CardText(53), "??");
  EXPECT_EQ(CardText(54), "");
  EXPECT_EQ(kCardSuitChar[0], 'x');
  EXPECT_EQ(kCardRankChar[0], '0');
  EXPECT_EQ(kCardRank[0], 0);
  for (int rank = 2; rank <= 14; ++rank) {
    for (int suit = 0; suit < 4; ++suit) {
      const Card c = MakeCard(rank, suit);
      // Codes run rank by rank from 1. For 35, taking off the one gives 34, so the rank is 34/4+2
      // = 10 and the suit is 34%4 = 2, which prints as "Th".
      ASSERT_EQ(c, (rank - 2) * 4 + suit + 1);
      ASSERT_EQ(CardRank(c), rank);
      ASSERT_EQ(kCardRank[c], rank);
      ASSERT_EQ(CardSuit(c), suit);
      ASSERT_EQ(ParseCard(CardText(c)), c);
    }
  }
  EXPECT_EQ(ParseCard("1c"), kNoCard);
  EXPECT_EQ(ParseCard("Ax"), kNoCard);
  EXPECT_EQ(ParseCard("A"), kNoCard);
}

TEST(Cards, ListText) {
  struct Case {
    std::vector<Card> cards;
    std::string showMask;
    std::string expected;
  };
  const Case cases[] = {
      {{1, 52, 53}, "", "[2c As ??]"},
      {{1, 52, 0, 5}, "", "[2c As]"},  // stops at the first empty place
      {{}, "", "[]"},
      {{0, 5}, "", "[]"},
      {{1, 2, 3, 4, 5, 6, 7, 8}, "", "[2c 2d 2h 2s 3c 3d 3h]"},  // seven at most
      {{1, 52, 35}, "udu", "[2c ?? Th]"},
      {{1, 52}, "d", "[?? As]"},
  };
  for (const auto& c : cases) EXPECT_EQ(CardListText(c.cards, c.showMask), c.expected) << c.expected;
}

}  // namespace
}  // namespace vl
