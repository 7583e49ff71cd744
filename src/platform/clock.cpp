/*
 * Converts between clock-face date-times and millisecond counts with integer calendar arithmetic,
 * and reads the current time through a swappable clock pointer. DaysFromCivil and CivilFromDays
 * map proleptic Gregorian dates to day numbers using 400-year eras and a year that starts in
 * March. FloorDiv keeps times before 1970 on the right day. Clock reads an atomic pointer that
 * SetClock replaces, defaulting to the system clock, and zone conversion goes through localtime_r
 * and mktime.
 */
#include "platform/clock.h"

#include <ctime>

namespace vl {

namespace {

SystemClock g_systemClock;
std::atomic<IClock*> g_clock{&g_systemClock};

// Days since 1970-01-01 for a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counting years from March puts the leap day at the end of the year; e.g. 2000-03-01 gives era
  // 5, yoe 0 and doy 0, so 5 * 146097 - 719468 = 11017.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  // Shifts the count to start at 0000-03-01, undoing the final subtraction in DaysFromCivil.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // Rounds toward negative infinity: FloorDiv(-1, 86400000) is -1, where plain division gives 0.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidCivil(const CivilTime& c) {
  // Seconds stop at 59, so a leap second is not a valid time.
  return c.year >= 1 && c.year <= 9999 && c.month >= 1 && c.month <= 12 && c.day >= 1 &&
         c.day <= DaysInMonth(c.year, c.month) && c.hour >= 0 && c.hour <= 23 && c.minute >= 0 &&
         c.minute <= 59 && c.second >= 0 && c.second <= 59 && c.ms >= 0 && c.ms <= 999;
}

std::optional<TDateTime> TryEncodeDateTime(const CivilTime& c) {
  if (!IsValidCivil(c)) return std::nullopt;
  return EncodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms) {
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * kMsPerDay +
         hour * kMsPerHour + minute * kMsPerMinute + second * kMsPerSecond + ms;
}

CivilTime DecodeDateTime(TDateTime t) {
  CivilTime c;
  const std::int64_t days = FloorDiv(t, kMsPerDay);
  // rest stays in 0..kMsPerDay-1 even for negative t; e.g. t = -1 decodes to 1969-12-31
  // 23:59:59.999.
  std::int64_t rest = t - days * kMsPerDay;
  CivilFromDays(days, c.year, c.month, c.day);
  c.hour = static_cast<int>(rest / kMsPerHour);
  rest %= kMsPerHour;
  c.minute = static_cast<int>(rest / kMsPerMinute);
  rest %= kMsPerMinute;
  c.second = static_cast<int>(rest / kMsPerSecond);
  c.ms = static_cast<int>(rest % kMsPerSecond);
  return c;
}

int DayOfWeek(TDateTime t) {
  // 1970-01-01 was a Thursday.
  const std::int64_t days = FloorDiv(t, kMsPerDay);
  // The + 7 makes a negative remainder positive: day -1 gives (-1 + 11) % 7 = 3, Wednesday.
  return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

std::int64_t SystemClock::UtcMs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Nanoseconds are truncated to whole milliseconds.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

std::uint64_t SystemClock::Ticks() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
}

IClock& Clock() { return *g_clock.load(std::memory_order_acquire); }

void SetClock(IClock* clock) {
  // Release pairs with the acquire load in Clock, so a thread that sees the new pointer also sees
  // the clock's earlier writes.
  g_clock.store(clock ? clock : &g_systemClock, std::memory_order_release);
}

std::uint64_t TickCount() { return Clock().Ticks(); }

TDateTime NowUtc() { return Clock().UtcMs(); }

TDateTime NowLocal() { return UtcToLocal(NowUtc()); }

TDateTime UtcToLocal(TDateTime utc) {
  const std::int64_t secs = FloorDiv(utc, kMsPerSecond);
  const std::int64_t ms = utc - secs * kMsPerSecond;
  const time_t tt = static_cast<time_t>(secs);
  tm lt{};
  // When the C library cannot convert, the time comes back unchanged.
  if (!localtime_r(&tt, &lt)) return utc;
  return EncodeDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min,
                        lt.tm_sec, static_cast<int>(ms));
}

std::optional<TDateTime> LocalToUtc(TDateTime local) {
  const CivilTime c = DecodeDateTime(local);
  tm in{};
  in.tm_year = c.year - 1900;
  in.tm_mon = c.month - 1;
  in.tm_mday = c.day;
  in.tm_hour = c.hour;
  in.tm_min = c.minute;
  in.tm_sec = c.second;
  // -1 lets mktime work out whether daylight saving applies.
  in.tm_isdst = -1;
  // mktime normalizes the struct it is given, so it gets a copy and in keeps the requested fields
  // for the comparisons below.
  tm copy = in;
  const time_t tt = mktime(&copy);
  if (tt == static_cast<time_t>(-1)) {
    // -1 is also a valid instant (one second before the epoch); check it.
    tm back{};
    const time_t minus1 = -1;
    if (!localtime_r(&minus1, &back) || back.tm_year != in.tm_year || back.tm_mon != in.tm_mon ||
        back.tm_mday != in.tm_mday || back.tm_hour != in.tm_hour || back.tm_min != in.tm_min ||
        back.tm_sec != in.tm_sec)
      return std::nullopt;
  }
  // A local time inside a daylight-saving gap does not survive the round trip.
  tm back{};
  if (!localtime_r(&tt, &back)) return std::nullopt;
  if (back.tm_year != in.tm_year || back.tm_mon != in.tm_mon || back.tm_mday != in.tm_mday ||
      back.tm_hour != in.tm_hour || back.tm_min != in.tm_min || back.tm_sec != in.tm_sec)
    return std::nullopt;
  // Whole seconds from mktime plus the milliseconds of the requested time.
  return static_cast<TDateTime>(tt) * kMsPerSecond + c.ms;
}

}  // namespace vl
