#pragma once
// The words every chip movement is described in: the two currencies, the
// house accounts, the negative-balance rules of a debit and the rounding of
// amounts to whole cents.

#include <string>
#include <string_view>

#include "core/helpers/amount.h"

namespace vl {

enum class TCurrency { Primary, Secondary };

inline constexpr int CurrencyIndex(TCurrency c) { return c == TCurrency::Primary ? 0 : 1; }
// False for a value outside the two currencies (a cast from a bad number).
inline constexpr bool ValidCurrency(TCurrency c) { return c == TCurrency::Primary || c == TCurrency::Secondary; }
// "Primary" / "Secondary", as transactions record them.
inline constexpr std::string_view CurrencyName(TCurrency c) {
  return c == TCurrency::Primary ? "Primary" : "Secondary";
}

// How much a debit may take.
enum TAllowNegative {
  negAllow,  // the balance may go below zero
  negZero,   // at most what the balance holds (nothing from a balance at or below zero)
  negSkip,   // the whole amount when the balance covers it, else nothing
};

// The site's own accounts, each kept in both currencies.
enum THouseKind { hkMaster, hkRing, hkRake, hkTourney, hkFee };
inline constexpr int kHouseKinds = 5;

// Rounded half away from zero to whole cents, as ParseAmount reads texts.
inline TAmount RoundToCents(TAmount amount) {
  const bool negative = amount < 0;
  // The magnitude of the smallest amount is still representable in unsigned.
  unsigned long long m = negative ? 0ull - static_cast<unsigned long long>(amount)
                                  : static_cast<unsigned long long>(amount);
  const unsigned long long rest = m % 100;
  m -= rest;
  if (rest >= 50) m += 100;
  constexpr unsigned long long kMax = 9'223'372'036'854'775'800ull;  // largest whole-cent amount
  if (m > kMax) m = kMax;
  const auto value = static_cast<TAmount>(m);
  return negative ? -value : value;
}

}  // namespace vl
