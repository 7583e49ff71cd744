#pragma once
// One table of a running tournament: the table core (a seat book, the hand
// runner and the publisher) with tournament chips instead of money. Blinds
// and antes come from the level the tournament sets; a seat sitting out is
// still dealt in and acts at once when its turn comes (check, else fold);
// players arrive and leave only between hands; the tournament may hold the
// table (a break, hand-for-hand) so that it deals no new hand.
//
// Chips: whole tournament chips (int64) at the interface; the engine counts
// them as amounts of one kChip each. Nothing is booked: the chips are only
// the tournament's. Between hands the stacks add up to what the seats were
// given plus what was added; a hand never changes that sum (no rake).
//
// Calls back into the tournament (ITourneyTableHost, tourney_ports.h) after
// every hand: the busts with their starting stacks and positions, then the
// balancing point; and when a hand fails (the hand is undone, the table
// deals no more).
//
// Use: the tournament runner owns its tables and drives them from its own
// strand: Tick(now) runs whatever is due (a new hand, a time-out, the end of
// a hand); Deadline() says when next. Times are ticks (platform/clock.h).
//
// Threading: the owner's strand is the only caller, except the published
// texts (Published()) that any thread may read.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/helpers/status.h"
#include "engine/hand_engine.h"
#include "tables/hand_runner.h"
#include "tables/seat_book.h"
#include "tables/table_ports.h"
#include "tables/table_publisher.h"
#include "tables/table_state.h"
#include "tables/tourney_ports.h"
#include "tourney/tourney_schedules.h"

namespace vl {

struct TTourneyTableOptions {
  std::string game = "No Limit Hold'em";
  int seats = 9;
  int turnClock = 30;  // seconds
  int turnWarning = 10;
  int bringInPercent = 30;
  std::int64_t handGapMs = 2000;  // between hands
  // The shuffled deck of each hand (tests give fixed or broken decks).
  std::function<TDeal(std::string_view game)> deal = ShuffledDeal;
  // Called when the hand waits for a present player's decision (once per
  // wait): scripted players and seams for the clients.
  std::function<void(const std::string& player, const TDecision&)> decision;
  bool password = false;  // the tournament has a password (the table state says so)
  // A seated player's marks in the table state — his chop box, his bounty,
  // how long he has sat out — from the tournament, on the owner's strand.
  std::function<void(const std::string& player, TTableSeatState&)> marks;
};

class TTourneyTable {
 public:
  TTourneyTable(int number, std::string name, TTourneyTableOptions options, ITableOutbox& outbox,
                IHandHistory& history, ITourneyTableHost& host);
  TTourneyTable(const TTourneyTable&) = delete;
  TTourneyTable& operator=(const TTourneyTable&) = delete;

  int Number() const { return number_; }
  const std::string& Name() const { return name_; }

  // ---- The tournament's controls
  // The blinds and ante of the hands dealt from now on.
  void SetLevel(const TBlindLevel& level) { level_ = level; }
  // Held: no new hand begins (the hand in progress plays on).
  void Hold(bool held) { held_ = held; }
  bool Held() const { return held_; }
  // Paused: no new hand begins and the hand in progress stands, its turn
  // clock stopped, until Resume.
  void Pause(std::uint64_t now);
  void Resume(std::uint64_t now);
  bool Paused() const { return paused_; }
  // The table state anew (the tournament's marks changed): published, and
  // sent to the watchers when no hand is in progress.
  void Republish() { PublishPlayers(); }
  // A system chat line (a language key) to the table's watchers.
  void SystemChat(const std::string& key);
  // The same with the key's %1%, %2% ... filled in.
  void SystemChat(const std::string& key, const std::vector<std::string>& args);
  // A busted player keeps his seat at no chips (a rebuy offered to him):
  // the table deals no new hand while any seat is kept.
  void KeepSeat(const std::string& player, bool keep);
  bool Keeping() const { return std::find(kept_.begin(), kept_.end(), true) != kept_.end(); }
  // The kept seat whose rebuy offer is the table's turn (0 none): the state
  // shows it as the turn between hands, as the offer's HotSeat did.
  void SetOfferTurn(int seat) { offerTurn_ = seat; }
  // An arrival, between hands or during one (dealt in from the next hand):
  // the first free seat. Refused when the table is full or the player sits
  // here already.
  TStatus Seat(const std::string& player, std::int64_t chips, bool away);
  // The player leaves with his chips (a move, the end); nullopt when he is
  // not here or is in the hand in progress.
  std::optional<std::int64_t> Remove(const std::string& player);
  // Chips added to a stack (rebuy, add-on): at once between hands, after
  // the hand when the player is in it. False when he is not here.
  bool AddChips(const std::string& player, std::int64_t chips);
  // The player sits out (acting at once, still dealt in) or comes back.
  void SetAway(const std::string& player, bool away);
  // The player resigned: from now on he folds at once at every turn (never
  // checks his way into a pot he could win) until he is removed.
  void SetResigned(const std::string& player);

