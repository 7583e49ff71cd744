/*
 * Gives TIntervalSchedule the current CallbackTimer interval in milliseconds, at construction and
 * at every check, and raises the Timer event when the schedule reports it due.
 */
#include "integration/callbacks/callback_timer.h"

#include "core/settings/settings_table.h"
#include "integration/callbacks/callbacks.h"

namespace vl {

namespace {

// Widened to 64 bits before multiplying by 1000, so a large number of seconds cannot overflow int.
std::int64_t IntervalMs() { return static_cast<std::int64_t>(SysVar(vtCallbackTimer).GetiValue()) * 1000; }

}  // namespace

TCallbackTimer::TCallbackTimer(std::uint64_t startTicks) : schedule_(startTicks, IntervalMs()) {}

bool TCallbackTimer::Check(std::uint64_t nowTicks) {
  if (!schedule_.Check(nowTicks, IntervalMs())) return false;
  RaiseCallback("Timer");
  return true;
}

}  // namespace vl
