#pragma once
// The "Timer" event's schedule, kept by the housekeeping timer thread and
// checked by it once a second: every CallbackTimer seconds a Timer event is
// raised. A changed setting restarts the interval from that check; 0 turns
// the event off. The due time advances by whole intervals, so late checks
// never make the ticks drift.

#include <cstdint>

#include "core/helpers/interval_schedule.h"

namespace vl {

class TCallbackTimer {
 public:
  // startTicks: the thread's start (TickCount()); reads CallbackTimer.
  explicit TCallbackTimer(std::uint64_t startTicks);

  // One check at nowTicks. Raises the Timer event when it is due (the event
  // is kept only while CallbackEnable is "Yes"); true when it was due.
  bool Check(std::uint64_t nowTicks);

 private:
  TIntervalSchedule schedule_;
};

}  // namespace vl
