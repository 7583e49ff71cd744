/*
 * Builds the prize table and the place and money figures that depend on it. ComputePrizes computes
 * the pool, converts it to whole payout units and splits it by the payout row picked for the paid
 * entrants. It then marks where an automatic chop stops, hands out leftover units and scales back
 * to amounts. PrizeOf, TopPrizes, PayoutOfPlace and AbortDistribution read that table, while
 * finishing places, bounties and late-entry stacks are computed on their own.
 */
#include "tourney/prizes.h"

#include <algorithm>
#include <numeric>

#include "tourney/chop.h"

namespace vl {

int FreeTicketEntries(bool ticketRequired, bool ticketFunded, int ticketPlayers, int previousTickets,
                      int noShowTickets) {
  if (ticketRequired || ticketFunded) return 0;
  return std::max(0, ticketPlayers + previousTickets - noShowTickets);
}

TAmount TPrizeTable::PrizeOf(int place) const {
  if (place < 1 || place > prizePlaces || static_cast<std::size_t>(place) > prizes.size()) return 0;
  return prizes[static_cast<std::size_t>(place) - 1];
}

TAmount TPrizeTable::TopPrizes(int n) const {
  TAmount sum = 0;
  for (int place = 1; place <= n; ++place) sum += PrizeOf(place);
  return sum;
}

TPrizeTable ComputePrizes(const TPrizeInputs& in) {
  TPrizeTable t;
  const TAmount unit = in.minPrize > 0 ? in.minPrize : kChip / 100;
  const int paidEntrants = in.entrants - in.noShowCount;
  // Free tickets are taken off before the entry price is counted, clamped so they never make the
  // count negative.
  t.prizePool = (in.buyIn - in.bounty) * std::max(0, paidEntrants - in.freeTickets) +
                static_cast<TAmount>(in.rebuys + in.addOns) * in.rebuyCost;
  switch (in.bonusMode) {
    case bmPerEntrant:
      t.netBonus = in.prizeBonus * std::max(0, paidEntrants);
      break;
    case bmOnce:
      t.netBonus = in.prizeBonus;
      break;
    case bmMinimum:
      // Tops the pool up to prizeBonus: a bonus of 1000 over a pool of 700 adds 300, and over a
      // pool of 1200 it adds 0.
      t.netBonus = std::max<TAmount>(0, in.prizeBonus - t.prizePool);
      break;
  }
  t.prizePool += t.netBonus;

  // Whole payout units; a fraction of a unit (a price in cents at a
  // whole-chip tournament, from a definition stored unchecked) goes to 1st
  // place rather than nowhere.
  const TAmount units = std::max<TAmount>(0, t.prizePool) / unit;
  // For example, a pool of 1050 with unit 100 gives 10 units and a fraction of 50.
  const TAmount fraction = std::max<TAmount>(0, t.prizePool) - units * unit;
  TAmount left = units;
  // This is the default when there is no payout row: a single prize of the whole pool.
  t.prizes.assign(1, t.prizePool);
  t.prizePlaces = t.prizePool > 0 ? 1 : 0;

  if (const TPayoutRow* row = PickPayoutRow(in.payout, paidEntrants)) {
    t.prizePlaces = 0;
    t.prizes.clear();
    for (const TPayoutItem& item : row->items) {
      // item.percent is divided by 100 * kChip, so it is a percentage scaled by kChip; 1000 units
      // at 50 * kChip gives 500 units.
      TAmount share = static_cast<TAmount>(RoundHalfEven(static_cast<__int128>(units) * std::max<TAmount>(0, item.percent),
                                                         static_cast<__int128>(100) * kChip));
      for (int i = 0; i < item.count; ++i) {
        // Capping at what is left keeps the sum within the pool, so later places can come out as
        // 0.
        share = std::min(share, left);
        left -= share;
        ++t.prizePlaces;
        t.prizes.push_back(share);  // in units until the end
      }
    }
    if (t.prizes.empty()) t.prizes.push_back(0);

    // The automatic chop stops when every player left is due the same payout.
    if (in.autoChop != acNone) {
      if (t.prizePool > 0 && t.prizePlaces >= 2) {
        int count = 1;
        while (count < t.prizePlaces && t.prizes[static_cast<std::size_t>(count)] == t.prizes[0]) ++count;
        t.chopCount = count;
      } else if (t.prizePool <= 0 && in.ticketPrizes.size() > 1) {
        int count = 1;
        while (static_cast<std::size_t>(count) < in.ticketPrizes.size() && in.ticketPrizes[count] == in.ticketPrizes[0])
          ++count;
        t.chopCount = count;
      }
      // A count of 1 would mean no shared payout, so it is stored as no chop.
      if (t.chopCount == 1) t.chopCount = 0;
    }

    // Leftover units one at a time from 1st place, wrapping after the last
    // paid one.
    const std::size_t paid = static_cast<std::size_t>(std::max(1, t.prizePlaces));
    // paid is at least 1, so the modulo is defined: 3 places and 4 leftover units add 1 to places
    // 1, 2 and 3, and then 1 again.
    for (std::size_t i = 0; left > 0; i = (i + 1) % paid, --left) ++t.prizes[i];
    for (TAmount& p : t.prizes) p *= unit;
    t.prizes[0] += fraction;
  }

  if (t.prizePlaces == 0 && t.prizes[0] > 0) t.prizePlaces = 1;
  if (t.prizePool <= 0) t.prizePlaces = 0;
  return t;
}

TPlacePayout PayoutOfPlace(const TPrizeTable& table, std::span<const std::string> ticketPrizes, int place) {
  TPlacePayout p;
  p.amount = table.PrizeOf(place);
  if (place >= 1 && static_cast<std::size_t>(place) <= ticketPrizes.size())
    p.ticket = ticketPrizes[static_cast<std::size_t>(place) - 1];
  return p;
}

std::vector<int> FinishingPlaces(std::span<const TFinisher> finishers, int remainingBefore) {
  std::vector<std::size_t> order(finishers.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (finishers[a].lastChips != finishers[b].lastChips) return finishers[a].lastChips < finishers[b].lastChips;
    return finishers[a].lastPosition < finishers[b].lastPosition;
  });
  std::vector<int> places(finishers.size());
  // The first in ascending chip order finishes lowest: with 5 players in before, finishers with 50
  // and 100 chips get places 5 and 4.
  for (std::size_t i = 0; i < order.size(); ++i) places[order[i]] = remainingBefore - static_cast<int>(i);
  return places;
}

