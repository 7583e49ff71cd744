/*
 * Implements the hand's chip arithmetic: layered collection of bets into pots, whole-chip splits
 * and halves, capped rake with each contributor's share, and raise bounds. Only CollectBets keeps
 * state across calls: it rewrites the seats' bets and pot limits, the caller's pot list and its
 * current index, so the engine must pass the same pots and index to every round's collection. Sums
 * are worked in smallest chips, and any remainder goes to a fixed share, so the parts add up to
 * the whole.
 */
#include "engine/hand_math.h"

#include <algorithm>
#include <numeric>

namespace vl {

TCollectResult CollectBets(std::vector<TCollectSeat>& seats, std::vector<TPotState>& pots, int& current) {
  const std::size_t n = seats.size();
  TCollectResult r;
  r.collected.assign(n, 0);
  // Appends zeroed pots up to index and widens an existing pot's per-seat chips, so
  // pots[current].chips[i] is valid for every seat index.
  auto ensurePot = [&](int index) {
    while (static_cast<int>(pots.size()) <= index) pots.push_back(TPotState{0, 0, std::vector<TAmount>(n, 0)});
    if (pots[index].chips.size() < n) pots[index].chips.resize(n, 0);
  };
  ensurePot(current);
  auto betting = [&] {
    int c = 0;
    for (const auto& s : seats)
      if (s.bet > 0) ++c;
    return c;
  };
  // Example: A all-in bets 100, B and C bet 300. The first layer is 100 and pot 0 gets 300. Next
  // pass, A now sits at 0 and is capped at pot 1, so current moves to 1 and a layer of 200 gives
  // pot 1 400.
  while (betting() > 1) {
    // An all-in seat already capped at the current pot, with nothing left to
    // put in, closes that pot; the layers above go to a new one. Each new pot
    // takes one seat capped all-in and two more still betting, so ten seats
    // never open more than the nine pots a run has.
    for (const auto& s : seats) {
      // The pot must already hold chips; otherwise an empty current pot would be skipped and left
      // empty.
      if (s.inHand && s.allIn && s.bet == 0 && s.pots == current + 1 && pots[current].amount + pots[current].rake > 0) {
        ++current;
        ensurePot(current);
        break;
      }
    }
    int inHandBetting = 0;
    TAmount smallestAllIn = 0, smallestInHand = 0, largestFolded = 0, largestAny = 0;
    for (const auto& s : seats) {
      if (s.bet <= 0) continue;
      largestAny = std::max(largestAny, s.bet);
      if (s.inHand) {
        ++inHandBetting;
        if (smallestInHand == 0 || s.bet < smallestInHand) smallestInHand = s.bet;
        if (s.allIn && (smallestAllIn == 0 || s.bet < smallestAllIn)) smallestAllIn = s.bet;
      } else {
        largestFolded = std::max(largestFolded, s.bet);
      }
    }
    TAmount layer;
    // With one seat in the hand still betting, only the folded bets it covers are matched. For
    // example, with B at 300 and folded D at 200, the layer is 200 and B's last 100 is refunded
    // below.
    if (inHandBetting >= 2)
      layer = smallestAllIn > 0 ? smallestAllIn : smallestInHand;
    else if (inHandBetting == 1)
      layer = largestFolded;
    else
      layer = largestAny;  // only folded bets left: they all belong to this pot
    if (layer <= 0) break;
    TPotState& pot = pots[current];
    for (std::size_t i = 0; i < n; ++i) {
      auto& s = seats[i];
      if (s.bet <= 0) continue;
      const TAmount take = std::min(layer, s.bet);
      s.bet -= take;
      pot.amount += take;
      pot.chips[i] += take;
      r.collected[i] += take;
      // Pots are counted from 1, so a seat's pots value is the index of the highest pot it can
      // win, plus one.
      if (s.inHand) s.pots = current + 1;
    }
    // A pot is recorded once, even when several layers land in it.
    if (r.touched.empty() || r.touched.back() != current) r.touched.push_back(current);
  }
  for (std::size_t i = 0; i < n; ++i) {
    auto& s = seats[i];
    // A bet the layers left unmatched goes back to its seat as the refund.
    if (s.bet > 0) {
      r.refundSeat = static_cast<int>(i);
      r.refund = s.bet;
      s.bet = 0;
      if (s.inHand) s.pots = current + 1;
    }
  }
  return r;
}

std::vector<TAmount> SplitAmong(TAmount amount, TAmount chip, std::size_t winners) {
  std::vector<TAmount> shares(winners, 0);
  if (winners == 0 || amount <= 0) return shares;
  if (chip <= 0) chip = 1;
  const TAmount chips = amount / chip;
  // Example: amount 10500, chip 2500, two winners. chips = 4 and fraction = 500, so the shares are
  // 5500 and 5000.
  const TAmount fraction = amount - chips * chip;  // below one chip: goes with the first odd chip
  const TAmount each = chips / static_cast<TAmount>(winners);
  TAmount odd = chips - each * static_cast<TAmount>(winners);
  for (std::size_t i = 0; i < winners; ++i) shares[i] = each * chip;
  for (std::size_t i = 0; odd > 0; i = (i + 1) % winners, --odd) shares[i] += chip;
  shares[0] += fraction;
  return shares;
}

namespace {
THalves HalfDown(TAmount amount, TAmount chip) {
  if (chip <= 0) chip = 1;
  // A zero or negative amount goes whole to the first half.
  if (amount <= 0) return {amount, 0};
  const TAmount chips = amount / chip;
  // Example: 7500 in 2500 chips gives 3 chips, so the second half gets 2500 and the first gets
  // 5000.
  const TAmount second = (chips / 2) * chip;
  return {amount - second, second};
}
}  // namespace

THalves HiLoHalves(TAmount amount, TAmount chip) { return HalfDown(amount, chip); }
THalves RunTwiceHalves(TAmount amount, TAmount chip) { return HalfDown(amount, chip); }

TAmount PotRake(TAmount potWithRake, TAmount percent, TAmount chip, TAmount cap, TAmount rakeOtherPots) {
  if (potWithRake <= 0 || percent <= 0) return 0;
  if (chip <= 0) chip = 1;
  // percent is an amount (x 10000): rake = pot * percent / (100 * 10000).
  const __int128 raw = static_cast<__int128>(potWithRake) * percent / (static_cast<__int128>(100) * kChip);
  TAmount rake = static_cast<TAmount>(raw / chip) * chip;
  // The cap leaves this pot only what other pots' rake has not used. Example: cap 30000 with 25000
  // taken elsewhere gives at most 5000; a result below zero becomes 0.
  if (cap > 0) rake = std::min(rake, cap - rakeOtherPots);
  rake = std::min(rake, potWithRake);
  return std::max<TAmount>(rake, 0);
}

std::vector<TAmount> RakeShares(TAmount rake, const std::vector<TAmount>& contributions) {
  std::vector<TAmount> out(contributions.size(), 0);
  const TAmount total = std::accumulate(contributions.begin(), contributions.end(), TAmount{0});
  if (total <= 0 || rake <= 0) return out;
  TAmount given = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<TAmount>(static_cast<__int128>(rake) * contributions[i] / total);
    given += out[i];
  }
  std::vector<std::size_t> order(out.size());
  std::iota(order.begin(), order.end(), 0);
  // The stable sort keeps seat order among equal contributors.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return contributions[a] > contributions[b]; });
  // Whole units left by rounding go one at a time to positive contributors, largest first.
  // Example: rake 10 over 1,1,1 gives 3,3,3, then index 0 gets the last unit. The loop ends
  // because total > 0 guarantees a positive contributor.
  for (std::size_t k = 0; given < rake && !order.empty(); k = (k + 1) % order.size()) {
    if (contributions[order[k]] > 0) {
      ++out[order[k]];
      ++given;
    }
  }
  return out;
}

