#include "web/connect/invalid_logins.h"

#include <algorithm>
#include <mutex>

#include "core/settings/settings_table.h"
#include "platform/clock.h"

namespace vl {

namespace {
int BadPasswordMax() { return SysVar(vtBadPasswordMax).GetiValue(); }
}  // namespace

// Failures are timed by the monotonic tick, not the wall clock, so that
// setting the clock or a daylight-saving shift neither frees nor blocks an
// address early.
void TInvalidLogins::DropExpired(std::uint64_t now) {
  while (!list_.empty() && list_.front().tick + kWindowMs < now) list_.pop_front();
}

void TInvalidLogins::AddIP(std::string_view ip) {
  if (BadPasswordMax() <= 0) return;
  try {
    std::unique_lock lock(lock_);
    const std::uint64_t now = TickCount();
    DropExpired(now);
    list_.push_back({std::string(ip), now});
  } catch (...) {
    // A failure to record never fails the login answer.
  }
}

bool TInvalidLogins::IsBlocked(std::string_view ip) {
  const int max = BadPasswordMax();
  if (max <= 0) return false;
  try {
    std::unique_lock lock(lock_);
    DropExpired(TickCount());
    const auto count = std::count_if(list_.begin(), list_.end(), [&](const TEntry& e) { return e.ip == ip; });
    return count >= max;
  } catch (...) {
    return false;
  }
}

std::size_t TInvalidLogins::Count() const {
  std::shared_lock lock(lock_);
  return list_.size();
}

TInvalidLogins& InvalidLogins() {
  static TInvalidLogins logins;
  return logins;
}

}  // namespace vl
