#pragma once
// The money and place arithmetic of a running tournament: the prize pool
// and the prize of each paid place, finishing places, what a place pays,
// knockout bounties (progressive or not), a late entrant's stack, and the
// distribution to the players left when a run is stopped.
//
// Invariants: amounts are TAmount in the server's units, counted in payout
// units (MinPrizeOf: a cent or a whole chip); every split pays out exactly
// what it splits, the leftover units handed out one at a time, so no unit
// appears or vanishes. Tournament chips are 64-bit whole numbers. Pure
// functions over value types; the tournament calls them under its own lock.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/helpers/amount.h"
#include "tourney/tourney_definition.h"
#include "tourney/tourney_schedules.h"

namespace vl {

// ---------------------------------------------------------------- prize pool

// Ticket entrants who paid nothing and add nothing to the pool: none when
// the ticket is required or funded, else every ticket entry of the run
// (re-entries included) less those removed as no-shows.
int FreeTicketEntries(bool ticketRequired, bool ticketFunded, int ticketPlayers, int previousTickets,
                      int noShowTickets);

struct TPrizeInputs {
  TAmount buyIn = 0;
  TAmount bounty = 0;
  int entrants = 0;
  int noShowCount = 0;
  int freeTickets = 0;  // FreeTicketEntries
  int rebuys = 0;
  int addOns = 0;
  TAmount rebuyCost = 0;
  TAmount prizeBonus = 0;
  TBonusMode bonusMode = bmOnce;
  TAmount minPrize = kChip / 100;
  TPayoutStructure payout;
  TAutoChop autoChop = acNone;
  std::vector<std::string> ticketPrizes;  // PayoutTickets, 1st place first
};

struct TPrizeTable {
  TAmount prizePool = 0;
  TAmount netBonus = 0;  // the house bonus actually added
  int prizePlaces = 0;
  std::vector<TAmount> prizes;  // place 1 first; prizePlaces entries (1 for an unpaid pool)
  int chopCount = 0;            // players the automatic chop stops at (0: none)

  // The prize of a place (1-based); 0 beyond the paid places.
  TAmount PrizeOf(int place) const;
  // The sum of places 1..n.
  TAmount TopPrizes(int n) const;
};

// The pool: (buy-in - bounty) for each paying entrant (not no-shows, not
// free tickets) plus the rebuy cost of each rebuy and add-on, plus the
// bonus ("Yes": per paid entrant, "No": once, "Min": topped up to it). The
// row for the paid entrants splits it: each place gets its percentage of
// the pool in payout units (half to even), never more than is left; units
// left over go one at a time from 1st place on, wrapping after the last
// paid place. With no row 1st place takes the pool. The prizes add up to
// the pool exactly (a fraction of a unit goes to 1st place).
TPrizeTable ComputePrizes(const TPrizeInputs& in);

// What a place pays: its prize and its ticket ("" none).
struct TPlacePayout {
  TAmount amount = 0;
  std::string ticket;
};
TPlacePayout PayoutOfPlace(const TPrizeTable& table, std::span<const std::string> ticketPrizes, int place);

// ---------------------------------------------------------------- places

// A player leaving in a hand: chips at the start of that hand and his
// position from the button.
struct TFinisher {
  std::int64_t lastChips = 0;
  int lastPosition = 0;
};

// Places of players leaving together, per finisher in the given order: the
// one who started the hand with fewer chips finishes lower; with equal
// chips, the smaller position finishes lower. remainingBefore counts the
// players in before any of them left, so the lowest gets that place.
std::vector<int> FinishingPlaces(std::span<const TFinisher> finishers, int remainingBefore);

// ---------------------------------------------------------------- bounties

struct TKnockoutBounty {
  TAmount paid = 0;            // to the knocker (or to himself)
  TAmount addedToKnocker = 0;  // onto the knocker's own bounty (progressive)
};

// The bounty of a knocked-out player. His own knockout (the last player, or
// everyone at an automatic chop) pays him his whole bounty. Otherwise a
// progressive bounty pays half, rounded down to the payout unit, and puts
// the rest on the knocker's head; a plain one pays it all.
TKnockoutBounty KnockoutBounty(TAmount ownBounty, bool ownKnockout, bool progressive, TAmount minPrize);

// ---------------------------------------------------------------- late entry

// The stack of a late entrant: the starting chips, less the late penalty on
// a first entry (a negative penalty is per started minute since the start:
// at least 1), plus bonus-ticket chips, the total at most 100000 (never
// below 0).
std::int64_t LateEntryChips(std::int64_t startingChips, std::int64_t latePenalty, std::int64_t msSinceStart,
                            bool reentry, std::int64_t bonusChips);

// ---------------------------------------------------------------- stopped run

// A player still in when a run is stopped: the bounty on his head and the
// fees he actually paid (entry fee, 0 for a ticket entrant, plus the fees
// of his rebuys and add-on).
struct TAbortEntrant {
  TAmount ownBounty = 0;
  TAmount feePaid = 0;
};

struct TAbortPayment {
  TAmount share = 0;      // of the top prizes and the bounties
  TAmount feeRefund = 0;  // the fee he paid, back
  TAmount Total() const { return share + feeRefund; }
};

// The prizes of places 1..n plus every remaining player's bounty, split
// equally among the n players in list order: each gets the same number of
// payout units, the leftover units one each from the first player on, and a
// fraction of a unit (bounties in cents at a whole-chip table) to the first.
// Each also gets back exactly the fees he paid.
std::vector<TAbortPayment> AbortDistribution(std::span<const TAbortEntrant> players, const TPrizeTable& prizes,
                                             TAmount minPrize);

}  // namespace vl
