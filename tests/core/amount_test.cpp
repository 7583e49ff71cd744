/*
 * Tests the amount helpers on TAmount. The cases show that one chip is 10000 units and one cent is
 * 100 units, since "12" gives 12*kChip and "1500.50" gives 15005000. Parsing and formatting round
 * to the cent, half away from zero. Other cases cover short K/M/B forms, currency masks with a %1%
 * placeholder, and fixed-width number texts.
 */
#include "core/helpers/amount.h"

#include <gtest/gtest.h>

#include <limits>

#include "test_settings.h"

namespace vl {
namespace {

// -777 units is not a whole number of cents, and every parse result here is, so a returned
// fallback cannot be mistaken for a parsed amount.
constexpr TAmount kFallback = -777;
constexpr TAmount kMax = std::numeric_limits<TAmount>::max();

// For example, "12.346" rounds to 12.35, which is 1235 cents, or 123500 units; "0.005" rounds up
// to one cent, 100 units.
TEST(ParseAmount, ReadsAndRoundsToCents) {
  struct Case {
    const char* text;
    TAmount expected;
  } cases[] = {
      {"0", 0},
      {"12", 12 * kChip},
      {"1500.50", 15'005'000},
      {"12.346", 123'500},       // rounds up to the cent
      {"12.344", 123'400},
      {"12.345", 123'500},       // half away from zero
      {"0.005", 100},
      {"0.004999", 0},
      {"12.995", 130'000},       // cents carry into chips
      {"-1500.50", -15'005'000},  // the sign covers the fraction too
      {"-12.346", -123'500},
      {"-0.5", -5'000},
      {"-0", 0},
      {"+7", 70'000},
      {".5", 5'000},
      {"5.", 50'000},
      {"007.10", 71'000},
      {"  42.5 ", 425'000},      // surrounding blanks allowed
      {"\t3\n", 30'000},
      {"1e3", 1000 * kChip},      // exponent forms as a float reader takes them
      {"1.5E2", 150 * kChip},
      {"25e-1", 25'000},
      {"5e-3", 100},
      {"0e999999999", 0},
      {"1e-999999999", 0},
      {"0000000000000000000000000000001", kChip},  // leading zeros do not count
      {"1.00000000000000000000000000001", kChip},
      {"922337203685477.58", 9'223'372'036'854'775'800},  // largest whole-cent amount
      {"-922337203685477.58", -9'223'372'036'854'775'800},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseAmount(c.text, kFallback), c.expected) << c.text;
}

// Any text that is not wholly one number, including one with a thousands separator, a comma
// decimal or hex, gives the fallback, as does any value whose unit count would pass 64 bits.
TEST(ParseAmount, NonNumbersAndOutOfRangeGiveTheDefault) {
  const char* cases[] = {
      "",        "abc",        " ",       ".",         "-",          "+-1",        "1.2.3",
      "1,500",   "1 000",      "12abc",   "0x10",      "1e",         "1e+",        "e5",
      "nan",     "inf",        "- 5",     "12,50",
      "1e30",                                 // far too large
      "9223372036854775807",                  // fits 64 bits, not as chips
      "1234567890123456789012345",            // 25 digits
      "922337203685477.59",                   // just past the range
      "-922337203685477.59",
      "92233720368547.759e1",                 // the same through an exponent
      "1e999999999999999999999",
  };
  for (const char* text : cases) EXPECT_EQ(ParseAmount(text, kFallback), kFallback) << text;
  // With no second argument the fallback is 0.
  EXPECT_EQ(ParseAmount("abc"), 0);  // default default
}

// Whole amounts show no decimals, and any other amount shows exactly two. For example, 19999 units
// is 1.9999 chips, which rounds to 2.00 and is shown as "2"; -49 rounds to zero and gives a plain
// "0".
TEST(FormatAmount, TwoDecimalsOnlyWithAFraction) {
  struct Case {
    TAmount amount;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {1500 * kChip, "1500"},
      // Every count of whole digits.
      {9 * kChip, "9"},
      {10 * kChip, "10"},
      {99 * kChip, "99"},
      {100 * kChip + 100, "100.01"},
      {999 * kChip + 5'000, "999.50"},
      {9999 * kChip, "9999"},
      {10000 * kChip, "10000"},
      {-1000 * kChip, "-1000"},
      {123'000, "12.30"},
      {120'000, "12"},
      {125'000, "12.50"},
      {100, "0.01"},
      {-30'000, "-3"},
      {-5'000, "-0.50"},
      {123'450, "12.35"},  // stray sub-cent digits round like parsing
      {1, "0"},            // rounds to nothing: no "-0" or "0.00"
      {-49, "0"},
      {19'999, "2"},
      {kMax, "922337203685477.58"},
      {std::numeric_limits<TAmount>::min(), "-922337203685477.58"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatAmount(c.amount), c.expected) << c.amount;
}

TEST(FormatAmount, RoundTripsThroughParse) {
  for (TAmount a : {TAmount{0}, TAmount{100}, TAmount{-15'005'000}, TAmount{9'999'900},
                    TAmount{9'223'372'036'854'775'800}}) {
    EXPECT_EQ(ParseAmount(FormatAmount(a), kFallback), a) << a;
  }
}

// The table gives hundredths of a chip, and the loop multiplies by 100 to get units. Up to 9999
// chips are shown plainly; from 10000 a K, M or B form is used, and the decimals are dropped when
// they are zero.
TEST(FormatAmountShort, ScalesFromTenThousandChips) {
  struct Case {
    TAmount chips100;  // amount in hundredths of a chip
    const char* expected;
  } cases[] = {
      {999'900, "9999"},
      {1'000'000, "10K"},
      {1'250'000, "12.50K"},
      {99'990'000, "999.90K"},
      {150'000'000, "1.50M"},
      {100'000'000, "1M"},
      {123'456'700, "1.23M"},
      {200'000'000'000, "2B"},
      {250'000'000'000, "2.50B"},
      {1'234, "12.34"},
      {-150'000'000, "-1500000"},  // only positive amounts are shortened
      {0, "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatAmountShort(c.chips100 * 100), c.expected) << c.chips100;
  }
}

// Every %1% in a mask is replaced by the amount. A mask with no placeholder, or an empty one,
// gives the bare amount, as the "pts" setting at 720 shows.
TEST(FormatCurrency, PutsTheAmountIntoTheMask) {
  EXPECT_EQ(FormatCurrencyWith("$%1%", 125'000), "$12.50");
  EXPECT_EQ(FormatCurrencyWith("%1% gold", 10'000), "1 gold");
  EXPECT_EQ(ApplyCurrencyMaskWith("%1% (%1%)", "5"), "5 (5)");
  EXPECT_EQ(ApplyCurrencyMaskWith("no place holder", "5"), "5");
  EXPECT_EQ(ApplyCurrencyMaskWith("", "5"), "5");

  // Without settings both masks are the plain "%1%".
  EXPECT_EQ(FormatCurrency(true, 125'000), "12.50");
  // settings supplies FormatPrimary and FormatSecondary; before it exists both masks are the plain
  // %1%.
  testing::MapSettings settings;
  settings.Set("FormatPrimary", "$%1%");
  settings.Set("FormatSecondary", "%1% pts");
  EXPECT_EQ(FormatCurrency(true, 125'000), "$12.50");
  EXPECT_EQ(FormatCurrency(false, 125'000), "12.50 pts");
  EXPECT_EQ(ApplyCurrencyMask(false, "1.50M"), "1.50M pts");
  settings.Set("FormatSecondary", "pts");
  EXPECT_EQ(FormatCurrency(false, 125'000), "12.50");
}

TEST(NumberTexts, FixedFormsAndPadding) {
  // FormatNumber2 always shows two decimals with comma groups; -1 unit rounds to zero and shows no
  // sign.
  EXPECT_EQ(FormatNumber2(0), "0.00");
  EXPECT_EQ(FormatNumber2(123 * kChip), "123.00");
  EXPECT_EQ(FormatNumber2(1234 * kChip), "1,234.00");
  EXPECT_EQ(FormatNumber2(12'345'675'000), "1,234,567.50");
  EXPECT_EQ(FormatNumber2(-1'000'000 * kChip), "-1,000,000.00");
  EXPECT_EQ(FormatNumber2(-1), "0.00");
  EXPECT_EQ(FormatNumber2(kMax), "922,337,203,685,477.58");

  EXPECT_EQ(FormatFixed(0.05, 2), "0.05");
  EXPECT_EQ(FormatFixed(12.345678, 1), "12.3");
  EXPECT_EQ(FormatFixed(66.66666, 1), "66.7");
  EXPECT_EQ(FormatFixed(0, 1), "0.0");
  // 2.5 rounds away from zero to "3", and -0.001 rounds to zero and gives "0.00" with no minus
  // sign.
  EXPECT_EQ(FormatFixed(2.5, 0), "3");
  EXPECT_EQ(FormatFixed(-0.05, 2), "-0.05");
  EXPECT_EQ(FormatFixed(-0.001, 2), "0.00");
  EXPECT_EQ(FormatFixed(1e20, 1), "100000000000000000000.0");

  EXPECT_EQ(FormatThousandths(1500), "1.500");
  EXPECT_EQ(FormatThousandths(5), "0.005");
  EXPECT_EQ(FormatThousandths(0), "0.000");
  EXPECT_EQ(FormatThousandths(-1234), "-1.234");

  EXPECT_EQ(Pad2(5), "05");
  EXPECT_EQ(Pad2(12), "12");
  // Padding only adds zeros: 123 keeps all three digits.
  EXPECT_EQ(Pad2(123), "123");
  EXPECT_EQ(Pad3(7), "007");
  EXPECT_EQ(Pad3(42), "042");
  EXPECT_EQ(FormatMinSec(185), "3:05");
  EXPECT_EQ(FormatMinSec(59), "0:59");
  EXPECT_EQ(FormatMinSec(3600), "60:00");
  // Negative seconds give a leading minus on the whole text: -65 is "-1:05".
  EXPECT_EQ(FormatMinSec(-65), "-1:05");
  EXPECT_EQ(FormatHex8(0), "00000000");
  EXPECT_EQ(FormatHex8(0xABC), "00000ABC");
  EXPECT_EQ(FormatHex8(0xDEADBEEF), "DEADBEEF");
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

// What a player types as an amount: whole cents only, no sign or exponent.
TEST(ParseChipAmountTest, AcceptsPlainAmountsAndRefusesEverythingElse) {
  const std::pair<const char*, TAmount> accepted[] = {
      {"1", kChip}, {"0.01", 100}, {"12.5", 125000}, {" 7 ", 7 * kChip}, {"0", 0}, {"007.10", 71000},
  };
  for (const auto& [text, value] : accepted) EXPECT_EQ(ParseChipAmount(text), value) << text;
  // Only digits with at most two decimals are taken, with no sign, exponent, bare leading or
  // trailing point, or separator. "922337203685477" is refused although ParseAmount accepts values
  // up to 922337203685477.58.
  const char* refused[] = {"", " ", "1.", ".5", "1,000", "1.001", "-1", "+1", "1e3", "0x10", "1 2", "abc",
                           "922337203685477"};
  for (const char* text : refused) EXPECT_EQ(ParseChipAmount(text), std::nullopt) << text;
}

}  // namespace
}  // namespace vl
