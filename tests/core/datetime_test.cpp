/*
 * Tests the fixed-width date/time text helpers. FormatDateTime writes a prefix of the 23-character
 * pattern, and ParseDateTime reads digits at fixed places. IsDateTimeText checks the 16-character
 * form, and LocalTextToUtc converts local text under a pinned time zone. Invalid or unconvertible
 * input comes back as 0 or as zero text of the requested length.
 */
#include "core/helpers/datetime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vl {
namespace {

// Length is how many characters of the full pattern are kept; any length above 23 gives the whole
// text, and zero or less gives an empty one.
TEST(FormatDateTime, CutsThePatternToLength) {
  const TDateTime t = EncodeDateTime(2024, 3, 7, 9, 5, 4, 32);
  struct Case {
    int length;
    const char* expected;
  } cases[] = {
      {23, "2024-03-07 09:05:04.032"}, {19, "2024-03-07 09:05:04"}, {16, "2024-03-07 09:05"},
      {10, "2024-03-07"},              {30, "2024-03-07 09:05:04.032"}, {0, ""},
      {-1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.length, t), c.expected) << c.length;
}

TEST(FormatDateTime, ZeroTimeIsTheZeroText) {
  EXPECT_EQ(FormatDateTime(19, 0), "0000-00-00 00:00:00");
  EXPECT_EQ(FormatDateTime(10, 0), "0000-00-00");
  EXPECT_EQ(FormatDateTime(23, 0), "0000-00-00 00:00:00.000");
}

// Fields are zero-padded and run from year down to milliseconds, so plain string comparison
// follows time order, even across the century change.
TEST(FormatDateTime, TextsSortInTimeOrder) {
  const TDateTime a = EncodeDateTime(1999, 12, 31, 23, 59, 59, 999);
  const TDateTime b = EncodeDateTime(2000, 1, 1);
  const TDateTime c = EncodeDateTime(2000, 1, 1, 0, 0, 0, 1);
  EXPECT_LT(FormatDateTime(23, a), FormatDateTime(23, b));
  EXPECT_LT(FormatDateTime(23, b), FormatDateTime(23, c));
}

// Each field is read from its fixed offset and separators are skipped, so a non-digit field reads
// as 0. In the time that only zeroes the field, but in the month it makes month 0, and any
// impossible date or time gives 0 overall.
TEST(ParseDateTime, ReadsFixedPlaces) {
  struct Case {
    const char* text;
    std::optional<CivilTime> expected;  // nullopt: gives 0
  } cases[] = {
      {"2024-03-07 09:05:04", CivilTime{2024, 3, 7, 9, 5, 4, 0}},
      {"2024-03-07 09:05:04.999", CivilTime{2024, 3, 7, 9, 5, 4, 0}},  // no milliseconds
      {"2024-03-07 09:05", CivilTime{2024, 3, 7, 9, 5, 0, 0}},
      {"2024-03-07", CivilTime{2024, 3, 7, 0, 0, 0, 0}},
      {"2024-03-07 xx:05:04", CivilTime{2024, 3, 7, 0, 5, 4, 0}},  // non-numeric part is 0
      {"2024/03/07T09.05.04", CivilTime{2024, 3, 7, 9, 5, 4, 0}},  // separators are not read
      {"2024-02-29 00:00:00", CivilTime{2024, 2, 29, 0, 0, 0, 0}},
      {"2023-02-29 00:00:00", std::nullopt},
      {"2024-13-01 00:00:00", std::nullopt},
      {"2024-00-10 00:00:00", std::nullopt},
      {"2024-01-01 24:00:00", std::nullopt},
      {"2024-01-01 10:60:00", std::nullopt},
      {"0000-00-00 00:00:00", std::nullopt},
      {"2024-x1-01", std::nullopt},  // month 0
      {"", std::nullopt},
      {"garbage", std::nullopt},
  };
  for (const auto& c : cases) {
    const TDateTime expected =
        c.expected ? EncodeDateTime(c.expected->year, c.expected->month, c.expected->day,
                                    c.expected->hour, c.expected->minute, c.expected->second)
                   : 0;
    EXPECT_EQ(ParseDateTime(c.text), expected) << c.text;
  }
}

// The round trip is exact only because t has no milliseconds, which length 19 would drop.
TEST(ParseDateTime, RoundTripsFormat) {
  const TDateTime t = EncodeDateTime(2031, 11, 30, 23, 59, 58);
  EXPECT_EQ(ParseDateTime(FormatDateTime(19, t)), t);
}

// Fields are range-checked but zero is allowed, so the all-zero text passes while month 13, day
// 32, hour 24 and minute 60 fail.
TEST(IsDateTimeText, AcceptsOnlyTheSixteenCharacterPattern) {
  struct Case {
    const char* text;
    bool expected;
  } cases[] = {
      {"2024-03-07 09:05", true},   {"0000-00-00 00:00", true},  {"2024-12-31 23:59", true},
      {"2024-13-07 09:05", false},  {"2024-03-32 09:05", false}, {"2024-03-07 24:05", false},
      {"2024-03-07 09:60", false},  {"2024-03-07 09:05:00", false}, {"2024-03-07 9:05", false},
      {"2024/03/07 09:05", false},  {"2024-03-07T09:05", false}, {"2024-03-07 09-05", false},
      {"2024-3a-07 09:05", false},  {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDateTimeText(c.text), c.expected) << c.text;
}

// Fixes TZ for the test and restores it afterwards.
class LocalTextToUtcInNewYork : public ::testing::Test {
 protected:
  // tzset makes the C library re-read TZ after setenv; without it, local-time conversions could
  // keep using the previous zone.
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", "America/New_York", 1);
    tzset();
  }
  // Puts TZ back, or removes it if it was unset, so later tests in the same process do not run in
  // New York time.
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Empty when TZ was unset, which keeps that case apart from TZ set to an empty string.
  std::optional<std::string> saved_;
};

// The offset is the one in force on that local date: 12:30:45 in January adds five hours, in July
// four. In July, 22:10 plus four hours is 02:10 the next day. The length applies to the UTC
// output, including the zero text.
TEST_F(LocalTextToUtcInNewYork, SubtractsTheOffsetInForce) {
  struct Case {
    const char* local;
    int length;
    const char* expected;
  } cases[] = {
      {"2024-01-15 12:30:45", 19, "2024-01-15 17:30:45"},  // EST, UTC-5
      {"2024-07-15 12:30:45", 19, "2024-07-15 16:30:45"},  // EDT, UTC-4
      {"2024-07-15 22:10:00", 16, "2024-07-16 02:10"},     // crosses midnight
      {"2024-07-15 22:10:00", 10, "2024-07-16"},
      {"2024-03-10 02:30:00", 19, "0000-00-00 00:00:00"},  // inside the spring-forward gap
      {"2024-03-10 02:30:00", 10, "0000-00-00"},
      {"0000-00-00 00:00:00", 19, "0000-00-00 00:00:00"},
      {"not a date", 16, "0000-00-00 00:00"},
      {"1969-12-31 19:00:00", 19, "0000-00-00 00:00:00"},  // converts to time zero
  };
  for (const auto& c : cases) EXPECT_EQ(LocalTextToUtc(c.local, c.length), c.expected) << c.local;
}

}  // namespace
}  // namespace vl
