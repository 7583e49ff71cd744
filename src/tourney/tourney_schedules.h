#pragma once
// The two schedules of a tournament definition as value types: the blinds
// schedule (one small blind / big blind / ante per level) and the payout
// structure (rows of entrant ranges, each with the percentage of the prize
// pool for 1st, 2nd, ... place).
//
// Each has two readers. The running tournament reads a stored text
// forgivingly (Parse...): a field that is not a number counts 0, so a
// definition that was stored without validation still runs. The console and
// the API check a text before it is saved (Check...): "" when it is sound,
// else the message saying which level or row is wrong.
//
// Invariants: a parsed blinds schedule has at least one level; chip counts
// are 64-bit whole numbers. Percentages are fixed-point like amounts (12.5%
// is 12.5 * kChip), so prize arithmetic stays in integers. Pure; no locks.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/helpers/amount.h"

namespace vl {

// ---------------------------------------------------------------- blinds

struct TBlindLevel {
  std::int64_t smallBlind = 0;
  std::int64_t bigBlind = 0;
  std::int64_t ante = 0;
  bool operator==(const TBlindLevel&) const = default;
};

using TBlindsSchedule = std::vector<TBlindLevel>;

// Levels separated by ",", each "small/big/ante" with blanks allowed around
// the numbers; a missing or unreadable number is 0. A blank text gives the
// single level 1/2/0.
TBlindsSchedule ParseBlindsSchedule(std::string_view text);

// "" when every level is three whole numbers of at least 0, the big blind at
// least 1 and not below the small blind; a blank text is sound (it plays
// 1/2/0). Otherwise "Blinds schedule level N is invalid (...)".
std::string CheckBlindsSchedule(std::string_view text);

// True when the text has at least one level and every level's third field,
// trimmed, is a whole number other than 0 (games that need antes).
bool BlindsHaveAntes(std::string_view text);

// The level in force: level 1 is the first entry; levels past the end keep
// the last one (the last level never ends); below 1 the first.
TBlindLevel BlindsAtLevel(const TBlindsSchedule& schedule, int level);

// Stud and razz bring-in: the big blind times the percentage, divided by 100
// and rounded down.
std::int64_t BringInChips(std::int64_t bigBlind, int bringInPercent);

// The default schedule of a new definition (30 levels).
inline constexpr std::string_view kDefaultBlinds =
    "10/20/0, 15/30/0, 25/50/0, 50/100/0, 75/150/0, 100/200/0, 100/200/25, 200/400/25, 300/600/50, 400/800/50, "
    "600/1200/75, 800/1600/75, 1000/2000/100, 1500/3000/150, 2000/4000/200, 3000/6000/300, 4000/8000/400, "
    "6000/12000/600, 8000/16000/800, 10000/20000/1000, 15000/30000/1500, 20000/40000/2000, 25000/50000/2500, "
    "35000/70000/3500, 45000/90000/4500, 55000/110000/5500, 70000/140000/7000, 85000/170000/8500, "
    "100000/200000/10000, 125000/250000/12500";

// ---------------------------------------------------------------- payouts

// One item of a row: `count` consecutive places of `percent` each.
struct TPayoutItem {
  TAmount percent = 0;  // 12.5% is 12.5 * kChip
  int count = 1;
  bool operator==(const TPayoutItem&) const = default;
};

// One row: the entrant counts it applies to and the places it pays.
struct TPayoutRow {
  int lo = 0;
  int hi = 0;
  std::vector<TPayoutItem> items;
  // Places paid: the items' counts added up.
  int Places() const;
  bool operator==(const TPayoutRow&) const = default;
};

using TPayoutStructure = std::vector<TPayoutRow>;

// Rows separated by "|"; each row is comma-separated: first the entrant range
// "lo-hi" (or one count for both; the high count read from at most 4
// characters), then the items "P" or "PxN" (N read from at most 4 characters,
// 1 when absent). Anything unreadable counts 0; blank rows are skipped.
TPayoutStructure ParsePayoutStructure(std::string_view text);

// "" when every row has a range 1 <= lo <= hi <= 9999 above the previous
// row's, at least one item, each a percentage with at most two decimals and
// a count from 1 to 9999, together at most 100% and no more places than the
// row's lowest entrant count (so that every place can be filled and the
// whole pool paid). A blank text is sound (1st place takes the pool).
// Otherwise "Payout structure row N ...".
std::string CheckPayoutStructure(std::string_view text);

// The row for a number of paid entrants: rows are read in order, stopping at
// the first whose lo exceeds the entrants; the last row read applies, and
// reading stops early at a row whose hi covers them. nullptr when even the
// first row's lo exceeds them.
const TPayoutRow* PickPayoutRow(const TPayoutStructure& structure, int paidEntrants);

// The default structure of a new definition (11 rows).
inline constexpr std::string_view kDefaultPayout =
    "2-4, 100.00|5-7, 65.00, 35.00|8-10, 50.00, 30.00, 20.00|11-20, 45.00, 28.00, 17.00, 10.00|21-40, 36.00, 23.00, "
    "15.00, 11.00, 8.00, 7.00|41-70, 30.00, 20.00, 14.00, 10.00, 8.00, 7.00, 6.00, 5.00|71-100, 29.00, 18.00, 12.50, "
    "10.00, 8.00, 6.50, 5.50, 4.50, 3.50, 2.50|101-200, 28.00, 17.50, 11.50, 8.50, 7.00, 5.50, 4.50, 3.50, 2.50, "
    "1.50, 1.00x10|201-400, 27.00, 16.50, 10.50, 8.00, 6.25, 4.75, 3.75, 2.75, 1.75, 1.25, 0.75x10, 0.50x20|401-700, "
    "26.00, 15.50, 10.00, 7.50, 6.00, 4.50, 3.50, 2.50, 1.50, 1.00, 0.65x10, 0.40x20, 0.25x30|701-1000, 25.00, 15.00, "
    "10.00, 7.25, 5.50, 4.25, 3.25, 2.25, 1.25, 0.75, 0.55x10, 0.40x20, 0.25x30, 0.15x30";

}  // namespace vl
