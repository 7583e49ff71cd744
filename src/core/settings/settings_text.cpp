/*
 * Case-blind key comparison, trimming and strict signed decimal parsing for settings text. Each
 * works on string views and does not allocate, and Trim returns a view into its input.
 */
#include "core/settings/settings_text.h"

#include <charconv>

namespace vl::settings_text {

namespace {
// Folds only ASCII A to Z, so UTF-8 bytes and other characters are compared exactly as they are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view text) {
  // The cast to unsigned char keeps bytes of 0x80 and above, such as UTF-8 lead bytes, from
  // counting as blank where char is signed.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::int64_t> ParseDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A digit must follow the single optional sign, so "", "-" and "+-1" are refused.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t magnitude = 0;
  // Parsing into an unsigned 64-bit value lets the magnitude of INT64_MIN fit; a longer number
  // fails with result_out_of_range.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr std::uint64_t kMax = 9'223'372'036'854'775'807ULL;
  if (magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
  // Negating 2^63 as int64 would overflow, so that one magnitude returns INT64_MIN directly:
  // "-9223372036854775808" parses, while "9223372036854775808" was already refused above.
  if (negative) return magnitude == kMax + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  return static_cast<std::int64_t>(magnitude);
}

}  // namespace vl::settings_text
