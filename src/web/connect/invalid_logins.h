#pragma once
// The bad-password tracker: an address is blocked once it has had
// BadPasswordMax failed logins within five minutes (player, admin and API
// logins alike). While BadPasswordMax is 0 nothing is recorded or blocked.
// Below it, the pacing of password checks by address.
//
// Use: the service owns one of each (service/system.h) and hands both to
// the player, console and API logins as a TLoginGuards.
//
// Failure: the tracker never raises (a failure to record is dropped, one to
// check answers "not blocked").
//
// Threading: any thread; each object has its own lock.

#include <cstdint>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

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

// Paces password checks by address, whatever BadPasswordMax says: after a
// wrong password, the address's next check waits until a second after it,
// and checks that wait line up a second apart. Parallel connections from one
// address therefore guess no faster than one connection. Times are the
// caller's milliseconds (one monotonic clock), read whole and taken down: a
// failure read at `now` may have happened up to a millisecond later, so its
// pause runs from the end of that millisecond and is never short. Thread-safe.
class TPasswordPacing {
 public:
  static constexpr std::uint64_t kPaceMs = 1000;

  // How long a check from ip arriving at now must wait (0: check at once).
  // A check told to wait has its turn reserved.
  std::uint64_t Turn(std::string_view ip, std::uint64_t now);
  // A check from ip at now failed: the next one waits at least a second.
  void Failed(std::string_view ip, std::uint64_t now);
  // Addresses remembered, and forgetting them all (tests).
  std::size_t Size() const;
  void Clear();

 private:
  // Forgets addresses whose pause is over; lock held.
  void DropIdle(std::uint64_t now);

  mutable std::mutex lock_;
  std::unordered_map<std::string, std::uint64_t> next_;  // earliest next check
};

// The two guards every password check goes through (player, console and
// API logins alike): the bad-password block and the pacing by address.
// References to the service's own; the holder outlives none of them.
struct TLoginGuards {
  TInvalidLogins& invalidLogins;
  TPasswordPacing& pacing;
};

}  // namespace vl