TRaiseBounds RaiseBounds(const TRaiseInput& in) {
  // The call is cut to the stack, so a short seat's call is all it has.
  const TAmount call = std::max<TAmount>(0, std::min(in.currentBet - in.bet, in.stack));
  TAmount minTo = 0, maxTo = 0;
  switch (in.kind) {
    case TLimitKind::lkFixed: {
      minTo = in.completing ? in.unit : in.bet + call + in.unit;
      // When completing a bring-in, the raise-to is the small bet, but never below a bet already
      // made.
      if (in.completing) minTo = std::max(minTo, in.currentBet);
      maxTo = minTo;
      if (in.doubleUnit > 0 && !in.completing) maxTo = minTo - in.unit + in.doubleUnit;
      break;
    }
    case TLimitKind::lkNo:
    case TLimitKind::lkCap:
      minTo = in.currentBet + std::max(in.lastRaise, in.bigBlind);
      maxTo = in.stack + in.bet;
      break;
    case TLimitKind::lkPot:
      minTo = in.currentBet + std::max(in.lastRaise, in.bigBlind);
      // The pot after calling, plus the call: current bet + pot + call.
      maxTo = in.currentBet + in.pot + call;
      break;
  }
  const TAmount all = in.stack + in.bet;
  if (in.kind == TLimitKind::lkCap && in.capRoom >= 0) maxTo = std::min(maxTo, in.bet + in.capRoom);
  maxTo = std::min(maxTo, all);
  // What others can match never pulls the bounds below the current bet.
  if (in.othersCanMatch >= 0) maxTo = std::min(maxTo, std::max(in.othersCanMatch, in.currentBet));
  minTo = std::min(minTo, all);
  if (in.othersCanMatch >= 0) minTo = std::min(minTo, std::max(in.othersCanMatch, in.currentBet));
  if (minTo > maxTo) minTo = maxTo;
  return {minTo, maxTo};
}

bool IsPartialRaise(TLimitKind kind, TAmount increment, TAmount lastRaise) {
  // Example: last raise 200 in fixed limit; an increment of 90 is partial, 100 is not.
  if (kind == TLimitKind::lkFixed) return increment * 2 < lastRaise;
  return increment < lastRaise;
}

}  // namespace vl
