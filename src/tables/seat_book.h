#pragma once
// The seat book of one table: who sits where with what stack and status,
// the reservations and their expiry, the sit-out boxes and timers, the
// seats dealt into the hand in progress, and the waiting list. Every kind
// of table keeps one; what differs between them (money, blinds, what
// happens to a bust stack) stays with the table.
//
// A plain value: no lock, no port, no clock of its own (times are ticks
// passed in), no money booking. An operation changes the book and says
// what happened (a refusal's reason, the seats it touched, the record of a
// seat it emptied); the table acts on that: it tells the player, books the
// chips, writes the crash file.
//
// Invariants:
// - a player (names compared ignoring ASCII case) is in at most one seat;
// - a seat is empty (no player), reserved (ssReserved, until its expiry)
//   or taken (any other status); only Take turns a reservation into a
//   taken seat, only Clear and Reset empty a seat;
// - the waiting list holds each player once and never a player in a seat
//   (reserving takes the player off it);
// - a seat is in the hand only while a hand is active and the seat taken.
//
// Use: the table thread is the only writer; readers on other threads read
// a book the table guards with its own lock. Seats are numbered from 1.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/helpers/amount.h"
#include "core/helpers/status.h"
#include "engine/hand_engine.h"
#include "ring/ring_game.h"
#include "tables/table_request.h"

namespace vl {

struct TBookSeat {
  // Name, stack, status and what carries from hand to hand. The player and
  // the empty/reserved/taken state change only through the book.
  TEngineSeat e;
  std::string ip;                   // the address the player sat down from
  std::uint64_t reservedUntil = 0;  // reserved: the reservation's end (ticks)
  std::uint64_t sitoutSince = 0;    // ticks when it began sitting out; 0 while playing
  bool inHand = false;              // dealt into the hand in progress
  TAmount handStart = 0;            // its stack when that hand started
  bool leaving = false;             // left during the hand: unseated after it
  TSeatProfile profile;             // what the table shows of the player
  std::uint64_t seatedAt = 0;       // ticks when the player sat down

  bool Empty() const { return e.player.empty(); }
  bool Reserved() const { return !Empty() && e.status == ssReserved; }
  bool Seated() const { return !Empty() && e.status != ssReserved; }
  // Taken, playing and with chips: can be dealt in (its boxes aside).
  bool Playing() const { return Seated() && e.status == ssPlaying && e.chips > 0; }
};

// A player on the waiting list.
struct TWaiter {
  std::string player;
  int lang = 0;
  std::string ip;
};

// A seat whose time ran out: its reservation, or its sit-out time.
struct TSeatExpiry {
  int seat = 0;
  bool reservation = false;
  bool operator==(const TSeatExpiry&) const = default;
};

// What the end of a hand left to the table.
struct THandEnd {
  std::vector<int> leavers;         // seats that left during the hand or were removed by it
  std::vector<std::string> dealt;   // per seat index: who was dealt in ("" none), leavers included
};

class TSeatBook {
 public:
  explicit TSeatBook(int seats);

  // ---- Queries
  int Size() const { return static_cast<int>(seats_.size()); }
  // 1 <= seat <= Size().
  const TBookSeat& operator[](int seat) const { return seats_[static_cast<std::size_t>(seat - 1)]; }
  const std::vector<TBookSeat>& All() const { return seats_; }
  // The seat the player holds, reserved or taken; 0 none.
  int Find(std::string_view player) const;
  // The seat reserved for the player; 0 none.
  int ReservedFor(std::string_view player) const;
  // The first empty seat; 0 none.
  int FreeSeat() const;
  // The seat exists and is empty.
  bool IsFree(int seat) const;
  // Another seat (a reservation included) holds a player from this address;
  // never for no address or the loopback addresses. Whether duplicates are
  // allowed is the table's rule.
  bool AddressTaken(std::string_view ip) const;
  // Taken seats, and of them those playing with chips.
  TRingCounts Counts() const;
  // Seats that can be dealt into the next hand: playing with chips and not
  // marked to sit out from it.
  int Dealable() const;
  // Other seats that keep the blinds moving: playing with chips and not
  // waiting for the big blind.
  int Going(int except) const;
  // What closing now would pay per seated player: a hand in progress
  // counts as undone (its dealt-in seats hold their stack from its start).
  std::vector<std::pair<std::string, TAmount>> Holdings() const;
  // The seats whose time ran out at `now`: reservations past their end, and
  // seats out of the hand sitting out for sitoutMs or more (0: no limit);
  // with `relaxed`, sitting out runs out only while the waiting list is
  // not empty.
  std::vector<TSeatExpiry> Expired(std::uint64_t now, std::uint64_t sitoutMs, bool relaxed) const;
  // The earliest moment Expired may find something (0 none).
  std::uint64_t NextExpiry(std::uint64_t sitoutMs) const;
  bool HandActive() const { return handActive_; }

