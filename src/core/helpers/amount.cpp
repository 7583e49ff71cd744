/*
 * Converts between chip amounts (int64 in units of 1/10000 of a chip) and text, and provides small
 * number formatters. ParseAmount reads lenient decimal text: SplitDecimal splits it into pieces,
 * and the value is rebuilt digit by digit with overflow checks. ParseChipAmount accepts only plain
 * digits with at most two decimals. The amount writers take the unsigned magnitude through
 * Magnitude, round it to cents with RoundedToCents and write the sign on their own. WriteAmount
 * sits under AppendAmount, FormatAmount, FormatAmountShort and the currency functions, whose masks
 * come from settings through SettingText.
 */
#include "core/helpers/amount.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/helpers/settings_view.h"

namespace vl {

namespace {

using U64 = std::uint64_t;
constexpr U64 kMaxMagnitude = static_cast<U64>(std::numeric_limits<std::int64_t>::max());

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Negating in unsigned arithmetic handles INT64_MIN, whose magnitude 2^63 has no int64 form.
U64 Magnitude(std::int64_t v) { return v < 0 ? 0 - static_cast<U64>(v) : static_cast<U64>(v); }

// (Pointer and length: the two-iterator append goes through the slower
// replace.)
void AppendUnsigned(std::string& out, U64 v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, static_cast<std::size_t>(end - buf));
}

void AppendPadded(std::string& out, U64 v, int width) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  // Pads only up to width and never truncates: a value with more digits is written in full.
  for (auto n = end - buf; n < width; ++n) out.push_back('0');
  out.append(buf, static_cast<std::size_t>(end - buf));
}

// The magnitude of an amount rounded half away from zero to whole cents,
// still in units of 1/10000.
U64 RoundedToCents(U64 m) {
  // Example: 12345 has rest 45 and becomes 12300 (1.23 chips), while 12350 becomes 12400 (1.24).
  const U64 rest = m % 100;
  m -= rest;
  if (rest >= 50) m += 100;  // cannot overflow: m <= 2^63 here
  return m;
}

// Parsed pieces of a decimal text: digits before and after the point and the
// exponent.
struct DecimalText {
  bool negative = false;
  std::string_view intDigits;
  std::string_view fracDigits;
  std::int64_t exponent = 0;
};

bool SplitDecimal(std::string_view s, DecimalText& d) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  // Only space, tab, CR and LF are trimmed here, unlike the control-character trimming in
  // ParseChipAmount.
  s = s.substr(b, e - b);
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
  std::size_t start = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  d.intDigits = s.substr(start, i - start);
  if (i < s.size() && s[i] == '.') {
    start = ++i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    d.fracDigits = s.substr(start, i - start);
  }
  // At least one digit is required on either side of the point: "5." and ".5" pass, while "." and
  // "-" fail.
  if (d.intDigits.empty() && d.fracDigits.empty()) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negExp = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negExp = s[i++] == '-';
    // An "e" must be followed by at least one digit, so "1e" and "1e+" are rejected.
    if (i >= s.size() || !IsDigit(s[i])) return false;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
      // Any exponent beyond this gives overflow or zero anyway.
      if (d.exponent < 1'000'000) d.exponent = d.exponent * 10 + (s[i] - '0');
    }
    if (negExp) d.exponent = -d.exponent;
  }
  // Any character left over, such as a "," or a second point, rejects the whole text.
  return i == s.size();
}

}  // namespace

