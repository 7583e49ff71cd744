/*
 * Drives the one-second housekeeping timer: Run waits up to a second on the condition variable and
 * then runs one Pass outside the lock. Each pass checks the callback timer, the traffic schedule,
 * a ten-second clock check and a minute mark, all kept in TState and seeded with the start tick.
 * The ten-second check fires clockMinute when the local "HH:MM" changes, and dailyExpiry when the
 * date also differs from the last one. Without the thread, the caller runs Pass itself.
 */
#include "service/timer_thread.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "core/helpers/datetime.h"
#include "core/helpers/interval_schedule.h"
#include "core/logs/log_data.h"
#include "core/settings/global_var.h"
#include "core/settings/settings_table.h"
#include "integration/callbacks/callback_timer.h"
#include "platform/clock.h"
#include "platform/stacktrace.h"
#include "platform/thread.h"

namespace vl {

namespace {

// The setting is in seconds and is read again at every pass, so the schedule gets the current
// interval in milliseconds each time.
std::int64_t TrafficIntervalMs() { return static_cast<std::int64_t>(SysVar(vtTrafficInterval).GetiValue()) * 1000; }

// The traffic since the last report (the counters start again from 0) with
// the figures of the last status refresh.
void WriteTrafficReport() {
  TGlobalVar& globals = GlobalVar();
  // Each reset returns the count so far and starts it from 0, so Total is the sum of this period
  // only.
  const std::uint64_t in = globals.ResetBytesIn(), out = globals.ResetBytesOut();
  char cpu[32];
  std::snprintf(cpu, sizeof cpu, "%.1f", globals.CPUPercent());
  LogData().AddEvent("System", "Traffic - Seconds: " + SysVar(vtTrafficInterval).GetsValue() +
                                   ", Bytes in: " + std::to_string(in) + ", Bytes out: " + std::to_string(out) +
                                   ", Total: " + std::to_string(in + out) +
                                   ", Threads: " + std::to_string(globals.Threads()) + ", CPU: " + cpu +
                                   "%, Memory: " + std::to_string(globals.Memory()) + " kb");
}

}  // namespace

struct TTimerThread::TState {
  explicit TState(std::uint64_t start)
      : callbacks(start), traffic(start, TrafficIntervalMs()), tenSecondMark(start), minuteMark(start) {}
  TCallbackTimer callbacks;
  TIntervalSchedule traffic;
  std::uint64_t tenSecondMark;
  std::uint64_t minuteMark;
  std::string lastMinute;  // "HH:MM" of the last minute check; none at first
};

TTimerThread::TTimerThread(TTimerWork work, std::string lastExpiryDate, bool run)
    : work_(std::move(work)),
      lastExpiryDate_(std::move(lastExpiryDate)),
      state_(std::make_unique<TState>(TickCount())) {
  if (run) thread_ = std::thread([this] { Run(); });
}

TTimerThread::~TTimerThread() {
  {
    std::lock_guard lock(lock_);
    stopping_ = true;
  }
  stop_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TTimerThread::Run() {
  SetThreadName("VL_Timer");
  std::unique_lock lock(lock_);
  for (;;) {
    // The predicate returns true only once the destructor has set stopping_, which ends the loop.
    // A stop set during a pass is seen at the next wait.
    if (stop_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; })) return;
    lock.unlock();
    Pass(TickCount());
    lock.lock();
  }
}

void TTimerThread::Pass(std::uint64_t now) {
  try {
    state_->callbacks.Check(now);
    if (state_->traffic.Check(now, TrafficIntervalMs())) WriteTrafficReport();
    // The mark moves by a fixed 10000 rather than to now, so late passes do not shift the grid.
    // From a start at 0, a pass at 10400 moves the mark to 10000, and the next check can fire from
    // 20000 on.
    if (now - state_->tenSecondMark > 9999) {
      state_->tenSecondMark += 10000;
      const std::string stamp = FormatDateTime(16, NowLocal());
      // Characters 11 to 15 are taken as the "HH:MM" and 0 to 9 as the date. lastMinute starts
      // empty, so clockMinute fires at the first ten-second check.
      const std::string minute = stamp.substr(11, 5);
      if (minute != state_->lastMinute) {
        state_->lastMinute = minute;
        if (work_.clockMinute) work_.clockMinute();
        const std::string today = stamp.substr(0, 10);
        if (today != lastExpiryDate_) {
          lastExpiryDate_ = today;
          if (work_.dailyExpiry) work_.dailyExpiry();
        }
      }
    }
    if (now - state_->minuteMark > 59999) {
      state_->minuteMark += 60000;
      if (work_.everyMinute) work_.everyMinute();
    }
  } catch (const std::exception& e) {
    LogData().AddError(std::string("TimerThread error: ") + e.what());
    LogData().AddError("TimerThread stack trace 7.31: " + StackTraceLine());
  }
}

}  // namespace vl