  // ---- Seats
  // Reserves an empty seat for a player not at the table until `until`;
  // the player leaves the waiting list. Refused for a seat that is not
  // free or a player already in a seat.
  TStatus Reserve(int seat, const std::string& player, const std::string& ip, int lang, std::uint64_t until);
  // The player's reservation becomes its seat, playing with `chips`.
  TStatus Take(int seat, TAmount chips, std::uint64_t now);
  // The fields outside the invariants (profile, time banks, statistics,
  // the big blind it waits for) of a reserved or taken seat.
  TEngineSeat& Play(int seat) { return seats_[static_cast<std::size_t>(seat - 1)].e; }
  void SetProfile(int seat, TSeatProfile profile);
  // Empties the seat; returns what it held.
  TBookSeat Clear(int seat);
  // Every seat empty, no hand active (the waiting list stays).
  void Reset();
  // Chips added to a taken seat out of the hand; a seat sitting out for
  // want of chips plays again unless it asked to sit out.
  void AddChips(int seat, TAmount chips);

  // ---- Sitting out and the boxes (taken seats only; others stay as they are)
  // Sits out now (a seat in the hand is the engine's until the hand ends).
  void SitOut(int seat, std::uint64_t now);
  // Back in from the next hand ("Ready"; "Start" also ends the wait for the
  // big blind, which the seat then posts).
  void Back(int seat, bool start);
  // A sit-out box; ticking one sits a seat out of the hand out now.
  void SetBox(int seat, TSitOutBox box, bool checked, std::uint64_t now);
  void SetStraddle(int seat, bool on);
  void SetRunTwice(int seat, bool on);
  // Before a hand: seats marked to sit out from the next hand do so.
  void SitOutMarked(std::uint64_t now);
  // Before a hand: playing seats with chips below `minimum` sit out; returns them.
  std::vector<int> SitOutShort(TAmount minimum, std::uint64_t now);

  // ---- The hand
  // Deals every taken seat with chips into a new hand: the engine's seats
  // (empty ones for the rest), each stack noted as the hand's start.
  std::vector<TEngineSeat> DealIn();
  // A seat in the hand leaves: it stays until the hand ends. False when the
  // seat is not in the hand.
  bool MarkLeaving(int seat);
  // The hand ended with the engine's seats `out`: the dealt-in seats take
  // their stacks and what carries to the next hand from it, keeping the
  // boxes ticked meanwhile. A bust seat sits out unless its bit (1 << (seat
  // - 1)) is in `bustPlays`. A cancelled hand forgives every wait for the
  // big blind (nobody could take the blinds).
  THandEnd EndHand(const std::vector<TEngineSeat>& out, bool cancelled, std::uint32_t bustPlays, std::uint64_t now);
  // The hand is given up: its dealt-in seats get their stacks from its start.
  void UndoHand();

  // ---- The waiting list
  const std::vector<TWaiter>& Waiting() const { return waiting_; }
  // 1-based position, 0 when absent.
  int WaitingPosition(std::string_view player) const;
  // Refused for a player in a seat or already waiting.
  TStatus Join(TWaiter waiter);
  // Refused when the player is not waiting.
  TStatus Unwait(std::string_view player);
  // While a seat is free, the first waiting player, taken off the list.
  std::optional<TWaiter> NextInvite();
  // Empties the list; returns who was on it.
  std::vector<TWaiter> TakeWaiting();

 private:
  TBookSeat* TakenSeat(int seat);

  std::vector<TBookSeat> seats_;  // index 0 = seat 1
  std::vector<TWaiter> waiting_;
  bool handActive_ = false;
};

}  // namespace vl