std::optional<TAmount> ParseChipAmount(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view cents = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  const auto digits = [](std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // A leading digit is required and the cents part may only hold digits, so ".5", "-1" and "1.234"
  // all fail.
  if (whole.empty() || !digits(whole) || !digits(cents) || cents.size() > 2) return std::nullopt;
  // A trailing point with no cents, as in "12.", is rejected.
  if (dot != std::string_view::npos && cents.empty()) return std::nullopt;
  constexpr TAmount kMaxWhole = std::numeric_limits<TAmount>::max() / kChip - 1;
  TAmount value = 0;
  for (const char c : whole) {
    value = value * 10 + (c - '0');
    // Checking after every digit stops the loop before value * 10 could overflow.
    if (value > kMaxWhole) return std::nullopt;
  }
  TAmount fraction = 0;
  // Missing cent digits count as zeros. Example: "12.5" gives fraction 50 and returns 12 * 10000 +
  // 50 * 100 = 125000.
  for (std::size_t i = 0; i < 2; ++i) fraction = fraction * 10 + (i < cents.size() ? cents[i] - '0' : 0);
  return value * kChip + fraction * (kChip / 100);
}

TAmount ParseAmount(std::string_view text, TAmount fallback) {
  DecimalText d;
  if (!SplitDecimal(text, d)) return fallback;
  const auto total = static_cast<std::int64_t>(d.intDigits.size() + d.fracDigits.size());
  auto digitAt = [&](std::int64_t i) -> unsigned {
    if (i < 0 || i >= total) return 0;
    const auto k = static_cast<std::size_t>(i);
    const char c = k < d.intDigits.size() ? d.intDigits[k] : d.fracDigits[k - d.intDigits.size()];
    return static_cast<unsigned>(c - '0');
  };
  // The decimal point sits before digit number `point` of all the digits.
  const std::int64_t point = static_cast<std::int64_t>(d.intDigits.size()) + d.exponent;
  std::int64_t firstNonZero = 0;
  while (firstNonZero < total && digitAt(firstNonZero) == 0) ++firstNonZero;
  // All-zero text such as "0.00" or "-0" is zero, whatever the exponent.
  if (firstNonZero == total) return 0;
  if (point - firstNonZero > 19) return fallback;  // far beyond 64 bits

  // Whole chips, then cents rounded half away from zero on the third decimal.
  U64 chips = 0;
  // Leading zeros before the point are skipped because they add nothing. A value below one chip,
  // with firstNonZero past point, adds no whole digits.
  for (std::int64_t i = std::min(firstNonZero, point); i < point; ++i) {
    if (__builtin_mul_overflow(chips, U64{10}, &chips) ||
        __builtin_add_overflow(chips, U64{digitAt(i)}, &chips)) {
      return fallback;
    }
  }
  U64 cents = digitAt(point) * 10 + digitAt(point + 1);
  // Only the third decimal decides the rounding. Example: "0.005" gives cents 0, then digit 5
  // rounds it up to 1, for a magnitude of 100.
  if (digitAt(point + 2) >= 5) ++cents;
  U64 magnitude = 0;
  if (__builtin_mul_overflow(chips, U64{kChip}, &magnitude) ||
      __builtin_add_overflow(magnitude, cents * 100, &magnitude) || magnitude > kMaxMagnitude) {
    return fallback;
  }
  const auto value = static_cast<TAmount>(magnitude);
  return d.negative ? -value : value;
}

namespace {

// "00" to "99".
constexpr std::array<char, 200> kTwoDigits = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// The digits of v; chip counts below 10000 without to_chars' length loop.
char* WriteWhole(char* out, U64 v) {
  // Large counts use to_chars; 20 characters hold any 64-bit value.
  if (v >= 10000) return std::to_chars(out, out + 20, v).ptr;
  if (v < 10) {
    *out++ = static_cast<char>('0' + v);
    return out;
  }
  if (v >= 100) {
    const U64 high = v / 100;
    v %= 100;
    // Example: 1234 writes "12" then "34"; 507 writes "5" then "07", using the table to keep the
    // inner zero.
    if (high >= 10) {
      out = std::copy_n(&kTwoDigits[2 * high], 2, out);
    } else {
      *out++ = static_cast<char>('0' + high);
    }
    return std::copy_n(&kTwoDigits[2 * v], 2, out);
  }
  return std::copy_n(&kTwoDigits[2 * v], 2, out);
}

}  // namespace

char* WriteAmount(char* out, TAmount amount) {
  const U64 m = RoundedToCents(Magnitude(amount));
  // An amount that rounds to zero, such as -40, is written as "0" with no sign.
  if (m == 0) {
    *out++ = '0';
    return out;
  }
  if (amount < 0) *out++ = '-';
  out = WriteWhole(out, m / kChip);
  // Example: -125000 gives "-12", then cents 50, so the text is "-12.50".
  const U64 cents = (m % kChip) / 100;
  if (cents != 0) {
    *out++ = '.';
    *out++ = static_cast<char>('0' + cents / 10);
    *out++ = static_cast<char>('0' + cents % 10);
  }
  return out;
}

void AppendAmount(std::string& out, TAmount amount) {
  char buf[kMaxAmountText];
  out.append(buf, static_cast<std::size_t>(WriteAmount(buf, amount) - buf));
}

std::string FormatAmount(TAmount amount) {
  // No reserve: most amounts fit the string's own buffer, so no allocation.
  std::string out;
  AppendAmount(out, amount);
  return out;
}

std::string FormatAmountShort(TAmount amount) {
  struct Scale {
    TAmount from;
    TAmount divisor;
    char letter;
  };
  static constexpr Scale kScales[] = {
      {1'000'000'000 * kChip, 1'000'000'000, 'B'},
      {1'000'000 * kChip, 1'000'000, 'M'},
      {10'000 * kChip, 1'000, 'K'},
  };
  for (const Scale& s : kScales) {
    // Negative amounts never reach a scale and are formatted unchanged. Example: 1,500,000 chips
    // divided by 1,000,000 leaves 15000, which FormatAmount writes as "1.50", giving "1.50M".
    if (amount >= s.from) {
      // Dividing the raw value keeps the scaled number to four decimals.
      std::string out = FormatAmount(amount / s.divisor);
      out.push_back(s.letter);
      return out;
    }
  }
  return FormatAmount(amount);
}

std::string CurrencyMask(bool primary) {
  return SettingText(primary ? "FormatPrimary" : "FormatSecondary", "%1%");
}

std::string ApplyCurrencyMaskWith(std::string_view mask, std::string_view text) {
  constexpr std::string_view kPlace = "%1%";
  // Without a placeholder the mask adds nothing, so the text is returned as it is.
  if (mask.find(kPlace) == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(mask.size() + text.size());
  std::size_t pos = 0;
  // Every "%1%" is replaced in turn. The search resumes after each placeholder, so "%1%" inside
  // the text is never replaced again.
  for (std::size_t hit; (hit = mask.find(kPlace, pos)) != std::string_view::npos;
       pos = hit + kPlace.size()) {
    out.append(mask.substr(pos, hit - pos));
    out.append(text);
  }
  out.append(mask.substr(pos));
  return out;
}

std::string ApplyCurrencyMask(bool primary, std::string_view text) {
  return ApplyCurrencyMaskWith(CurrencyMask(primary), text);
}

std::string FormatCurrencyWith(std::string_view mask, TAmount amount) {
  return ApplyCurrencyMaskWith(mask, FormatAmount(amount));
}

std::string FormatCurrency(bool primary, TAmount amount) {
  return FormatCurrencyWith(CurrencyMask(primary), amount);
}

std::string FormatNumber2(TAmount amount) {
  const U64 m = RoundedToCents(Magnitude(amount));
  std::string out;
  out.reserve(32);
  // The sign is written only when something nonzero is left after rounding, so -40 gives "0.00".
  if (amount < 0 && m != 0) out.push_back('-');
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, m / kChip);
  (void)ec;
  const auto digits = end - buf;
  for (std::ptrdiff_t i = 0; i < digits; ++i) {
    // A comma goes before each digit whose count of remaining digits is a multiple of three.
    // Example: "1234567" gets commas before positions 1 and 4, giving 1,234,567.
    if (i > 0 && (digits - i) % 3 == 0) out.push_back(',');
    out.push_back(buf[i]);
  }
  out.push_back('.');
  AppendPadded(out, (m % kChip) / 100, 2);
  return out;
}

std::string FormatFixed(double value, int decimals) {
  decimals = std::clamp(decimals, 0, 18);
  const double scaled = std::round(value * std::pow(10.0, decimals));
  // 9.2e18 stays under INT64_MAX, about 9.22e18, so the cast below is defined. 400 characters hold
  // the largest double's 309 digits, a sign and 18 decimals.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18) {
    // Out of integer range: let the library round the plain decimal form.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
  }
  const auto n = static_cast<std::int64_t>(scaled);
  const U64 m = Magnitude(n);
  std::string out;
  // A tiny negative value that rounds to -0 becomes n = 0 and gets no sign.
  if (n < 0) out.push_back('-');
  U64 divisor = 1;
  // The largest divisor, 10^18, still fits in 64 bits.
  for (int i = 0; i < decimals; ++i) divisor *= 10;
  AppendUnsigned(out, m / divisor);
  if (decimals > 0) {
    out.push_back('.');
    AppendPadded(out, m % divisor, decimals);
  }
  return out;
}

