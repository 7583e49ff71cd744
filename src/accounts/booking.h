#pragma once
// One chip movement: who pays, who receives, in which currency, how much and
// why. Every balance change of a player or house account is one TBooking
// handed to TAccountsManager::Book, which checks it, changes both sides and
// writes them in one group. A new kind of movement (a tournament fee, a
// bounty, a prize, a refund) is a new source text, not a new operation.

#include <string>
#include <utility>

#include "accounts/money.h"

namespace vl {

class TAccountData;

// One side of a booking: a player's account, a house account, or the outside
// of the books, where an operator's adjustment of a house account alone comes
// from (the master account's grants). A player always books against a house
// account or another player.
struct TLedgerSide {
  enum TKind { lsPlayer, lsHouse, lsOutside };

  TLedgerSide(THouseKind h) : kind(lsHouse), house(h) {}  // NOLINT: a house account alone is the usual side
  TLedgerSide(THouseKind h, std::string s) : kind(lsHouse), house(h), source(std::move(s)) {}
  TLedgerSide(TAccountData& a) : kind(lsPlayer), account(&a) {}  // NOLINT: so is a player's account
  TLedgerSide(TAccountData& a, std::string s) : kind(lsPlayer), account(&a), source(std::move(s)) {}
  static TLedgerSide Outside() { return TLedgerSide(); }

  bool operator==(const TLedgerSide& o) const {
    return kind == o.kind && (kind == lsPlayer ? account == o.account : kind == lsOutside || house == o.house);
  }

  TKind kind;
  TAccountData* account = nullptr;  // lsPlayer
  THouseKind house = hkMaster;      // lsHouse
  // What this side's event and transaction name as the cause; the booking's
  // source when empty (a transfer names the other player on each side).
  std::string source;

 private:
  TLedgerSide() : kind(lsOutside) {}
};

// What the amount of a booking means.
enum TBookingMode {
  bmMove,   // amount moves from `from` to `to`
  bmSetTo,  // `to` ends with amount as its balance; the difference comes from (or goes to) `from`
};

struct TBooking {
  TLedgerSide from;
  TLedgerSide to;
  TCurrency currency = TCurrency::Primary;
  TAmount amount = 0;  // rounded to whole cents; a move of a negative amount does nothing
  std::string source;
  // How much a move may take from `from` (a house account pays like a player).
  TAllowNegative negativeRule = negAllow;
  TBookingMode mode = bmMove;
};

enum TBookingStatus {
  bsBooked,    // done (a move of 0 after its rule counts as booked)
  bsNegative,  // a move of a negative amount: ignored, nothing logged
  bsSameSide,  // both sides are one account: nothing to move, nothing logged
  bsRefused,   // deleted account, Accounts.db not loaded, or a booking no side can take; logged
};

struct [[nodiscard]] TBookingResult {
  TBookingStatus status = bsRefused;
  // What reached `to` (what left `from`): a move's amount after its rule, or
  // a set's net change (negative when `to` went down).
  TAmount moved = 0;
  // The balances after the booking (0 for the outside).
  TAmount fromBalance = 0;
  TAmount toBalance = 0;
  std::string refusal;  // why, when refused

  bool Booked() const { return status == bsBooked; }
  // True unless refused: a negative amount or one account on both sides is
  // no refusal, only nothing to do.
  bool NotRefused() const { return status != bsRefused; }
};

}  // namespace vl