  // ---- What players do
  TStatus Act(const std::string& player, TTableButton button, std::int64_t amount, std::uint64_t now);
  // The player's window opened again: the hand in progress is sent to him.
  void Reconnect(const std::string& player, std::uint64_t now);

  // ---- Time
  // Runs what fell due by `now`.
  void Tick(std::uint64_t now);
  // When Tick next has work (0: nothing until the tournament changes it).
  std::uint64_t Deadline() const;

  // ---- Views (the owner's strand)
  bool InHand() const { return runner_.Active(); }
  bool Failed() const { return failed_; }
  int Count() const;                       // seated players
  std::vector<std::string> Players() const;  // in seat order
  // A seated player's chips (a hand in progress counts as undone); -1 absent.
  std::int64_t Stack(std::string_view player) const;
  // The player's seat (0 absent) and whether he sits out.
  int SeatNumber(std::string_view player) const { return SeatOf(player); }
  bool Away(std::string_view player) const {
    const int seat = SeatOf(player);
    return seat > 0 && away_[static_cast<std::size_t>(seat - 1)];
  }
  // Every seat's chips, a hand in progress counted as undone.
  std::int64_t ChipsInPlay() const;
  int HandsPlayed() const { return hands_; }
  const std::string& HandNumber() const { return runner_.HandNumber(); }
  // Changes whenever a seat, a stack or a sitting-out flag may have changed.
  std::uint64_t Revision() const { return revision_; }
  // What readers on other threads take: the table state (the fields of the
  // "Table" message) and the players list, one "player=chips" line per seat.
  // The shared pointer lets a reader keep it past the table's end.
  const TTablePublisher& Published() const { return *published_; }
  std::shared_ptr<const TTablePublisher> Publisher() const { return published_; }

 private:
  // What driving the hand left to do outside the engine's calls.
  struct TDrive {
    bool done = false;                                      // the hand ended
    std::optional<std::pair<std::string, TDecision>> ask;  // a present player to ask
  };
  // False when fewer than two seats can play.
  bool StartHand(std::uint64_t now);
  // Seats sitting out act at once, up to a present player's turn.
  TDrive Drive(std::uint64_t now);
  // Ends the hand or asks the player, outside the engine's failures.
  void Follow(const TDrive& d, std::uint64_t now);
  void EndHand(std::uint64_t now);
  void Fail(const std::string& what);
  // The players list and the table state, the state sent to the watchers
  // when it changed and no hand is in progress (in a hand the engine's own
  // messages tell them).
  void PublishPlayers();
  // In a hand: the state as the engine stands, before each message to the
  // watchers, so that a window opened now draws what they see.
  void RefreshState();
  TTableState BuildState() const;
  int SeatOf(std::string_view player) const { return book_.Find(player); }

  const int number_;
  const std::string name_;
  const TTourneyTableOptions options_;
  ITourneyTableHost& host_;
  ITableOutbox& outbox_;
  TSeatBook book_;
  THandRunner runner_;
  std::shared_ptr<TTablePublisher> published_ = std::make_shared<TTablePublisher>();
  TBlindLevel level_{1, 2, 0};
  std::vector<bool> away_;            // per seat index: acts at once
  std::vector<bool> resigned_;        // per seat index: folds at once
  std::vector<std::int64_t> adding_;  // per seat index: chips to add after the hand
  std::vector<bool> kept_;            // per seat index: busted, kept for a rebuy
  std::uint64_t revision_ = 0;
  bool held_ = false;
  bool paused_ = false;
  bool failed_ = false;
  std::uint64_t nextHandAt_ = 0;
  int askedSerial_ = -1;  // the wait whose decision was last asked for
  int hands_ = 0;
  int previousButton_ = 0;
  int offerTurn_ = 0;
};

}  // namespace vl
