/*
 * Formats, parses and checks fixed-place date-time texts. FormatDateTime decodes a time into
 * zero-padded fields and cuts the result to length. ParseDateTime reads each field by position and
 * encodes them. LocalTextToUtc chains the two around the local-to-UTC conversion, and every
 * failure becomes the zero text.
 */
#include "core/helpers/datetime.h"

#include <algorithm>
#include <charconv>

namespace vl {

namespace {

std::string ZeroText(int length) {
  // Length is clamped to 0..23, so a negative length gives "" and a longer one gives the whole
  // zero text.
  const auto n = static_cast<std::size_t>(std::clamp<int>(length, 0, kZeroDateTimeText.size()));
  return std::string(kZeroDateTimeText.substr(0, n));
}

// Writes value zero-padded to width digits (more when it needs more).
void AppendPadded(std::string& out, long long value, int width) {
  char buf[24];
  const bool negative = value < 0;
  // Negating in unsigned arithmetic keeps the lowest long long from overflowing; the sign goes
  // before the padding, so year -5 at width 4 is "-0005".
  const unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude);
  (void)ec;
  const int digits = static_cast<int>(end - buf);
  if (negative) out.push_back('-');
  for (int i = digits; i < width; ++i) out.push_back('0');
  out.append(buf, end);
}

// The number at text[pos, pos + len), or 0 when missing or not all digits.
int FieldAt(std::string_view text, std::size_t pos, std::size_t len) {
  // A field that starts past the end reads 0, and one cut short by the end reads the digits it
  // has, so FieldAt("7", 0, 4) is 7.
  if (pos >= text.size()) return 0;
  const std::string_view part = text.substr(pos, len);
  int value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// There is no bounds check here; callers pass only places inside a text already known to be 16
// characters long.
bool DigitsAt(std::string_view text, std::size_t pos, std::size_t len) {
  for (std::size_t i = pos; i < pos + len; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

}  // namespace

std::string FormatDateTime(int length, TDateTime time) {
  if (time == 0) return ZeroText(length);
  if (length <= 0) return {};
  const CivilTime c = DecodeDateTime(time);
  std::string out;
  out.reserve(24);
  AppendPadded(out, c.year, 4);
  out.push_back('-');
  AppendPadded(out, c.month, 2);
  out.push_back('-');
  AppendPadded(out, c.day, 2);
  out.push_back(' ');
  AppendPadded(out, c.hour, 2);
  out.push_back(':');
  AppendPadded(out, c.minute, 2);
  out.push_back(':');
  AppendPadded(out, c.second, 2);
  out.push_back('.');
  AppendPadded(out, c.ms, 3);
  if (static_cast<std::size_t>(length) < out.size()) out.resize(static_cast<std::size_t>(length));
  return out;
}

TDateTime ParseDateTime(std::string_view text) {
  CivilTime c;
  c.year = FieldAt(text, 0, 4);
  c.month = FieldAt(text, 5, 2);
  c.day = FieldAt(text, 8, 2);
  c.hour = FieldAt(text, 11, 2);
  c.minute = FieldAt(text, 14, 2);
  c.second = FieldAt(text, 17, 2);
  // The milliseconds at place 20 are not read; a date-only text gives hour, minute and second 0
  // because those fields lie past its end.
  return TryEncodeDateTime(c).value_or(0);
}

bool IsDateTimeText(std::string_view text) {
  if (text.size() != 16) return false;
  if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':') return false;
  if (!DigitsAt(text, 0, 4) || !DigitsAt(text, 5, 2) || !DigitsAt(text, 8, 2) ||
      !DigitsAt(text, 11, 2) || !DigitsAt(text, 14, 2)) {
    return false;
  }
  // Only the ranges are checked, so month 0, day 0 or day 31 pass for any month.
  return FieldAt(text, 5, 2) <= 12 && FieldAt(text, 8, 2) <= 31 && FieldAt(text, 11, 2) <= 23 &&
         FieldAt(text, 14, 2) <= 59;
}

std::string LocalTextToUtc(std::string_view text, int length) {
  const TDateTime local = ParseDateTime(text);
  if (local == 0) return ZeroText(length);
  const std::optional<TDateTime> utc = LocalToUtc(local);
  if (!utc || *utc == 0) return ZeroText(length);
  return FormatDateTime(length, *utc);
}

}  // namespace vl
