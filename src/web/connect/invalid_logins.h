#pragma once
// The bad-password tracker: an address is blocked once it has had
// BadPasswordMax failed logins within five minutes (player, admin and API
// logins alike). While BadPasswordMax is 0 nothing is recorded or blocked.

#include <cstdint>
#include <deque>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace vl {

class TInvalidLogins {
 public:
  // The window a failure counts for.
  static constexpr std::uint64_t kWindowMs = 5 * 60 * 1000;

  // After a wrong password from this address.
  void AddIP(std::string_view ip);
  // Asked before a password is checked. Any failure answers false.
  bool IsBlocked(std::string_view ip);

  // Failures still remembered (for the status figures and tests).
  std::size_t Count() const;

 private:
  struct TEntry {
    std::string ip;
    std::uint64_t tick;  // TickCount() of the failure
  };
  // Drops the failures older than the window; lock held.
  void DropExpired(std::uint64_t now);

  mutable std::shared_mutex lock_;
  std::deque<TEntry> list_;  // oldest first
};

// The process's tracker.
TInvalidLogins& InvalidLogins();

}  // namespace vl