std::string FormatThousandths(std::int64_t n) {
  const U64 m = Magnitude(n);
  std::string out;
  if (n < 0) out.push_back('-');
  AppendUnsigned(out, m / 1000);
  out.push_back('.');
  AppendPadded(out, m % 1000, 3);
  return out;
}

namespace {
std::string PadN(std::int64_t n, int width) {
  std::string out;
  if (n < 0) out.push_back('-');
  // The sign goes before the zeros: -5 gives "-05".
  AppendPadded(out, Magnitude(n), width);
  return out;
}
}  // namespace

std::string Pad2(std::int64_t n) { return PadN(n, 2); }
std::string Pad3(std::int64_t n) { return PadN(n, 3); }

std::string FormatMinSec(std::int64_t seconds) {
  const U64 m = Magnitude(seconds);
  std::string out;
  if (seconds < 0) out.push_back('-');
  AppendUnsigned(out, m / 60);
  out.push_back(':');
  AppendPadded(out, m % 60, 2);
  return out;
}

std::string FormatHex8(std::uint32_t n) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(8, '0');
  // Digits are filled right to left, one nibble at a time, so a value such as 0xAB gives
  // "000000AB".
  for (int i = 7; i >= 0; --i, n >>= 4) out[static_cast<std::size_t>(i)] = kHex[n & 0xF];
  return out;
}

}  // namespace vl
