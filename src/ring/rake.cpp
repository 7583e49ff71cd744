/*
 * Parses, formats and looks up a rake table of kRakeEntries amounts indexed by player count.
 * ParseRakeList reads a comma list and repeats its last amount. FormatRakeList writes only up to
 * the last change, which ParseRakeList refills. RakeFor picks the entry for a clamped player
 * count.
 */
#include "core/helpers/strings.h"
#include "ring/rake.h"

#include <algorithm>

namespace vl {

namespace {

}  // namespace

TRakeArray ParseRakeList(std::string_view text) {
  TRakeArray rake{};
  // Blank text gives an all-zero table.
  if (Trim(text).empty()) return rake;
  int n = 0;
  std::size_t start = 0;
  // Entries past the kRakeEntries-th are ignored.
  while (n < kRakeEntries) {
    const std::size_t comma = text.find(',', start);
    const std::string_view entry = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    rake[n++] = ParseAmount(Trim(entry), -kChip);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Unfilled slots copy the last entry read: "1,2" fills every later slot with 2.
  for (int i = n; i < kRakeEntries; ++i) rake[i] = rake[n - 1];
  return rake;
}

std::string FormatRakeList(const TRakeArray& rake) {
  int last = 0;
  for (int i = 1; i < kRakeEntries; ++i) {
    if (rake[i] != rake[i - 1]) last = i;
  }
  std::string out;
  // Trailing repeats are dropped: 1,2,2,...,2 is written as "1,2", and an all-equal table as one
  // amount.
  for (int i = 0; i <= last; ++i) {
    if (i > 0) out += ',';
    AppendAmount(out, rake[i]);
  }
  return out;
}

TAmount RakeFor(const TRakeArray& rake, int players) {
  // Two players read entry 0. Counts below 2 read as 2 and counts above 10 as 10.
  return rake[static_cast<std::size_t>(std::clamp(players, 2, 10) - 2)];
}

}  // namespace vl
