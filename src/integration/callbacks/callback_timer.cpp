#include "integration/callbacks/callback_timer.h"

#include "core/settings/settings_table.h"
#include "integration/callbacks/callbacks.h"

namespace vl {

namespace {

std::int64_t IntervalMs() { return static_cast<std::int64_t>(SysVar(vtCallbackTimer).GetiValue()) * 1000; }

}  // namespace

TCallbackTimer::TCallbackTimer(std::uint64_t startTicks) : due_(startTicks), intervalMs_(IntervalMs()) {}

bool TCallbackTimer::Check(std::uint64_t nowTicks) {
  const std::int64_t interval = IntervalMs();
  if (interval <= 0) {
    intervalMs_ = interval;
    return false;
  }
  if (interval != intervalMs_) {
    intervalMs_ = interval;
    due_ = nowTicks;
  }
  if (nowTicks < due_ || nowTicks - due_ < static_cast<std::uint64_t>(interval)) return false;
  due_ += static_cast<std::uint64_t>(interval);
  RaiseCallback("Timer");
  return true;
}

}  // namespace vl
