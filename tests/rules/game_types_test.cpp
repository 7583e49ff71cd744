/*
 * Tests the rules keyed on game names. It covers the fixed list of 44 names and its lookup, the
 * yes/no questions and short codes for one name, and language keys and display names. It also
 * covers comma-separated rotation lists, stakes derived per game, fixed-limit bet sizes and the
 * mixed-game rotation. The functions take plain names or a TStakes value and share no state,
 * except in the rotation helper, which feeds each step's index into the next step.
 */
#include "rules/game_types.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vl {
namespace {

TEST(GameTypes, ListOrderAndLookup) {
  // The playable list has two names fewer, and indexes 42 and 43 hold the two mixed entries.
  ASSERT_EQ(GameNames().size(), 44u);
  ASSERT_EQ(PlayableGameNames().size(), 42u);
  EXPECT_EQ(GameName(0), "Limit Hold'em");
  EXPECT_EQ(GameName(4), "Pot Limit 6+Hold'em");
  EXPECT_EQ(GameName(31), "Limit Courchevel");
  EXPECT_EQ(GameName(41), "Limit Stud Hi-Lo");
  EXPECT_EQ(GameName(43), "Mixed Choice");
  // One past the end yields an empty name.
  EXPECT_EQ(GameName(44), "");
  // The lookup ignores case, so "LIMIT STUD" finds index 40.
  EXPECT_EQ(GameIndex("LIMIT STUD"), 40);
  EXPECT_EQ(GameIndex("mixed"), 42);
  EXPECT_EQ(GameIndex("Limit 6+Hold'em"), -1);  // no fixed-limit 6+ game
  EXPECT_EQ(GameIndex(""), -1);
}

// Expected answers for one name. holeCards is the OmahaHoleCards result, which is 4 for names that
// are not Omaha as well.
struct TNameCase {
  const char* name;
  bool holdem, sixPlus, omaha, courchevel;
  int holeCards;
  bool stud, razz, hiLo, fixed, cap, mixed;
  const char* shortType;
  const char* shortLimit;
};

TEST(GameTypes, QuestionsAndShortCodes) {
  // ShortType gives "error" for mixed and unknown names, and ShortLimit gives an empty string for
  // them. The lowercase hold'em name fails every question, yet its ShortType is still "holdem".
  const TNameCase cases[] = {
      {"Pot Limit 6+Hold'em", true, true, false, false, 4, false, false, false, false, false, false, "holdem", "pot"},
      {"Limit Hold'em", true, false, false, false, 4, false, false, false, true, false, false, "holdem", "fixed"},
      {"Limit Courchevel Hi-Lo", false, false, true, true, 5, false, false, true, true, false, false, "omaha5", "fixed"},
      {"No Limit Omaha-6 Hi-Lo", false, false, true, false, 6, false, false, true, false, false, false, "omaha6", "no"},
      {"Cap Limit Omaha-5", false, false, true, false, 5, false, false, false, false, true, false, "omaha5", "cap"},
      {"Pot Limit Omaha Hi-Lo", false, false, true, false, 4, false, false, true, false, false, false, "omaha", "pot"},
      {"Limit Razz", false, false, false, false, 4, true, true, false, true, false, false, "razz", "fixed"},
      {"Limit Stud Hi-Lo", false, false, false, false, 4, true, false, true, true, false, false, "stud", "fixed"},
      {"Mixed", false, false, false, false, 4, false, false, false, false, false, true, "error", ""},
      {"Mixed Choice", false, false, false, false, 4, false, false, false, false, false, true, "error", ""},
      // The questions read the name as written; the index lookup ignores case.
      {"no limit hold'em", false, false, false, false, 4, false, false, false, false, false, false, "holdem", ""},
      {"Badugi", false, false, false, false, 4, false, false, false, false, false, false, "error", ""},
  };
  for (const auto& c : cases) {
    // Tags each failure with the name under test.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsHoldemGame(c.name), c.holdem);
    EXPECT_EQ(IsSixPlusGame(c.name), c.sixPlus);
    EXPECT_EQ(IsOmahaGame(c.name), c.omaha);
    EXPECT_EQ(IsCourchevelGame(c.name), c.courchevel);
    EXPECT_EQ(OmahaHoleCards(c.name), c.holeCards);
    EXPECT_EQ(IsStudGame(c.name), c.stud);
    EXPECT_EQ(IsRazzGame(c.name), c.razz);
    EXPECT_EQ(IsHiLoGame(c.name), c.hiLo);
    EXPECT_EQ(IsFixedLimitGame(c.name), c.fixed);
    EXPECT_EQ(IsCapLimitGame(c.name), c.cap);
    EXPECT_EQ(IsMixedType(c.name), c.mixed);
    EXPECT_EQ(ShortType(c.name), c.shortType);
    EXPECT_EQ(ShortLimit(c.name), c.shortLimit);
  }
}

TEST(GameTypes, MixedTablesReportTheirCurrentGame) {
  const std::vector<std::string> list = {"Limit Hold'em", "Pot Limit Omaha", "Limit Razz", "Limit Stud",
                                         "No Limit Courchevel"};
  // A mixed table reports list[index], and the short type follows that game. A table that is not
  // mixed reports its own name whatever the index is.
  EXPECT_EQ(CurrentGame("Mixed", list, 2), "Limit Razz");
  EXPECT_EQ(ShortType(CurrentGame("Mixed", list, 2)), "razz");
  EXPECT_EQ(CurrentGame("No Limit Hold'em", list, 2), "No Limit Hold'em");
  // For this five-game list ShortMix gives "horso" when its flag is set, and an empty string
  // otherwise.
  EXPECT_EQ(ShortMix(true, list), "horso");
  EXPECT_EQ(ShortMix(false, list), "");

  // A straddle needs the flag to be set and is refused in stud and razz.
  EXPECT_TRUE(StraddleOk(true, "No Limit Hold'em"));
  EXPECT_TRUE(StraddleOk(true, "Pot Limit Omaha-5"));
  EXPECT_FALSE(StraddleOk(true, "Limit Stud"));
  EXPECT_FALSE(StraddleOk(true, "Limit Razz"));
  EXPECT_FALSE(StraddleOk(false, "No Limit Hold'em"));
}

TEST(GameTypes, DisplayNames) {
  // Per these rows, a key is "Game" followed by the name's words with spaces and punctuation
  // removed; "6+" becomes a trailing 6. An unknown name gets an empty key.
  const std::pair<const char*, const char*> keys[] = {
      {"Limit Hold'em", "GameLimitHoldem"},
      {"Pot Limit 6+Hold'em", "GamePotLimitHoldem6"},
      {"No Limit Omaha-5 Hi-Lo", "GameNoLimitOmaha5HiLo"},
      {"Cap Limit Courchevel", "GameCapLimitCourchevel"},
      {"Limit Stud Hi-Lo", "GameLimitStudHiLo"},
      {"Mixed", "GameMixed"},
      {"Mixed Choice", "GameMixedChoice"},
      {"Badugi", ""},
  };
  for (const auto& [name, key] : keys) EXPECT_EQ(GameLangKey(name), key) << name;

  // English names shorten No, Pot and Cap Limit to NL, PL and CL, keep plain "Limit", restore the
  // case of a lowercase name and give "?" for an unknown name.
  const std::pair<const char*, const char*> english[] = {
      {"No Limit Hold'em", "NL Hold'em"},
      {"Pot Limit 6+Hold'em", "PL 6+Hold'em"},
      {"Cap Limit Courchevel Hi-Lo", "CL Courchevel Hi-Lo"},
      {"Limit Omaha-5 Hi-Lo", "Limit Omaha-5 Hi-Lo"},
      {"limit razz", "Limit Razz"},
      {"Mixed Choice", "Mixed Choice"},
      {"Badugi", "?"},
  };
  for (const auto& [name, text] : english) {
    EXPECT_EQ(GameEnglishName(name), text) << name;
    // Without a lookup, language 3 yields the English name.
    EXPECT_EQ(GameDisplayName(name, 3), text) << name;
  }

  // Every listed name has its own non-empty key.
  std::set<std::string> distinct;
  for (auto name : GameNames()) distinct.insert(GameLangKey(name));
  EXPECT_EQ(distinct.size(), 44u);
  EXPECT_FALSE(distinct.count(""));

  // This fake lookup echoes the key and language, so the result shows exactly what GameDisplayName
  // passed to it. An unknown name gives "?" without calling the lookup.
  const TGameTextLookup lookup = [](std::string_view key, int language) {
    return std::string(key) + "#" + std::to_string(language);
  };
  EXPECT_EQ(GameDisplayName("Limit Razz", 2, lookup), "GameLimitRazz#2");
  EXPECT_EQ(GameDisplayName("Badugi", 2, lookup), "?");
  const std::vector<std::string> games = {"No Limit Hold'em", "Badugi", "Limit Stud"};
  // The result is a JSON array of display names in list order.
  EXPECT_EQ(GameListJson(games, 0), R"(["NL Hold'em","?","Limit Stud"])");
  EXPECT_EQ(GameListJson(games, 1, lookup), R"(["GameNoLimitHoldem#1","?","GameLimitStud#1"])");
}

struct TListCase {
  const char* list;
  int count;
  bool cap, fixed, pot, no, allFixed, flop, sixPlusHold, sixPlus, omaha5, omaha6, courchevel, stud;
};

TEST(GameTypes, ListTests) {
  // Names in a list are split on commas, trimmed of spaces and matched ignoring case. An empty
  // list counts 0 and is not all fixed. Cap limit does not count as fixed limit.
  const TListCase cases[] = {
      {"", 0, false, false, false, false, false, false, false, false, false, false, false, false},
      {"Limit Razz, limit stud", 2, false, true, false, false, true, false, false, false, false, false, false, true},
      {"Cap Limit Hold'em,No Limit 6+Hold'em", 2, true, false, false, true, false, true, true, true, false, false,
       false, false},
      {"Pot Limit Omaha-5 Hi-Lo, Limit Omaha-6", 2, false, true, true, false, false, true, false, false, true, true,
       false, false},
      {"No Limit Courchevel", 1, false, false, false, true, false, true, false, false, false, false, true, false},
      {" Limit Hold'em , Limit Omaha,Limit Stud", 3, false, true, false, false, true, true, false, false, false, false,
       false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(GameListCount(c.list), c.count);
    EXPECT_EQ(ListHasCapLimit(c.list), c.cap);
    EXPECT_EQ(ListHasFixedLimit(c.list), c.fixed);
    EXPECT_EQ(ListHasPotLimit(c.list), c.pot);
    EXPECT_EQ(ListHasNoLimit(c.list), c.no);
    EXPECT_EQ(ListAllFixedLimit(c.list), c.allFixed);
    EXPECT_EQ(ListHasFlopGame(c.list), c.flop);
    EXPECT_EQ(ListHasSixPlusHoldem(c.list), c.sixPlusHold);
    EXPECT_EQ(ListHasSixPlus(c.list), c.sixPlus);
    EXPECT_EQ(ListHasOmaha5(c.list), c.omaha5);
    EXPECT_EQ(ListHasOmaha6(c.list), c.omaha6);
    EXPECT_EQ(ListHasCourchevel(c.list), c.courchevel);
    EXPECT_EQ(ListHasStudOrRazz(c.list), c.stud);
  }
}

TEST(GameTypes, RotationListsAreNormalised) {
  // Unknown names, mixed entries and empty items are dropped. The rest are written in their listed
  // case and joined with ", ".
  EXPECT_EQ(NormalizeGameList("Limit Razz,limit stud ,Badugi"), "Limit Razz, Limit Stud");
  EXPECT_EQ(NormalizeGameList("Mixed, no limit HOLD'EM,,"), "No Limit Hold'em");
  EXPECT_EQ(NormalizeGameList(""), "");
  // Only valid names are returned, and when none remain the result is the second argument alone.
  EXPECT_EQ(SplitGameList("limit razz, Badugi,Limit Stud", "Mixed"),
            (std::vector<std::string>{"Limit Razz", "Limit Stud"}));
  EXPECT_EQ(SplitGameList("", "Mixed Choice"), (std::vector<std::string>{"Mixed Choice"}));
  EXPECT_EQ(SplitGameList("Badugi", "Mixed"), (std::vector<std::string>{"Mixed"}));
}

struct TStakesCase {
  const char* game;
  double smallBlind, bigBlind, smallBet, ante, bringIn, chip;
  bool anteAll, mixed;
  double expectSmallBlind, expectBigBlind, expectAnte, expectMinStack;
};

// Converts an amount in currency to TAmount units of kChip, rounding half away from zero so that
// amounts such as 0.05 land on an exact count.
TAmount Chips(double v) { return static_cast<TAmount>(v * kChip + (v < 0 ? -0.5 : 0.5)); }

TEST(GameTypes, BlindsAntesAndMinimumStack) {
  // In limit hold'em and omaha the big blind equals the small bet. The small blind is half the
  // small bet, rounded down to a chip but never below one chip. Small bet 5 with chip 1 gives 2
  // and 5, and small bet 1 gives 1 and 1. A chip of 0.05 on a 0.10 bet gives 0.05.
  const TStakesCase cases[] = {
      {"Limit Hold'em", 10, 20, 5, 0, 0, 1, false, false, 2, 5, 0, 5},
      {"Limit Hold'em", 10, 20, 1, 0, 0, 1, false, false, 1, 1, 0, 1},
      {"Limit Omaha", 10, 20, 0.10, 0, 0, 0.05, false, false, 0.05, 0.10, 0, 0.10},
      // A smallest chip of 0 counts as one cent instead of dividing by zero.
      {"Limit Omaha", 10, 20, 5, 0, 0, 0, false, false, 2.50, 5, 0, 5},
      {"Limit Omaha", 10, 20, 0.01, 0, 0, 0, false, false, 0.01, 0.01, 0, 0.01},
      {"No Limit Hold'em", 10, 20, 40, 5, 0, 1, false, false, 10, 20, 0, 20},
      {"No Limit Hold'em", 10, 20, 40, 5, 0, 1, true, false, 10, 20, 5, 25},
      {"Pot Limit 6+Hold'em", 10, 20, 40, 5, 0, 1, false, false, 0, 0, 5, 10},
      {"Limit Stud", 10, 20, 4, 1, 2, 1, false, false, 2, 4, 1, 3},
      {"Limit Stud", 10, 20, 4, 1, 2, 1, false, true, 2, 4, 1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.game) + " small bet " + std::to_string(c.smallBet) + " chip " +
                 std::to_string(c.chip));
    TStakes s;
    s.smallBlind = Chips(c.smallBlind);
    s.bigBlind = Chips(c.bigBlind);
    s.smallBet = Chips(c.smallBet);
    // Every row sets the big bet to twice the small bet.
    s.bigBet = 2 * s.smallBet;
    s.ante = Chips(c.ante);
    s.bringIn = Chips(c.bringIn);
    s.smallestChip = Chips(c.chip);
    s.anteAll = c.anteAll;
    EXPECT_EQ(CurrentSmallBlind(c.game, s), Chips(c.expectSmallBlind));
    EXPECT_EQ(CurrentBigBlind(c.game, s), Chips(c.expectBigBlind));
    EXPECT_EQ(CurrentAnte(c.game, s), Chips(c.expectAnte));
    // No limit keeps the given blinds. The ante counts only with anteAll, and it then adds to the
    // minimum stack: 20 + 5 = 25. The 6+ row has no blinds, ante 5 and minimum 10. The stud row
    // needs 3, or 5 on a mixed table.
    EXPECT_EQ(MinimumStack(c.game, c.mixed, s), Chips(c.expectMinStack));
  }
}

TEST(GameTypes, FixedLimitBetUnits) {
  TStakes s;
  s.smallBet = Chips(2);
  s.bigBet = Chips(4);
  const TAmount expected[] = {Chips(2), Chips(2), Chips(4), Chips(4), Chips(4)};
  // Stud has five rounds and Hold'em four. The first two rounds use the small bet and later rounds
  // the big bet.
  for (int round = 0; round < 5; ++round) EXPECT_EQ(FixedLimitBet("Limit Stud", round, s), expected[round]);
  for (int round = 0; round < 4; ++round)
    EXPECT_EQ(FixedLimitBet("Limit Hold'em", round, s), expected[round]) << round;

  // The big bet on fourth street (round 1) is allowed only in Limit Stud, and only when the flag
  // is set.
  EXPECT_TRUE(BigBetAllowedOnFourth("Limit Stud", 1, true));
  EXPECT_FALSE(BigBetAllowedOnFourth("Limit Stud", 1, false));
  EXPECT_FALSE(BigBetAllowedOnFourth("Limit Stud", 2, true));
  EXPECT_FALSE(BigBetAllowedOnFourth("Limit Razz", 1, true));
  EXPECT_FALSE(BigBetAllowedOnFourth("Limit Stud Hi-Lo", 1, true));
  EXPECT_FALSE(BigBetAllowedOnFourth("Limit Hold'em", 1, true));
}

// Plays hand counts through the rotation and lists the index of each hand.
std::vector<int> RotationIndexes(int mixedHands, int seats, int listLength, int hands) {
  std::vector<int> out;
  // MixCap gives the number of hands per game. Per the tests below, setting 0 at six seats gives 6
  // and setting 2 at nine seats gives 2.
  const int cap = MixCap(mixedHands, seats);
  int index = 0;
  for (int count = 0; count < hands; ++count) {
    // Each step takes the previous index and returns the next one. newGameDue marks the first hand
    // of each block of cap hands. With cap 6 and three games, the index moves at counts 6, 12 and
    // 18 and wraps from 2 back to 0.
    const TMixedStep step = MixedRotation(count, cap, index, listLength);
    EXPECT_EQ(step.newGameDue, count % cap == 0);
    index = step.nextIndex;
    out.push_back(index);
  }
  return out;
}

TEST(GameTypes, MixedRotation) {
  // MixedHands 0 at a 6-seat table: a new game every 6 hands.
  EXPECT_EQ(RotationIndexes(0, 6, 3, 20),
            (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 0, 0}));
  // With cap 2 over two games, the index switches every second hand and wraps from 1 to 0.
  EXPECT_EQ(RotationIndexes(2, 9, 2, 7), (std::vector<int>{0, 0, 1, 1, 0, 0, 1}));
  // A table that emptied starts again from the first game.
  EXPECT_EQ(MixedRotation(0, 4, 2, 3).nextIndex, 0);
  // The position within a block is count % cap + 1, so 11 gives 6 and 12 starts again at 1.
  EXPECT_EQ(MixedBlockPosition(0, 6), 1);
  EXPECT_EQ(MixedBlockPosition(11, 6), 6);
  EXPECT_EQ(MixedBlockPosition(12, 6), 1);

  // playing[i] describes seat i + 1. The next chooser is the next playing seat after the given
  // one, wrapping around: from 3 it is 6 and from 6 it is 1.
  const bool playing[] = {true, false, true, false, false, true};
  EXPECT_EQ(NextMixedChooser(3, playing), 6);
  EXPECT_EQ(NextMixedChooser(6, playing), 1);
  EXPECT_EQ(NextMixedChooser(0, playing), 1);
  EXPECT_EQ(NextMixedChooser(1, playing), 3);
  const bool nobody[] = {false, false, false};
  // With no seat playing, the given seat comes back unchanged.
  EXPECT_EQ(NextMixedChooser(2, nobody), 2);

  // A choice inside [0, count) is kept. A choice of 3 or -1 falls back to the middle argument.
  EXPECT_EQ(MixedChoiceIndex(2, 1, 3), 2);
  EXPECT_EQ(MixedChoiceIndex(3, 1, 3), 1);
  EXPECT_EQ(MixedChoiceIndex(-1, 1, 3), 1);
}

}  // namespace
}  // namespace vl
