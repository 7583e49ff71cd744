/*
 * Rebalances the active tables on behalf of one calling table. SortTables keeps the fewest-player
 * table, the highest number among equals, at the back. BalanceTables either breaks that back table
 * or moves the caller's players there one at a time, and it sorts again after each move so back()
 * stays the destination.
 */
#include "tourney/balance.h"

#include <algorithm>

namespace vl {

namespace {

// Most players first, ties by table number ascending: the last entry is the
// table moves go to.
void SortTables(std::vector<TBalanceTable>& active) {
  std::stable_sort(active.begin(), active.end(), [](const TBalanceTable& a, const TBalanceTable& b) {
    if (a.players.size() != b.players.size()) return a.players.size() > b.players.size();
    return a.number < b.number;
  });
}

TBalanceTable* FindTable(std::vector<TBalanceTable>& active, int number) {
  for (auto& t : active)
    if (t.number == number) return &t;
  return nullptr;
}

}  // namespace

TBalanceResult BalanceTables(std::vector<TBalanceTable>& active, int callingTable, int seatsPerTable) {
  TBalanceResult result;
  if (active.size() < 2 || seatsPerTable < 1 || !FindTable(active, callingTable)) return result;
  SortTables(active);
  std::size_t players = 0;
  for (const auto& t : active) players += t.players.size();
  const std::size_t seats = static_cast<std::size_t>(seatsPerTable);
  // This is ceiling division: 19 players at 9 seats need (19 + 8) / 9 = 3 tables.
  const std::size_t tablesNeeded = (players + seats - 1) / seats;

  if (tablesNeeded < active.size()) {
    // Only the calling table can lose players, so a surplus table breaks only when the caller is
    // the back one; otherwise nothing moves.
    if (active.back().number != callingTable) return result;
    TBalanceTable broken = std::move(active.back());
    active.pop_back();
    result.tableBroken = true;
    for (std::string& player : broken.players) {
      TBalanceTable& last = active.back();
      result.moves.push_back({player, broken.number, last.number});
      last.players.push_back(std::move(player));
      SortTables(active);
    }
    result.finalTable = active.size() == 1;
    return result;
  }

  const std::size_t target = players / active.size();
  while (true) {
    // Sorting moves table contents between slots, so the caller is looked up by number again on
    // each pass.
    TBalanceTable* calling = FindTable(active, callingTable);
    TBalanceTable& last = active.back();
    // For example, 17 players over 2 tables gives a target of 8; a caller with 9 against a back
    // table with 8 stops at once.
    if (calling->players.size() <= target || calling->players.size() <= last.players.size() + 1) break;
    result.moves.push_back({calling->players.front(), calling->number, last.number});
    last.players.push_back(std::move(calling->players.front()));
    calling->players.erase(calling->players.begin());
    SortTables(active);
  }
  return result;
}

}  // namespace vl
