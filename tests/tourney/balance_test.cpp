/*
 * Tests BalanceTables, which takes the tables in play, the number of the table calling in and the
 * seats per table. It edits the players at each table in place and returns the moves it made, with
 * flags for a broken table and for the forming of the final table. A case table checks fixed
 * layouts against exact moves and counts. A seeded simulation then checks the rules that must hold
 * after every round of eliminations and calls: tables within one player, no player lost or
 * doubled, no table over its seats, and one final table.
 */
#include "tourney/balance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace vl {
namespace {

// Tables of n players named "t<number>p<i>".
std::vector<TBalanceTable> Tables(std::vector<std::pair<int, int>> numberAndCount) {
  // Player names carry their table, so an expected move reads at a glance: table 2 with 3 players
  // holds t2p0, t2p1 and t2p2.
  std::vector<TBalanceTable> out;
  for (auto [number, count] : numberAndCount) {
    TBalanceTable t{number, {}};
    for (int i = 0; i < count; ++i) t.players.push_back("t" + std::to_string(number) + "p" + std::to_string(i));
    out.push_back(std::move(t));
  }
  return out;
}

// Sorted by table number, so the check does not rest on the order BalanceTables leaves the vector
// in. A broken table is gone from the vector and so from this list.
std::vector<std::pair<int, int>> Counts(const std::vector<TBalanceTable>& active) {
  std::vector<std::pair<int, int>> out;
  for (const auto& t : active) out.emplace_back(t.number, static_cast<int>(t.players.size()));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(BalanceTables, Cases) {
  struct TCase {
    std::string name;
    std::vector<std::pair<int, int>> before;
    int calling;
    int seats;
    std::vector<TTableMove> moves;
    std::vector<std::pair<int, int>> after;
    bool broken;
    bool final;
  };
  const TCase cases[] = {
      {"one table: nothing", {{1, 9}}, 1, 9, {}, {{1, 9}}, false, false},
      {"balanced within one: nothing", {{1, 9}, {2, 8}}, 1, 9, {}, {{1, 9}, {2, 8}}, false, false},
      {"two more than the last: one moves from the front of the list",
       {{1, 9}, {2, 7}}, 1, 9, {{"t1p0", 1, 2}}, {{1, 8}, {2, 8}}, false, false},
      {"moves go to the last table, ties to the highest number",
       {{1, 9}, {2, 9}, {3, 5}, {4, 5}}, 2, 9, {{"t2p0", 2, 4}, {"t2p1", 2, 3}}, {{1, 9}, {2, 7}, {3, 6}, {4, 6}},
       false, false},
      {"above the target and two above the last: gives one", {{1, 7}, {2, 7}, {3, 5}}, 1, 9, {{"t1p0", 1, 3}},
       {{1, 6}, {2, 7}, {3, 6}}, false, false},
      {"a table at the target does not give", {{1, 6}, {2, 7}, {3, 4}}, 1, 9, {}, {{1, 6}, {2, 7}, {3, 4}}, false, false},
      {"the short table itself never moves anyone", {{1, 9}, {2, 5}}, 2, 9, {}, {{1, 9}, {2, 5}}, false, false},
      {"too many tables: only the last breaks, its players to the then-last",
       {{1, 8}, {2, 6}, {3, 3}}, 3, 9, {{"t3p0", 3, 2}, {"t3p1", 3, 2}, {"t3p2", 3, 2}}, {{1, 8}, {2, 9}}, true, false},
      {"a break fills the fewest first", {{1, 7}, {2, 6}, {3, 3}}, 3, 9,
       {{"t3p0", 3, 2}, {"t3p1", 3, 2}, {"t3p2", 3, 1}}, {{1, 8}, {2, 8}}, true, false},
      {"too many tables, but the calling table is not last: it waits",
       {{1, 8}, {2, 6}, {3, 3}}, 1, 9, {}, {{1, 8}, {2, 6}, {3, 3}}, false, false},
      {"the last break forms the final table",
       {{1, 5}, {2, 4}}, 2, 9, {{"t2p0", 2, 1}, {"t2p1", 2, 1}, {"t2p2", 2, 1}, {"t2p3", 2, 1}}, {{1, 9}}, true, true},
      {"a table not in play is ignored", {{1, 9}, {2, 5}}, 7, 9, {}, {{1, 9}, {2, 5}}, false, false},
  };
  // Each case balances its own fresh tables and makes one call, from the calling table, checking
  // the moves, the counts left and both flags.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto active = Tables(c.before);
    const TBalanceResult r = BalanceTables(active, c.calling, c.seats);
    EXPECT_EQ(r.moves, c.moves);
    EXPECT_EQ(Counts(active), c.after);
    EXPECT_EQ(r.tableBroken, c.broken);
    EXPECT_EQ(r.finalTable, c.final);
  }
}

// A field of random size loses players at random tables; after each round of
// eliminations every table calls in once, in a random order. Then the
// tables are within one player of each other, no player is lost or seated
// twice, no table holds more than its seats, the table count comes down to
// what the players need, and the final table forms exactly once.
TEST(BalanceTables, EveryRoundOfCallsLeavesTablesWithinOne) {
  // A fixed seed keeps the random fields the same on every run, so a failure can be repeated.
  std::mt19937_64 rng(1000);
  for (int field = 0; field < 20; ++field) {
    // Seats run from 2 to 10 and players from 2 to 1001.
    const int seats = 2 + static_cast<int>(rng() % 9);
    const int players = 2 + static_cast<int>(rng() % 1000);
    // Rounded-up division: 25 players at 9 seats need 3 tables.
    const int tables = (players + seats - 1) / seats;
    std::vector<TBalanceTable> active;
    for (int t = 0; t < tables; ++t) active.push_back({t + 1, {}});
    // Dealt round-robin, so the starting tables differ by at most one player.
    for (int p = 0; p < players; ++p) active[static_cast<std::size_t>(p % tables)].players.push_back("p" + std::to_string(p));
    int left = players;
    // A field that starts on one table is already at its final table; the test expects no call to
    // report it again.
    int finals = tables == 1 ? 1 : 0;
    while (left > 1) {
      // Eliminations: up to three players at random tables.
      const int out = std::min(left - 1, 1 + static_cast<int>(rng() % 3));
      for (int i = 0; i < out; ++i) {
        // Only tables that still hold players can lose one; a table emptied here stays in the
        // vector until after the calls.
        std::vector<std::size_t> withPlayers;
        for (std::size_t t = 0; t < active.size(); ++t)
          if (!active[t].players.empty()) withPlayers.push_back(t);
        auto& t = active[withPlayers[rng() % withPlayers.size()]];
        t.players.erase(t.players.begin() + static_cast<std::ptrdiff_t>(rng() % t.players.size()));
        --left;
      }
      // Every table calls in once, in a random order.
      std::vector<int> order;
      for (const auto& t : active) order.push_back(t.number);
      std::shuffle(order.begin(), order.end(), rng);
      // Finals are counted over every call of every round, so a second final table on any call
      // fails the last check.
      for (int number : order) {
        const TBalanceResult r = BalanceTables(active, number, seats);
        if (r.finalTable) ++finals;
      }
      // Tables emptied by eliminations leave play.
      std::erase_if(active, [](const TBalanceTable& t) { return t.players.empty(); });

      std::set<std::string> seen;
      std::size_t most = 0, fewest = SIZE_MAX;
      for (const auto& t : active) {
        // The insert fails for a name already seen, which catches a player seated twice.
        for (const auto& p : t.players) ASSERT_TRUE(seen.insert(p).second) << p;
        most = std::max(most, t.players.size());
        fewest = std::min(fewest, t.players.size());
        ASSERT_LE(t.players.size(), static_cast<std::size_t>(seats));
      }
      // With no duplicates, a set of the same size as the players left means no one was lost.
      ASSERT_EQ(static_cast<int>(seen.size()), left);
      ASSERT_LE(most - fewest, 1u) << "players " << left << " seats " << seats;
      // One table above the rounded-up need is allowed: 10 players at 9 seats need 2 tables, so up
      // to 3 may be left.
      ASSERT_LE(active.size(), static_cast<std::size_t>((left + seats - 1) / seats) + 1);
    }
    EXPECT_EQ(finals, 1) << "players " << players << " seats " << seats;
  }
}

}  // namespace
}  // namespace vl
