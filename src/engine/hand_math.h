#pragma once
// Chip arithmetic of one hand: collecting bets into pots in layers, odd-chip
// order, hi/lo halves, run-twice halving, rake with caps, and the raise
// bounds of every betting structure. Plain functions over value types; the
// hand engine calls them and tests drive them with tables of cases.
//
// Amounts are TAmount (value x 10000). Every function that divides counts
// in smallest chips, so no result ever holds a fraction of a chip and the
// parts always add up to the whole. No locks, no allocation beyond the
// returned vectors; safe from any thread.

#include <cstddef>
#include <vector>

#include "core/helpers/amount.h"

namespace vl {

// ---------------------------------------------------------------- pots

// One seat's part in collecting the bets of a betting round.
struct TCollectSeat {
  TAmount bet = 0;      // chips in front of the seat, taken by the collection
  bool inHand = false;  // holds cards (not folded)
  bool allIn = false;   // stack is 0
  int pots = 0;         // highest pot the seat can win; updated
};

// One pot: its chips (after rake), its rake and each seat's contribution.
struct TPotState {
  TAmount amount = 0;
  TAmount rake = 0;
  std::vector<TAmount> chips;  // per seat index, contributed to this pot
};

struct TCollectResult {
  // Per seat index: chips moved from the bet into pots by this collection.
  std::vector<TAmount> collected;
  // The seat whose unmatched bet is returned (-1 none) and the amount.
  int refundSeat = -1;
  TAmount refund = 0;
  // Pots that received chips (indexes into the pot list), in order.
  std::vector<int> touched;
};

// Collects the bets into the pot list in layers. `current` is the index of
// the current pot (from 0) and grows when an all-in seat's entitlement ends
// at it. The layer is the smallest bet of an all-in seat still in the hand
// while two or more seats in the hand have bets (else the smallest such
// bet); with one seat in the hand betting, the largest folded bet. A lone
// bet left over is returned to its seat. Every chip taken from a bet lands
// in exactly one pot or back on its seat.
TCollectResult CollectBets(std::vector<TCollectSeat>& seats, std::vector<TPotState>& pots, int& current);

// ---------------------------------------------------------------- splits

// A side of `amount` shared by `winners` (seat indexes already ordered from
// the first seat after the button, or the bring-in seat, round the table):
// each gets the whole-chip quotient, the remaining chips go one smallest
// chip at a time in that order. Shares are returned in the winners' order.
std::vector<TAmount> SplitAmong(TAmount amount, TAmount chip, std::size_t winners);

struct THalves {
  TAmount first = 0;
  TAmount second = 0;
};
// Hi/lo: the low side gets half in smallest chips rounded down (second),
// the high side the rest (first).
THalves HiLoHalves(TAmount amount, TAmount chip);
// Run it twice: run 2 gets half in smallest chips rounded down (second),
// run 1 keeps the rest (first).
THalves RunTwiceHalves(TAmount amount, TAmount chip);

// ---------------------------------------------------------------- rake

// The rake of a pot after a collection: percent (an amount, 5 = 5%) of the
// pot plus its rake so far, rounded down to the smallest chip; with cap > 0
// the hand's rake (otherPots + this pot's) never exceeds the cap. Returns
// the pot's new rake (never below 0).
TAmount PotRake(TAmount potWithRake, TAmount percent, TAmount chip, TAmount cap, TAmount rakeOtherPots);

// A pot's rake shared among its contributors in proportion to their chips:
// whole 1/10000 units; the remainder goes to the largest contributors first.
// An empty pot (total 0) shares nothing.
std::vector<TAmount> RakeShares(TAmount rake, const std::vector<TAmount>& contributions);

// ---------------------------------------------------------------- raises

enum class TLimitKind { lkFixed, lkPot, lkNo, lkCap };

struct TRaiseInput {
  TLimitKind kind = TLimitKind::lkNo;
  TAmount currentBet = 0;   // highest bet this round
  TAmount bet = 0;          // the acting seat's bet
  TAmount stack = 0;        // the acting seat's chips behind
  TAmount lastRaise = 0;    // last full raise increment (starts at the big blind)
  TAmount bigBlind = 0;     // the minimum raise increment of no/pot/cap limit
  TAmount pot = 0;          // pots + every bet on the table (pot limit)
  TAmount othersCanMatch = 0;  // the most another seat can bring its bet to; < 0 unlimited
  TAmount unit = 0;         // fixed limit: the bet of this round
  TAmount doubleUnit = 0;   // fixed limit: > 0 when the double bet is available (the big bet)
  bool completing = false;  // stud third street: the bet is only the bring-in, raise-to is the small bet
  TAmount capRoom = -1;     // cap limit: how much more the seat may put in this hand (< 0 no cap)
};

struct TRaiseBounds {
  TAmount minTo = 0;  // minimum raise-to total
  TAmount maxTo = 0;  // maximum raise-to total; >= minTo
};

// The raise-to bounds for a decision. No limit: min = current bet + the
// larger of the last raise and the big blind, max = stack + bet. Pot limit:
// max = current bet + the pot after calling. Cap limit: as no limit, max
// also within the cap. Fixed limit: bet + call + the round's unit (the small
// bet when completing), max with the double bet. Every bound is capped at
// stack + bet and at what others can match; min never exceeds max.
TRaiseBounds RaiseBounds(const TRaiseInput& in);

// A raise increment below the full raise does not reopen the betting: in
// fixed limit below half the last raise, otherwise below the last raise.
bool IsPartialRaise(TLimitKind kind, TAmount increment, TAmount lastRaise);

}  // namespace vl
