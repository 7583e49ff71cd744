#pragma once
// The hand runner: what drives one hand at a table through the hand engine,
// whatever kind of table it is. It takes the hand's definition (stakes and
// settings the table chose), the seats the seat book dealt in and the deck;
// it hands the engine the decisions and the passing of time, keeps the turn
// clock standing while the table is paused, turns the engine's events into
// the table's outgoing messages and history lines, and at the end yields
// the hand's result and stacks for the table to settle: a ring table
// through its ledger, a tournament table into its chips. It books nothing
// and knows nothing of the money behind the chips.
//
// Invariants:
// - at most one hand at a time: Start only when no hand is active; Finish
//   or Abandon ends it;
// - chips are conserved: the outcome's stacks plus the hand's rake equal
//   the stacks dealt in;
// - the hand's clock is the table's ticks less the time the hand stood
//   paused, so a turn clock goes on after a pause where it stopped;
// - the history gets HandStart before the hand's first line and HandEnd
//   after its last (none for a hand given up).
//
// Use: Start; then, until Done(), wait until Deadline() (or for a request),
// feed decisions with Act/SitOut/..., and call Tick with the time; Pause
// and Resume follow the table's pause. Finish returns the outcome. Times
// are the table's ticks (platform/clock.h), passed in.
//
// Threading: none of its own; the table thread alone calls it. It calls
// the outbox and the history, so the table calls it holding no lock.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/helpers/status.h"
#include "engine/hand_engine.h"
#include "tables/seat_book.h"
#include "tables/table_ports.h"
#include "tables/table_request.h"

namespace vl {

// A shuffled deck for the game (the short deck for 6+ games) and the
// global hand number drawn with the shuffle.
struct TDeal {
  std::vector<Card> deck;
  std::int64_t global = 0;
};
TDeal ShuffledDeal(std::string_view game);

// What a finished hand leaves to settle.
struct THandOutcome {
  THandResult result;
  std::vector<TEngineSeat> seats;  // the engine's seats after the hand, per seat index
};

class THandRunner {
 public:
  // `table` names the table on every message; messages for a seat go to
  // the player the book holds there.
  THandRunner(std::string table, ITableOutbox& outbox, IHandHistory& history, const TSeatBook& book);
  ~THandRunner();
  THandRunner(const THandRunner&) = delete;
  THandRunner& operator=(const THandRunner&) = delete;

  // Called before each engine message to every watcher goes out, so that
  // what readers take of the table already shows it.
  void OnBroadcast(std::function<void()> hook) { onBroadcast_ = std::move(hook); }

  // ---- The hand
  // Deals a hand (table.handNumber names it) and runs it to its first wait.
  void Start(TEngineTable table, std::vector<TEngineSeat> seats, std::vector<Card> deck, std::uint64_t now);
  bool Active() const { return engine_ != nullptr; }
  bool Done() const { return engine_ && engine_->Done(); }
  // The number of the hand last started ("" before the first).
  const std::string& HandNumber() const { return handNumber_; }
  // What the hand waits for (only while active).
  const TWaitState& Waiting() const { return engine_->Waiting(); }
  // The engine, for a view of the hand in progress (null between hands).
  const THandEngine* Engine() const { return engine_.get(); }

  // ---- Time
  // The table stopped or went on: the hand's clock stops or goes on with it.
  void Pause(std::uint64_t now);
  void Resume(std::uint64_t now);
  bool Paused() const { return paused_; }
  // When the hand next has work, in the table's ticks.
  std::uint64_t Deadline() const;
  // Runs what fell due by `now` (nothing while paused).
  void Tick(std::uint64_t now);

  // ---- What the players do (seats from 1)
  // A button of the seat's; refused when the engine refuses it (not the
  // seat's turn, a button it was not offered, no hand).
  TStatus Act(int seat, TTableButton button, TAmount amount, std::uint64_t now);
  // The seat sits out of the hand, or leaves it (folded at its turn).
  void SitOut(int seat, bool leave, std::uint64_t now);
  // The player's window came back: the engine ends its disconnect
  // protection and sends it its cards and buttons again.
  void Reconnected(int seat, std::uint64_t now);
  void Heard(int seat, std::uint64_t now);
  // A player's chat line for the history: the hand's text in a hand, else
  // a line of the file.
  void Chat(std::string_view player, std::string_view text);
  // A line of the table's own between hands (chips added): to the file and
  // to the watchers' history, as the hand's lines go.
  void HistoryLine(const THistoryLine& line);

  // ---- The end
  // The hand is done: its history closed, the engine let go; the outcome
  // for the table to settle.
  THandOutcome Finish();
  // The hand is given up (the table closes): the engine let go, nothing to
  // settle (the seat book undoes it).
  void Abandon();

 private:
  class TListener;
  TEngineTime EngineNow(std::uint64_t now) const;

  const std::string table_;
  ITableOutbox& outbox_;
  IHandHistory& history_;
  const TSeatBook& book_;
  std::function<void()> onBroadcast_;
  std::unique_ptr<TListener> listener_;
  std::unique_ptr<THandEngine> engine_;
  std::string handNumber_;
  std::uint64_t pausedMs_ = 0;     // the hand's time paused so far
  bool paused_ = false;
  std::uint64_t pausedSince_ = 0;  // ticks when the current pause began
};

}  // namespace vl
