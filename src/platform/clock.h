#pragma once
// Time for the whole server: clock-face date-times, the wall clock, the
// monotonic tick count and the machine's time zone. Every reading of "now"
// goes through the active IClock so that tests can drive time.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace vl {

// A clock-face date and time with no zone attached: milliseconds since
// 1970-01-01 00:00:00.000 of the same clock (local or UTC, as the caller
// knows), so a UTC TDateTime equals Unix milliseconds. 0 stands for
// "no time" (written "0000-00-00 00:00:00").
using TDateTime = std::int64_t;

constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kMsPerMinute = 60 * kMsPerSecond;
constexpr std::int64_t kMsPerHour = 60 * kMsPerMinute;
constexpr std::int64_t kMsPerDay = 24 * kMsPerHour;

struct CivilTime {
  int year = 0;
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int ms = 0;
  bool operator==(const CivilTime&) const = default;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// True when every field is in range (year 1..9999).
bool IsValidCivil(const CivilTime& c);
// Encodes a valid civil time; nullopt when a field is out of range.
std::optional<TDateTime> TryEncodeDateTime(const CivilTime& c);
// Encodes without checking; fields must be valid.
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0,
                         int second = 0, int ms = 0);
CivilTime DecodeDateTime(TDateTime t);
// Day of the week, 0 = Sunday .. 6 = Saturday.
int DayOfWeek(TDateTime t);
// Midnight at the start of t's day.
inline TDateTime DateOf(TDateTime t) {
  std::int64_t d = t / kMsPerDay;
  if (t % kMsPerDay < 0) --d;
  return d * kMsPerDay;
}

// The source of wall time and ticks.
class IClock {
 public:
  virtual ~IClock() = default;
  // Wall time: milliseconds since the Unix epoch, UTC.
  virtual std::int64_t UtcMs() = 0;
  // Monotonic milliseconds since an arbitrary start; never goes back.
  virtual std::uint64_t Ticks() = 0;
};

// The machine's clocks.
class SystemClock final : public IClock {
 public:
  std::int64_t UtcMs() override;
  std::uint64_t Ticks() override;
};

// A clock that moves only when told to. Advancing moves wall time and ticks
// together, as real time would.
class ManualClock final : public IClock {
 public:
  explicit ManualClock(std::int64_t utcMs = 1'700'000'000'000, std::uint64_t ticks = 1'000'000)
      : utc_(utcMs), ticks_(ticks) {}
  std::int64_t UtcMs() override { return utc_.load(); }
  std::uint64_t Ticks() override { return ticks_.load(); }
  void SetUtcMs(std::int64_t ms) { utc_.store(ms); }
  void Advance(std::int64_t ms) {
    utc_.fetch_add(ms);
    ticks_.fetch_add(static_cast<std::uint64_t>(ms));
  }

 private:
  std::atomic<std::int64_t> utc_;
  std::atomic<std::uint64_t> ticks_;
};

// The active clock (the system clock unless a test installed another).
IClock& Clock();
// Installs a clock; nullptr restores the system clock. The caller keeps the
// clock alive while it is installed.
void SetClock(IClock* clock);

// Installs a clock for the life of a scope.
class ScopedClock {
 public:
  explicit ScopedClock(IClock& c) { SetClock(&c); }
  ~ScopedClock() { SetClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

// Monotonic millisecond tick count from the active clock.
std::uint64_t TickCount();
// Current UTC and local clock-face times from the active clock.
TDateTime NowUtc();
TDateTime NowLocal();

// Time-zone conversion through the C library's tz database.
TDateTime UtcToLocal(TDateTime utc);
// nullopt when the local time does not exist (inside a daylight-saving gap)
// or cannot be represented.
std::optional<TDateTime> LocalToUtc(TDateTime local);

}  // namespace vl
