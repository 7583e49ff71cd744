// The housekeeping timer's schedule over five minutes of a test clock that
// crosses local midnight: clock-minute work, one daily expiry, the minute
// work, and a failing step that leaves the next passes running.

#include <gtest/gtest.h>

#include <stdexcept>
#include <stdlib.h>
#include <time.h>

#include "core/helpers/datetime.h"
#include "core/logs/log_data.h"
#include "platform/clock.h"
#include "service/timer_thread.h"

namespace vl::testing {
namespace {

TEST(TimerThread, MinutesMidnightAndFailures) {
  setenv("TZ", "UTC", 1);
  tzset();
  ManualClock clock(EncodeDateTime(2025, 3, 1, 23, 58, 30), 1'000'000);
  ScopedClock scoped(clock);
  LogData().ClearErrorLog();

  std::vector<std::string> clockMinutes, expiries;
  int minutes = 0;
  TTimerWork work;
  work.clockMinute = [&] { clockMinutes.push_back(FormatDateTime(16, NowLocal()).substr(11)); };
  work.dailyExpiry = [&] { expiries.push_back(FormatDateTime(16, NowLocal())); };
  work.everyMinute = [&] {
    if (++minutes == 2) throw std::runtime_error("sweep failed");
  };
  TTimerThread timer(std::move(work), "2025-03-01", false);
  for (int second = 1; second <= 300; ++second) {
    clock.Advance(1000);
    timer.Pass(TickCount());
  }
  // Checked every ten seconds: the first check counts as a new minute.
  EXPECT_EQ(clockMinutes, (std::vector<std::string>{"23:58", "23:59", "00:00", "00:01", "00:02", "00:03"}));
  // Once, at the first minute check of the new day.
  EXPECT_EQ(expiries, std::vector<std::string>{"2025-03-02 00:00"});
  EXPECT_EQ(minutes, 5);  // the failure in the second did not stop the others
  const auto errors = LogData().GetAllErrors();
  EXPECT_NE(errors.find("TimerThread error: sweep failed"), std::string::npos) << errors;
  EXPECT_NE(errors.find("TimerThread stack trace 7.31: "), std::string::npos);
}

}  // namespace
}  // namespace vl::testing
