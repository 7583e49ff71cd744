#pragma once
// Chip amounts and number texts. Every number is written and read with "."
// as the decimal separator and "," for thousands, whatever the locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

// A chip amount: the value times 10000.
using TAmount = std::int64_t;
inline constexpr TAmount kChip = 10000;

// Reads a decimal number ("-1500.50", "12", ".5", "1e3"; surrounding blanks
// allowed) rounded half away from zero to whole cents. The sign applies to
// the whole value. Text that is not a number, or whose value does not fit
// an amount, gives the default.
TAmount ParseAmount(std::string_view text, TAmount fallback = 0);

// A chip amount a player typed, read strictly: blanks around it, then one or
// more digits and at most two decimals after a ".", nothing else (no sign,
// exponent, separators or fraction of a cent). nullopt for anything else
// or a value that does not fit an amount; never rounds.
std::optional<TAmount> ParseChipAmount(std::string_view text);

// The amount rounded to cents: no thousands separators, two decimals when
// there is a fraction, none otherwise (1500, 12.50, -3).
std::string FormatAmount(TAmount amount);
// Appends FormatAmount(amount) to out.
void AppendAmount(std::string& out, TAmount amount);
// The longest text FormatAmount writes ("-" + 19 digits + ".00").
inline constexpr std::size_t kMaxAmountText = 23;
// Writes FormatAmount(amount) at out (room for kMaxAmountText characters)
// and returns the end.
char* WriteAmount(char* out, TAmount amount);

// Short lobby form: 2B, 1.50M, 10K; below 10000 chips unchanged.
std::string FormatAmountShort(TAmount amount);

// The currency mask of the setting FormatPrimary or FormatSecondary.
std::string CurrencyMask(bool primary);
// Puts an already formatted amount into a mask, replacing "%1%"; a mask
// without "%1%" counts as "%1%".
std::string ApplyCurrencyMaskWith(std::string_view mask, std::string_view text);
std::string ApplyCurrencyMask(bool primary, std::string_view text);
// FormatAmount put into the currency's mask.
std::string FormatCurrencyWith(std::string_view mask, TAmount amount);
std::string FormatCurrency(bool primary, TAmount amount);

// Thousands separators and always two decimals (1,234,567.50).
std::string FormatNumber2(TAmount amount);
// value rounded to the given number of decimals (0 to 18), always written
// with exactly that many (FormatFixed(0.05, 2) = "0.05").
std::string FormatFixed(double value, int decimals);
// n / 1000 with exactly three decimals (1500 -> 1.500, 5 -> 0.005).
std::string FormatThousandths(std::int64_t n);

// Zero-padded to 2 or 3 digits.
std::string Pad2(std::int64_t n);
std::string Pad3(std::int64_t n);
// Minutes + ":" + two-digit seconds (185 -> 3:05).
std::string FormatMinSec(std::int64_t seconds);
// 8 uppercase hexadecimal digits (counters and identifiers).
std::string FormatHex8(std::uint32_t n);

}  // namespace vl
