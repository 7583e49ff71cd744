#pragma once
// Table balancing: which players a table moves where between its hands,
// when it breaks up, and when the final table forms.
//
// A table calls in between its own hands, so only its own players can move
// (the others may be mid-hand). Moves go to the last active table: the one
// with the fewest players, among equals the highest number. Once every
// table has called in after the last elimination, the tables are within one
// player of each other; a table the players no longer need breaks up when
// it calls in as the last table.
// Pure; the tournament applies the result under its lock.

#include <string>
#include <vector>

namespace vl {

// An active table: its number and its players in seat-list order.
struct TBalanceTable {
  int number = 0;
  std::vector<std::string> players;
};

struct TTableMove {
  std::string player;
  int from = 0;
  int to = 0;
  bool operator==(const TTableMove&) const = default;
};

struct TBalanceResult {
  std::vector<TTableMove> moves;  // in order
  bool tableBroken = false;       // the calling table left the active tables
  bool finalTable = false;        // its break left one table
};

// Balances on behalf of callingTable, changing `active` as the moves do (a
// broken table is removed from it). Nothing happens with fewer than 2 active
// tables or for a table that is not active.
// - More tables than ceil(players / seatsPerTable): only the last table
//   breaks up; its players, in order, each join the then-last table.
// - Otherwise, while the calling table has more than players / tables (whole
//   division) and more than one player more than the last table, its next
//   player from the front of its list moves to the last table.
TBalanceResult BalanceTables(std::vector<TBalanceTable>& active, int callingTable, int seatsPerTable);

}  // namespace vl
