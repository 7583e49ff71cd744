/*
 * Tests the schedule helpers that turn blinds text such as "10/20/0, 15/30/5" and payout text into
 * level and row lists, and that check, query and pick from them. Payout text is a list of rows
 * split by |, each an entrant range or single count followed by percentages, each optionally with
 * x and a place count. The parse functions are lenient and fill unreadable numbers with 0. The
 * Check functions return the first problem as text, or an empty string when the input passes, and
 * reject the same inputs that parsing would turn into zeros.
 */
#include "tourney/tourney_schedules.h"

#include <gtest/gtest.h>

#include <string>

namespace vl {
namespace {

TEST(BlindsSchedule, ParsesForgivingly) {
  struct TCase {
    std::string text;
    TBlindsSchedule levels;
  };
  // Spaces around any number are trimmed. Empty or blank text gives one fallback level of 1/2/0. A
  // trailing comma adds an all-zero level instead of being dropped. Blinds beyond 32 bits,
  // 5000000000 and 10000000000, are kept whole.
  const TCase cases[] = {
      {"10/20/0, 15/30/5", {{10, 20, 0}, {15, 30, 5}}},
      {" 10 / 20 / 0 ,15/30/ 5 ", {{10, 20, 0}, {15, 30, 5}}},
      {"", {{1, 2, 0}}},
      {"  ", {{1, 2, 0}}},
      // Unreadable or missing numbers count 0, as a stored row is not checked.
      {"10/x/0, 20/40", {{10, 0, 0}, {20, 40, 0}}},
      {"10/20/0,", {{10, 20, 0}, {0, 0, 0}}},
      {"5000000000/10000000000/0", {{5000000000, 10000000000, 0}}},
  };
  // The << c.text labels a failure with the input that caused it.
  for (const auto& c : cases) EXPECT_EQ(ParseBlindsSchedule(c.text), c.levels) << c.text;
  // The default schedule has 30 levels and ends at 125000/250000/12500.
  EXPECT_EQ(ParseBlindsSchedule(kDefaultBlinds).size(), 30u);
  EXPECT_EQ(ParseBlindsSchedule(kDefaultBlinds).back(), (TBlindLevel{125000, 250000, 12500}));
}

TEST(BlindsSchedule, ChecksEveryLevel) {
  struct TCase {
    std::string text;
    std::string message;
  };
  // Empty text passes, even though parsing it gives a fallback level. Each level needs exactly
  // three fields, so both 20/40 and 10/20/0/5 fail. A trailing comma fails on level 2, where
  // parsing would have read zeros. Fields must be whole numbers of 0 or more. The big blind must
  // be at least 1. A small blind of 0 is allowed, and an ante larger than both blinds passes
  // (0/20/25).
  const TCase cases[] = {
      {std::string(kDefaultBlinds), ""},
      {"", ""},
      {"10/20/0, 20/40/5", ""},
      {"10/20/0, 20/40", "Blinds schedule level 2 is invalid (small blind/big blind/ante)"},
      {"10/20/0/5", "Blinds schedule level 1 is invalid (small blind/big blind/ante)"},
      {"10/20/0,", "Blinds schedule level 2 is invalid (small blind/big blind/ante)"},
      {"10/ /0", "Blinds schedule level 1 is invalid (whole numbers of at least 0)"},
      {"10/20/-1", "Blinds schedule level 1 is invalid (whole numbers of at least 0)"},
      {"10/20.5/0", "Blinds schedule level 1 is invalid (whole numbers of at least 0)"},
      {"0/0/25", "Blinds schedule level 1 is invalid (the big blind must be at least 1)"},
      {"0/20/25", ""},
      {"30/20/0", "Blinds schedule level 1 is invalid (the small blind cannot exceed the big blind)"},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckBlindsSchedule(c.text), c.message) << c.text;
}

TEST(BlindsSchedule, AntesLevelsAndBringIn) {
  EXPECT_FALSE(BlindsHaveAntes(kDefaultBlinds));  // its first six levels have none
  // Each level needs a readable, non-zero ante, and spaces around it are allowed. One level with a
  // missing or unreadable ante makes the whole schedule false, and so does empty text.
  EXPECT_TRUE(BlindsHaveAntes("10/20/5, 20/40/ 10 "));
  EXPECT_FALSE(BlindsHaveAntes(""));
  EXPECT_FALSE(BlindsHaveAntes("10/20/5, 20/40"));
  EXPECT_FALSE(BlindsHaveAntes("10/20/5, 20/40/ten"));

  const TBlindsSchedule s = ParseBlindsSchedule("10/20/0, 15/30/5, 25/50/10");
  EXPECT_EQ(BlindsAtLevel(s, 1), (TBlindLevel{10, 20, 0}));
  EXPECT_EQ(BlindsAtLevel(s, 3), (TBlindLevel{25, 50, 10}));
  EXPECT_EQ(BlindsAtLevel(s, 4), (TBlindLevel{25, 50, 10}));  // the last level never ends
  // Level 0 is clamped to the first level, just as levels past the end stay on the last.
  EXPECT_EQ(BlindsAtLevel(s, 0), (TBlindLevel{10, 20, 0}));
  // An empty schedule gives the same 1/2/0 fallback level that parsing empty text yields.
  EXPECT_EQ(BlindsAtLevel({}, 2), (TBlindLevel{1, 2, 0}));
  // 50 at 30 percent is 50*30/100 = 15.
  EXPECT_EQ(BringInChips(50, 30), 15);
  // 25*30/100 = 7.5.
  EXPECT_EQ(BringInChips(25, 30), 7);  // rounded down
}

TEST(PayoutStructure, ParsesRowsAndRepeats) {
  // A single count such as 5 is read as the range 5-5. An x or X after a percentage gives the
  // number of places paid at that percentage.
  const TPayoutStructure p = ParsePayoutStructure("2-4, 100.00|5, 65, 35|201-400, 27.00, 0.75x10, 0.5X20|12345-99999, 1");
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0], (TPayoutRow{2, 4, {{100 * kChip, 1}}}));
  EXPECT_EQ(p[1], (TPayoutRow{5, 5, {{65 * kChip, 1}, {35 * kChip, 1}}}));
  // Percentages are held like chip amounts, so 27 is 27*kChip and 0.75 is 7500. The capital X in
  // 0.5X20 is read the same as x.
  EXPECT_EQ(p[2], (TPayoutRow{201, 400, {{27 * kChip, 1}, {7500, 10}, {5000, 20}}}));
  // Places adds up the counts: 1 + 10 + 20 = 31.
  EXPECT_EQ(p[2].Places(), 31);
  // The high count is read from at most 4 characters.
  EXPECT_EQ(p[3].lo, 12345);
  EXPECT_EQ(p[3].hi, 9999);
  // Empty text gives no rows and no fallback.
  EXPECT_EQ(ParsePayoutStructure("").size(), 0u);

