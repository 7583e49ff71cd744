// The housekeeping timer's schedule over five minutes of a test clock that
// crosses local midnight: clock-minute work, one daily expiry, the minute
// work, and a failing step that leaves the next passes running; and the
// traffic report following changes of its interval.

#include <gtest/gtest.h>

#include <stdexcept>
#include <stdlib.h>
#include <time.h>

#include "core/helpers/datetime.h"
#include "core/logs/log_data.h"
#include "core/settings/global_var.h"
#include "core/settings/settings_table.h"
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

// TrafficInterval 600, then 60, then 0, over a test clock passed one
// second at a time.
TEST(TimerThread, TrafficReportFollowsItsInterval) {
  ManualClock clock(EncodeDateTime(2025, 3, 1, 12, 0, 0), 1'000'000);
  ScopedClock scoped(clock);
  TSysVar& interval = SysVar(vtTrafficInterval);
  interval.SetsValue("600");
  TGlobalVar& globals = GlobalVar();
  globals.ResetBytesIn();
  globals.ResetBytesOut();
  globals.SetThreads(12);
  globals.SetCPUPercent(3.16);
  globals.SetMemory(20480);
  TTimerThread timer(TTimerWork{}, FormatDateTime(10, NowLocal()), false);

  int second = 0;
  std::vector<std::string> reports;
  // The seconds since the start at which a report was written.
  auto runTo = [&](int to) {
    std::vector<int> at;
    while (second < to) {
      ++second;
      clock.Advance(1000);
      LogData().ClearEventLog();
      timer.Pass(TickCount());
      for (const std::string& line : LogData().EventLines()) {
        if (line.find("Traffic - ") == std::string::npos) continue;
        at.push_back(second);
        reports.push_back(line);
      }
    }
    return at;
  };

  globals.SumBytesIn(1500);
  globals.SumBytesOut(500);
  EXPECT_EQ(runTo(1300), (std::vector<int>{600, 1200}));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[0].find("Traffic - Seconds: 600, Bytes in: 1500, Bytes out: 500, Total: 2000, Threads: 12, "
                            "CPU: 3.2%, Memory: 20480 kb"),
            std::string::npos)
      << reports[0];
  // The counters started again from the first report.
  EXPECT_NE(reports[1].find("Bytes in: 0, Bytes out: 0, Total: 0,"), std::string::npos) << reports[1];

  interval.SetsValue("60");  // a minute after the change, then every minute
  EXPECT_EQ(runTo(1500), (std::vector<int>{1361, 1421, 1481}));
  EXPECT_NE(reports.back().find("Traffic - Seconds: 60, "), std::string::npos) << reports.back();
  interval.SetsValue("0");
  EXPECT_EQ(runTo(2500), std::vector<int>{});
  interval.SetsValue("600");
}

}  // namespace
}  // namespace vl::testing
