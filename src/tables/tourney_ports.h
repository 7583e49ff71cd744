#pragma once
// The narrow doors of a running tournament: the bank (every movement of a
// tournament's money) and the calls a tournament table makes back into its
// tournament. Tests fake them; the server plugs in the bank over the
// accounts (tables/tourney_bank.h).
//
// The server's bank is a thin adapter over the accounts' one booking
// function (tables/tourney_bank.h).
//
// Money contract. An entry, a rebuy or an add-on is taken whole or not at
// all (a balance that cannot cover it refuses it: nothing is taken). What
// an entry took is recorded in its TEntryPayment and a refund gives back
// exactly that record, whatever the definition says by then. Entry money
// (buy-in, bounty) and rebuy / add-on money sit in the house tournament
// account until prizes and bounties are paid out of it (each place as the
// player goes out, each bounty at its knockout); fees go to the house fee
// account when taken and come back only with a refund. A refused payment
// stays in the tournament account and is owed: the runner tries it again
// when the run ends.
//
// Threading: a runner calls its bank from its own strand only. An
// implementation shared by several tournaments must be safe to call from
// several threads at once.

#include <string>
#include <vector>

#include "core/helpers/amount.h"

namespace vl {

// What one entry paid: money (buy-in with its bounty included, and the fee)
// or a ticket, never both.
struct TEntryPayment {
  TAmount buyIn = 0;   // into the tournament account (the bounty is part of it)
  TAmount fee = 0;     // into the fee account
  std::string ticket;  // the ticket taken instead ("" none)
  bool operator==(const TEntryPayment&) const = default;
};

class ITourneyBank {
 public:
  virtual ~ITourneyBank() = default;
  // True when the player holds the ticket.
  virtual bool HasTicket(const std::string& player, const std::string& ticket) = 0;
  // Takes the whole payment (the ticket, or buy-in and fee) or nothing.
  virtual bool Register(const std::string& player, const TEntryPayment& payment, const std::string& tourney) = 0;
  // Gives back exactly what Register took. False when refused (logged).
  virtual bool Refund(const std::string& player, const TEntryPayment& paid, const std::string& tourney) = 0;
  // cost into the tournament account and fee into the fee account, whole
  // or nothing.
  virtual bool Rebuy(const std::string& player, TAmount cost, TAmount fee, const std::string& tourney) = 0;
  virtual bool AddOn(const std::string& player, TAmount cost, TAmount fee, const std::string& tourney) = 0;
  // From the tournament account to the player: a place's money and ticket
  // ("" none), a knockout bounty.
  virtual bool PayPrize(const std::string& player, TAmount amount, const std::string& ticket,
                        const std::string& tourney) = 0;
  virtual bool PayBounty(const std::string& player, TAmount amount, const std::string& tourney) = 0;
};

class TTourneyTable;

// A player who lost his last chip in a hand.
struct TTableBust {
  std::string player;
  std::int64_t handStart = 0;  // his chips when the hand began
  int position = 0;            // seats after the button (the button is 0)
  std::string knocker;         // who won his last chips ("" unknown)
};

// What a tournament table tells its tournament. Called on the tournament's
// strand (the table's only writer), from inside the table's Tick.
class ITourneyTableHost {
 public:
  virtual ~ITourneyTableHost() = default;
  // A hand ended and these seats are at 0 chips. The host may give a seat
  // chips now (a rebuy); seats still at 0 are emptied when this returns.
  virtual void HandEnded(TTourneyTable& table, const std::vector<TTableBust>& busts) = 0;
  // Between hands: the table's players may move (balancing, breaking).
  virtual void BetweenHands(TTourneyTable& table) = 0;
  // The hand failed and was undone (every stack back to its start); the
  // table deals no more until the host decides.
  virtual void TableError(TTourneyTable& table, const std::string& what) = 0;
};

}  // namespace vl
