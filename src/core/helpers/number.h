#pragma once
// Whole numbers read from text: settings, form fields, packet members, stored
// counters, ports. One reader, so that every place agrees on what a number
// looks like: an optional sign and decimal digits, nothing else.
//
// Use: ParseWhole(text) for a 64-bit value, ParseWholeAs<int>(text) for a
// narrower type; pass a TWholeForm when the text may carry blanks around it
// or a leading "+". Failure is nullopt (not a number, or out of the type's
// range); the caller decides what a bad number means. Pure; thread-safe.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace vl {

struct TWholeForm {
  bool trim = false;   // blanks and control characters (<= ' ') at either end are ignored
  bool plus = false;   // a leading "+" is allowed
  bool minus = true;   // a leading "-" is allowed
};

// An optional sign and one or more decimal digits; nullopt otherwise or when
// the value does not fit in 64 bits.
std::optional<std::int64_t> ParseWhole(std::string_view text, TWholeForm form = {});

// The same, for a value that must fit in T.
template <class T>
std::optional<T> ParseWholeAs(std::string_view text, TWholeForm form = {}) {
  const auto value = ParseWhole(text, form);
  if (!value) return std::nullopt;
  const bool fits = *value < 0 ? std::numeric_limits<T>::is_signed &&
                                     *value >= static_cast<std::int64_t>(std::numeric_limits<T>::min())
                               : static_cast<std::uint64_t>(*value) <=
                                     static_cast<std::uint64_t>(std::numeric_limits<T>::max());
  if (!fits) return std::nullopt;
  return static_cast<T>(*value);
}

}  // namespace vl
