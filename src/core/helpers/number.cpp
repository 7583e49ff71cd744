/*
 * Parses an optional sign and decimal digits into a signed 64-bit value. The magnitude is read as
 * unsigned 64 bits, so the most negative value can still be formed.
 */
#include "core/helpers/number.h"

#include <charconv>

#include "core/helpers/strings.h"

namespace vl {

std::optional<std::int64_t> ParseWhole(std::string_view text, TWholeForm form) {
  if (form.trim) text = Trim(text);
  bool negative = false;
  if (!text.empty() && ((text.front() == '-' && form.minus) || (text.front() == '+' && form.plus))) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A sign is followed by a digit at once ("+-5", "- 5" and a bare sign are not numbers).
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t magnitude = 0;
  // from_chars itself fails on a value past 64 bits. The end check rejects any trailing character,
  // such as "12a" or "5 " when trim is off.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // "-9223372036854775808" passes this check, but "9223372036854775808" does not.
  if (magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
  // The magnitude 2^63 has no positive int64, so it maps straight to min instead of being negated.
  if (negative) return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
  return static_cast<std::int64_t>(magnitude);
}

}  // namespace vl
