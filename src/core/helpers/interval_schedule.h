#pragma once
// A repeating schedule over the millisecond tick count, for work that runs
// every N seconds of a setting (the Timer callback, the traffic report):
// checked once a second with the setting's current interval, it is due each
// time a whole interval has passed since the last due time. A changed
// interval restarts the count from that check; an interval of 0 or less
// turns it off (and turning it on again starts a fresh interval, with no
// catching up). The due time advances by whole intervals, so late checks
// never make the schedule drift.
//
// Use: one object per schedule, owned by the checking thread; not shared
// between threads. Nothing here fails.

#include <cstdint>

namespace vl {

class TIntervalSchedule {
 public:
  // startTicks: the owner's start; intervalMs: the interval at that start.
  TIntervalSchedule(std::uint64_t startTicks, std::int64_t intervalMs) : due_(startTicks), intervalMs_(intervalMs) {}

  // One check at nowTicks with the interval now in force; true when due.
  bool Check(std::uint64_t nowTicks, std::int64_t intervalMs) {
    if (intervalMs <= 0) {
      intervalMs_ = intervalMs;
      return false;
    }
    if (intervalMs != intervalMs_) {
      intervalMs_ = intervalMs;
      due_ = nowTicks;
    }
    const auto interval = static_cast<std::uint64_t>(intervalMs);
    if (nowTicks < due_ || nowTicks - due_ < interval) return false;
    due_ += interval;
    return true;
  }

 private:
  std::uint64_t due_;
  std::int64_t intervalMs_;
};

}  // namespace vl
