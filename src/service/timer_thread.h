#pragma once
// The one-second housekeeping timer ("VL_Timer"), running while the game
// server is online: the Timer callback, the traffic report every
// TrafficInterval seconds (bytes in and out since the last report, with the
// threads, CPU and memory of the last status refresh), the clock-minute
// work with the daily expiry after local midnight, and each minute the
// session expiry and the connection sweep with its report. A failure in a pass is logged and
// the next pass goes on.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vl {

struct TTimerWork {
  // When the minute of the local clock changed (checked every ten seconds).
  std::function<void()> clockMinute;
  // Once after local midnight, at the first minute check of the new day.
  std::function<void()> dailyExpiry;
  // Every minute: session expiry, then the connection sweep and report.
  std::function<void()> everyMinute;
};

class TTimerThread {
 public:
  // lastExpiryDate: "YYYY-MM-DD" of the last daily expiry (the start's).
  // Without run the thread is not started and passes are the caller's.
  TTimerThread(TTimerWork work, std::string lastExpiryDate, bool run = true);
  // Terminates and waits for the thread.
  ~TTimerThread();
  TTimerThread(const TTimerThread&) = delete;
  TTimerThread& operator=(const TTimerThread&) = delete;

  // One pass at the given tick (what the thread runs each second).
  void Pass(std::uint64_t nowTicks);

 private:
  void Run();

  TTimerWork work_;
  std::string lastExpiryDate_;
  struct TState;
  std::unique_ptr<TState> state_;
  std::mutex lock_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vl
