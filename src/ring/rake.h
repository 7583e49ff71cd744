#pragma once
// Rake lists: one amount per number of players dealt in, for 2 to 10
// players, written as up to nine comma-separated amounts.

#include <array>
#include <string>
#include <string_view>

#include "core/helpers/amount.h"

namespace vl {

inline constexpr int kRakeEntries = 9;  // 2, 3, ... 10 players
using TRakeArray = std::array<TAmount, kRakeEntries>;

// Reads up to nine trimmed amounts; missing entries repeat the last given one
// ("0" for an empty text). An entry that is not a number reads as -1, so
// validation refuses it.
TRakeArray ParseRakeList(std::string_view text);
// The value for 2 players, then each following value up to the last one that
// differs from its predecessor, joined by ","; amounts written as
// FormatAmount writes them (nine equal values write as one number).
std::string FormatRakeList(const TRakeArray& rake);
// The entry for a number of players dealt in (2 to 10; outside clamped).
TAmount RakeFor(const TRakeArray& rake, int players);

}  // namespace vl