TKnockoutBounty KnockoutBounty(TAmount ownBounty, bool ownKnockout, bool progressive, TAmount minPrize) {
  if (ownKnockout || !progressive || ownBounty <= 0) return {ownBounty, 0};
  const TAmount unit = minPrize > 0 ? minPrize : kChip / 100;
  // Divides down to whole units: a bounty of 1050 at unit 100 pays 500 and adds 550 to the
  // knocker.
  const TAmount half = ownBounty / 2 / unit * unit;
  return {half, ownBounty - half};
}

std::int64_t LateEntryChips(std::int64_t startingChips, std::int64_t latePenalty, std::int64_t msSinceStart,
                            bool reentry, std::int64_t bonusChips) {
  std::int64_t chips = startingChips;
  if (!reentry) {
    if (latePenalty < 0) {
      // Started minutes round up: 61000 ms is 2 minutes, so a penalty of -50 removes 100 chips; 0
      // ms still counts as 1 minute.
      const std::int64_t minutes = std::max<std::int64_t>(1, (msSinceStart + 59999) / 60000);
      chips -= -latePenalty * minutes;
    } else {
      chips -= latePenalty;
    }
  }
  chips += std::max<std::int64_t>(0, bonusChips);
  return std::clamp<std::int64_t>(chips, 0, 100000);
}

std::vector<TAbortPayment> AbortDistribution(std::span<const TAbortEntrant> players, const TPrizeTable& prizes,
                                             TAmount minPrize) {
  std::vector<TAbortPayment> out(players.size());
  if (players.empty()) return out;
  const TAmount unit = minPrize > 0 ? minPrize : kChip / 100;
  const auto n = static_cast<TAmount>(players.size());
  TAmount total = prizes.TopPrizes(static_cast<int>(n));
  for (const auto& p : players) total += p.ownBounty;
  const TAmount units = total / unit;
  const TAmount each = units / n;
  const TAmount extra = units % n;
  for (std::size_t i = 0; i < players.size(); ++i) {
    // For example, 10 units among 3 players gives 4, 3 and 3.
    out[i].share = (each + (static_cast<TAmount>(i) < extra ? 1 : 0)) * unit;
    out[i].feeRefund = players[i].feePaid;
  }
  out[0].share += total - units * unit;
  return out;
}

}  // namespace vl