  const TPayoutStructure def = ParsePayoutStructure(kDefaultPayout);
  ASSERT_EQ(def.size(), 11u);
  // Every default row must total exactly 100 percent, with each item counted as its percentage
  // times its place count.
  for (const auto& row : def) {
    TAmount total = 0;
    for (const auto& item : row.items) total += item.percent * item.count;
    EXPECT_EQ(total, 100 * kChip) << row.lo;
  }
  EXPECT_EQ(def.back().Places(), 100);
}

TEST(PayoutStructure, PicksTheRowForTheEntrants) {
  const TPayoutStructure p = ParsePayoutStructure("2-4, 100|5-7, 65, 35|10-20, 50, 30, 20");
  struct TCase {
    int entrants;
    int rowLo;  // 0: none
  };
  // Below the first row's low bound there is no row. Entrant counts of 8 and 9 fall between rows
  // and get the row with the highest low bound not above them, even though that row's high bound
  // is 7. The count 500 is above every row and gets the last one.
  const TCase cases[] = {{1, 0}, {2, 2}, {4, 2}, {5, 5}, {7, 5}, {8, 5}, {9, 5}, {10, 10}, {20, 10}, {500, 10}};
  for (const auto& c : cases) {
    const TPayoutRow* row = PickPayoutRow(p, c.entrants);
    // 0 in rowLo means that no row was picked.
    EXPECT_EQ(row ? row->lo : 0, c.rowLo) << c.entrants;
  }
}

TEST(PayoutStructure, ChecksEveryRow) {
  struct TCase {
    std::string text;
    std::string message;
  };
  // Ranges must lie within 1..9999 with low not above high. Rows must rise, each starting above
  // the previous row's high bound. Percentages allow at most two decimals. A place count must be a
  // number of at least 1. A row may total less than 100 (60+30) but not more (50+30+10*3 = 110). A
  // row may not pay more places than its low bound: 2-4 paying 3 places fails, while 3 paying 3
  // places passes.
  const TCase cases[] = {
      {std::string(kDefaultPayout), ""},
      {"", ""},
      {"2-4, 100|5-7, 60, 30", ""},
      {"2-4, 100|x-7, 65, 35", "Payout structure row 2 has an invalid entrant range (low-high, from 1 to 9999)"},
      {"4-2, 100", "Payout structure row 1 has an invalid entrant range (low-high, from 1 to 9999)"},
      {"0-4, 100", "Payout structure row 1 has an invalid entrant range (low-high, from 1 to 9999)"},
      {"2-10000, 100", "Payout structure row 1 has an invalid entrant range (low-high, from 1 to 9999)"},
      {"2-4, 100|4-7, 65, 35", "Payout structure row 2 must start above the entrant range of the row before it"},
      {"5-7, 65, 35|2-4, 100", "Payout structure row 2 must start above the entrant range of the row before it"},
      {"2-4", "Payout structure row 1 pays no place"},
      {"2-4, abc", "Payout structure row 1 has an invalid percentage"},
      {"2-4, -5", "Payout structure row 1 has an invalid percentage"},
      {"2-4, 50.125", "Payout structure row 1 has an invalid percentage"},
      {"2-4, ", "Payout structure row 1 has an invalid percentage"},
      {"20-40, 50x0", "Payout structure row 1 has an invalid place count"},
      {"20-40, 5xz", "Payout structure row 1 has an invalid place count"},
      {"20-40, 50, 30, 10x3", "Payout structure row 1 pays more than 100 percent"},
      {"2-4, 50, 30, 20|5-7, 65, 35", "Payout structure row 1 pays more places than its lowest entrant count"},
      {"2-4, 60, 40|5-7, 50, 30, 20", ""},
      {"3, 60, 30, 10", ""},
  };
  // CheckPayoutStructure reports only the first problem it meets.
  for (const auto& c : cases) EXPECT_EQ(CheckPayoutStructure(c.text), c.message) << c.text;
}

}  // namespace
}  // namespace vl
