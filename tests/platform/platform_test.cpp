#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/entropy.h"
#include "platform/stacktrace.h"
#include "platform/thread.h"

namespace vl {
namespace {

// Runs a test body with TZ set to a given zone, restoring the old one after.
class ScopedTz {
 public:
  explicit ScopedTz(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTz() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(CivilTime, RoundTripsAcrossCalendarEdges) {
  const CivilTime cases[] = {
      {1970, 1, 1, 0, 0, 0, 0},   {1969, 12, 31, 23, 59, 59, 999}, {2000, 2, 29, 12, 0, 0, 5},
      {2024, 12, 31, 23, 59, 59, 0}, {1, 1, 1, 0, 0, 0, 0},         {9999, 12, 31, 23, 59, 59, 999},
  };
  for (const auto& c : cases) {
    auto t = TryEncodeDateTime(c);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(DecodeDateTime(*t), c) << c.year << "-" << c.month << "-" << c.day;
  }
  EXPECT_EQ(EncodeDateTime(1970, 1, 2), kMsPerDay);
  EXPECT_FALSE(TryEncodeDateTime({2023, 2, 29}).has_value());
  EXPECT_FALSE(TryEncodeDateTime({2024, 13, 1}).has_value());
  EXPECT_FALSE(TryEncodeDateTime({2024, 1, 1, 24}).has_value());
  EXPECT_EQ(DayOfWeek(EncodeDateTime(2026, 12, 12)), 6);  // a Saturday
  EXPECT_EQ(DateOf(EncodeDateTime(1969, 12, 31, 13)), EncodeDateTime(1969, 12, 31));
}

TEST(TimeZone, ConvertsAndDetectsDaylightSavingGap) {
  ScopedTz tz("America/New_York");
  // Winter: UTC-5; summer: UTC-4.
  EXPECT_EQ(UtcToLocal(EncodeDateTime(2024, 1, 15, 17, 30)), EncodeDateTime(2024, 1, 15, 12, 30));
  EXPECT_EQ(LocalToUtc(EncodeDateTime(2024, 7, 4, 8, 0, 0, 250)), EncodeDateTime(2024, 7, 4, 12, 0, 0, 250));
  // 2024-03-10 02:30 does not exist in New York.
  EXPECT_FALSE(LocalToUtc(EncodeDateTime(2024, 3, 10, 2, 30)).has_value());
  EXPECT_TRUE(LocalToUtc(EncodeDateTime(2024, 3, 10, 3, 30)).has_value());
}

TEST(Clock, ManualClockDrivesNowAndTicks) {
  ManualClock manual(EncodeDateTime(2025, 6, 1, 10, 0), 5000);
  {
    ScopedClock scope(manual);
    ScopedTz tz("UTC");
    EXPECT_EQ(NowUtc(), EncodeDateTime(2025, 6, 1, 10, 0));
    EXPECT_EQ(NowLocal(), EncodeDateTime(2025, 6, 1, 10, 0));
    EXPECT_EQ(TickCount(), 5000u);
    manual.Advance(1500);
    EXPECT_EQ(TickCount(), 6500u);
    EXPECT_EQ(NowUtc(), EncodeDateTime(2025, 6, 1, 10, 0, 1, 500));
  }
  // Back on the system clock.
  EXPECT_GT(NowUtc(), EncodeDateTime(2025, 1, 1));
}

TEST(ThreadName, KeepsFullNameAndCutsKernelName) {
  std::string full, kernel;
  std::thread t([&] {
    SetThreadName("VL_Ring (Table Number One)");
    full = ThreadName();
    kernel = KernelThreadName();
  });
  t.join();
  EXPECT_EQ(full, "VL_Ring (Table Number One)");
  EXPECT_EQ(kernel, "VL_Ring (Table ");
  // A two-byte character straddling byte 15 is left out whole.
  EXPECT_EQ(KernelNameOf("VL_Ring (Table\xC3\xA9s)"), "VL_Ring (Table");
  EXPECT_EQ(KernelNameOf("VL_Log"), "VL_Log");
}

[[gnu::noinline]] std::string TraceFromHere() { return StackTraceLine(); }

TEST(StackTrace, ListsDemangledFramesOnOneLine) {
  const std::string line = TraceFromHere();
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_NE(line.find(" - "), std::string::npos);
  const std::string multi = StackTrace();
  EXPECT_NE(multi.find('\n'), std::string::npos);
}

TEST(Entropy, KernelBytesDiffer) {
  unsigned char a[32] = {}, b[32] = {};
  KernelRandomBytes(a, sizeof a);
  KernelRandomBytes(b, sizeof b);
  EXPECT_NE(std::string(reinterpret_cast<char*>(a), 32), std::string(reinterpret_cast<char*>(b), 32));
}

}  // namespace
}  // namespace vl
