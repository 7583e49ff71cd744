/*
 * Reads and checks the two schedule texts of a definition, split on ",", "/" and "|" into string
 * views over the caller's text. The Parse functions never fail and read unreadable numbers as 0,
 * while the Check functions walk the same split and return the first fault as a message.
 * BlindsAtLevel and PickPayoutRow then pick the level or row in force from the parsed vectors; the
 * picked row points into the caller's structure.
 */
#include "tourney/tourney_schedules.h"

#include <optional>

#include "core/helpers/number.h"
#include "core/helpers/strings.h"

namespace vl {

namespace {

// The parts of a text between separators, untrimmed; one empty part for an
// empty text.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    // Example: "a,,b" gives "a", "" and "b"; a trailing separator gives a last empty part.
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// Trims the text and accepts a leading "+" before the number.
std::optional<std::int64_t> ReadWhole(std::string_view text) { return ParseWhole(Trim(text), {.plus = true}); }

// A count read from at most 4 characters, as the stored structures write them.
std::optional<std::int64_t> ReadCount(std::string_view text) { return ReadWhole(Trim(text).substr(0, 4)); }

// Used for the payout counts: a missing or unreadable count becomes 0, and "2-12345" reads its
// high count as 1234.
int CountOr0(std::string_view text) { return static_cast<int>(ReadCount(text).value_or(0)); }

std::string LevelFault(std::size_t level, std::string_view why) {
  return "Blinds schedule level " + std::to_string(level) + " is invalid (" + std::string(why) + ")";
}

std::string RowFault(std::size_t row, std::string_view why) {
  return "Payout structure row " + std::to_string(row) + " " + std::string(why);
}

struct TRange {
  std::string_view lo, hi;
};

// With no dash the single count is both ends, so "10" means 10-10. Only the first dash splits, so
// in "1-5-9" the high part is "5-9".
TRange SplitRange(std::string_view range) {
  const std::size_t dash = range.find('-');
  if (dash == std::string_view::npos) return {range, range};
  return {range.substr(0, dash), range.substr(dash + 1)};
}

struct TItemText {
  std::string_view percent, count;
  bool hasCount = false;
};

TItemText SplitItem(std::string_view item) {
  item = Trim(item);
  // Either "x" or "X" separates the percentage from the count, so "1.00x10" and "1.00X10" both
  // mean ten places at 1%.
  const std::size_t x = item.find_first_of("xX");
  if (x == std::string_view::npos) return {item, {}, false};
  return {item.substr(0, x), item.substr(x + 1), true};
}

}  // namespace

TBlindsSchedule ParseBlindsSchedule(std::string_view text) {
  TBlindsSchedule levels;
  // A blank schedule plays one fixed level, so a parsed schedule is never empty.
  if (Trim(text).empty()) return {{1, 2, 0}};
  for (std::string_view level : Split(text, ',')) {
    const auto fields = Split(level, '/');
    // Example: "5/10" gives {5, 10, 0} and "a/20/x" gives {0, 20, 0}; extra fields beyond the
    // third are ignored.
    auto field = [&](std::size_t i) { return i < fields.size() ? ReadWhole(fields[i]).value_or(0) : 0; };
    levels.push_back({field(0), field(1), field(2)});
  }
  return levels;
}

std::string CheckBlindsSchedule(std::string_view text) {
  if (Trim(text).empty()) return {};
  std::size_t n = 0;
  for (std::string_view level : Split(text, ',')) {
    ++n;
    const auto fields = Split(level, '/');
    // Unlike the parser, a level must have exactly three fields, so "5/10" fails here at its level
    // number, counted from 1.
    if (fields.size() != 3) return LevelFault(n, "small blind/big blind/ante");
    std::int64_t v[3];
    for (std::size_t i = 0; i < 3; ++i) {
      const auto value = ReadWhole(fields[i]);
      if (!value || *value < 0) return LevelFault(n, "whole numbers of at least 0");
      v[i] = *value;
    }
    // This check runs after every field is known to be at least 0, so "0/0/0" fails on the big
    // blind and "30/20/0" fails on the small blind.
    if (v[1] < 1) return LevelFault(n, "the big blind must be at least 1");
    if (v[0] > v[1]) return LevelFault(n, "the small blind cannot exceed the big blind");
  }
  return {};
}

bool BlindsHaveAntes(std::string_view text) {
  if (Trim(text).empty()) return false;
  for (std::string_view level : Split(text, ',')) {
    const auto fields = Split(level, '/');
    // A single level without an ante makes the whole schedule fail; a negative ante counts as
    // non-zero.
    if (fields.size() < 3) return false;
    const auto ante = ParseWhole(Trim(fields[2]));
    if (!ante || *ante == 0) return false;
  }
  return true;
}

TBlindLevel BlindsAtLevel(const TBlindsSchedule& schedule, int level) {
  if (schedule.empty()) return {1, 2, 0};
  // Example: with 30 levels, level 0 gives the first level, level 30 the last and level 31 still
  // the last.
  if (level < 1) return schedule.front();
  if (static_cast<std::size_t>(level) > schedule.size()) return schedule.back();
  return schedule[static_cast<std::size_t>(level) - 1];
}

// Integer division rounds down for positive inputs: a big blind of 25 at 30% gives 750 / 100 = 7.
std::int64_t BringInChips(std::int64_t bigBlind, int bringInPercent) { return bigBlind * bringInPercent / 100; }

int TPayoutRow::Places() const {
  int places = 0;
  for (const auto& item : items) places += item.count;
  return places;
}

TPayoutStructure ParsePayoutStructure(std::string_view text) {
  TPayoutStructure rows;
  for (std::string_view rowText : Split(text, '|')) {
    // Blank rows are skipped here, but CheckPayoutStructure counts them and refuses them as an
    // invalid range.
    if (Trim(rowText).empty()) continue;
    const auto parts = Split(rowText, ',');
    // Split always returns at least one part, so parts[0] exists even for a row with no comma.
    const TRange range = SplitRange(parts[0]);
    TPayoutRow row;
    row.lo = static_cast<int>(ReadWhole(range.lo).value_or(0));
    // The low count is read in full, but the high count only from its first four characters.
    row.hi = CountOr0(range.hi);
    for (std::size_t i = 1; i < parts.size(); ++i) {
      const TItemText item = SplitItem(parts[i]);
      // An unreadable percentage is 0 and an item without "x" pays one place; "0.50x20" gives 0.50
      // * kChip for each of 20 places.
      row.items.push_back({ParseAmount(item.percent, 0), item.hasCount ? CountOr0(item.count) : 1});
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string CheckPayoutStructure(std::string_view text) {
  // A blank structure passes; the run then pays the whole pool to 1st place.
  if (Trim(text).empty()) return {};
  std::size_t n = 0;
  std::int64_t previousHi = 0;
  for (std::string_view rowText : Split(text, '|')) {
    ++n;
    const auto parts = Split(rowText, ',');
    const TRange range = SplitRange(parts[0]);
    const auto lo = ReadWhole(range.lo);
    const auto hi = ReadWhole(range.hi);
    // Example: "0-4", "5-3", "1-10000" and "a-4" each fail here.
    if (!lo || !hi || *lo < 1 || *hi < *lo || *hi > 9999)
      return RowFault(n, "has an invalid entrant range (low-high, from 1 to 9999)");
    // Rows must rise without overlap: after "2-4", a row "4-9" fails while "5-9" passes. Gaps
    // between rows are allowed.
    if (*lo <= previousHi) return RowFault(n, "must start above the entrant range of the row before it");
    previousHi = *hi;
    if (parts.size() < 2) return RowFault(n, "pays no place");
    TAmount total = 0;
    std::int64_t places = 0;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      const TItemText item = SplitItem(parts[i]);
      const auto percent = ParseChipAmount(item.percent);
      if (!percent || *percent > 100 * kChip) return RowFault(n, "has an invalid percentage");
      std::int64_t count = 1;
      if (item.hasCount) {
        const auto c = ReadWhole(item.count);
        if (!c || *c < 1 || *c > 9999) return RowFault(n, "has an invalid place count");
        count = *c;
      }
      // The running total is checked after each item, so the row fails at the first item that
      // takes it past 100%. Example: the default "101-200" row's ten single places add up to 90%
      // and "1.00x10" adds 10%, exactly 100%.
      total += *percent * count;
      places += count;
      if (total > 100 * kChip) return RowFault(n, "pays more than 100 percent");
    }
    // Each row must be able to fill every place it pays even at its lowest entrant count: "2-4,
    // 50, 30, 20" pays 3 places and fails.
    if (places > *lo) return RowFault(n, "pays more places than its lowest entrant count");
  }
  return {};
}

const TPayoutRow* PickPayoutRow(const TPayoutStructure& structure, int paidEntrants) {
  const TPayoutRow* picked = nullptr;
  for (const auto& row : structure) {
    // Rows are assumed to be in rising order, as the check requires; reading stops at the first
    // row that starts above the count.
    if (row.lo > paidEntrants) break;
    picked = &row;
    // Example with the default structure: 150 paid entrants stop at "101-200". 1 entrant gives
    // nullptr, and 2000 keep the last row, "701-1000". If rows "2-4" and "10-20" leave a gap, 6
    // entrants keep "2-4".
    if (row.hi >= paidEntrants) break;
  }
  return picked;
}

}  // namespace vl
