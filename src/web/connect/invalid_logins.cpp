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

std::uint64_t TPasswordPacing::Turn(std::string_view ip, std::uint64_t now) {
  std::lock_guard lock(lock_);
  DropIdle(now);
  const auto it = next_.find(std::string(ip));
  if (it == next_.end() || it->second <= now) return 0;
  const std::uint64_t wait = it->second - now;
  it->second += kPaceMs;
  return wait;
}

void TPasswordPacing::Failed(std::string_view ip, std::uint64_t now) {
  std::lock_guard lock(lock_);
  auto& next = next_[std::string(ip)];
  next = std::max(next, now + 1 + kPaceMs);
}

std::size_t TPasswordPacing::Size() const {
  std::lock_guard lock(lock_);
  return next_.size();
}

void TPasswordPacing::Clear() {
  std::lock_guard lock(lock_);
  next_.clear();
}

void TPasswordPacing::DropIdle(std::uint64_t now) {
  // Only when many addresses are remembered: most calls cost one lookup.
  if (next_.size() < 1024) return;
  std::erase_if(next_, [now](const auto& entry) { return entry.second <= now; });
}

}  // namespace vl
