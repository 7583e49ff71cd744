#pragma once
// The runtime of one open ring table: its seats and waiting list (a seat
// book, tables/seat_book.h), its ring money (buy-ins, added chips, rathole
// records, rake, the crash file), its request queue and its program, which
// plays hands through the hand runner (tables/hand_runner.h) until the
// table closes. The program runs on a strand of the tables' pool
// (tables/table_pool.h), not on a thread of its own.
//
// Use: construct with the table's definition and its ports, StartGame, then
// Request() what players ask (typed requests, checked here once more) and
// StopGameAfterHand / StopGameNow to close. The destructor closes the table
// now and waits for the thread.
//
// Money: a player's chips enter the table only through the ledger's buy-in
// and add-chips bookings and leave it only through PayOut and Rake (see
// table_ports.h). Closing in the middle of a hand undoes the hand: seats
// dealt in get their stack from the start of the hand (a seat that left
// during the hand included), seats that sat down during it their current
// stack, and no rake is booked. The crash-protection file always holds what
// closing would pay at that moment; money leaving the table is written to
// the file before it is booked, money entering it after it is durable, so a
// crash at any point never pays a chip twice.
//
// Time: the program is a coroutine (tables/table_task.h). At a wait point
// it gives its worker back until the next deadline of the active clock
// (platform/clock.h), a timer of its strand; a request, a control call or
// Nudge() wakes it at once. Each wake runs one step of the program on the
// strand, up to its next wait point. Tests on a ManualClock Advance it and
// Nudge() the table.
//
// Threading: the table's strand ("the table thread" below: whichever pool
// worker runs its step) is the only writer of seats and hand state. Other
// threads call the control operations, Request() and the views, which read
// what the strand publishes under `lock_`; the table state and the players
// and waiting lists are immutable snapshots (tables/table_publisher.h). The strand never holds `lock_`
// while calling a port, the ledger or the engine.

#include <condition_variable>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/helpers/status.h"
#include "core/logs/log_data.h"
#include "engine/hand_engine.h"
#include "ring/ring_game.h"
#include "tables/table_ports.h"
#include "tables/hand_runner.h"
#include "tables/mixed_game.h"
#include "tables/seat_book.h"
#include "tables/table_pool.h"
#include "tables/table_publisher.h"
#include "tables/table_request.h"
#include "tables/table_task.h"

namespace vl {

struct TTableState;

struct TRingTableOptions {
  std::filesystem::path crashFolder;  // "" = no crash-protection file
  int inviteSeconds = 30;
  bool allowDupeIPs = true;           // the site setting; the table's own flag also allows
  std::int64_t handGapMs = 25;        // pause between hands
  // Called on the table thread (no lock held) when the status or the seat
  // counts changed, for the lobby and consoles.
  std::function<void(TRingStatus, TRingCounts)> publish;
  // Called on the table thread (no lock held) when another figure of the
  // lobby row changed: the waiting list, or a hand ended.
  std::function<void()> lobbyChanged;
  // Called on the table thread (no lock held) when the seated players'
  // list (who sits, chips, net) or the waiting list changed, for the
  // consoles that view the table; it must not wait on them.
  std::function<void(bool players, bool waiting)> listsChanged;
  // The image name of the table's graphic, announced (TableImage) when the
  // table opens.
  std::string graphic;
};

// The lobby's figures of a table's play over the last hour.
struct TRingLobbyStats {
  TAmount averagePot = 0;  // all pots of a hand awarded, averaged over the hands
  int handsPerHour = 0;    // hands completed in the last 60 minutes
};

struct TRingSeatView {
  int seat = 0;
  std::string player;
  TAmount chips = 0;
  // What the player won (or lost, negative) at this table since sitting
  // down: its chips less everything it brought to the table this sitting.
  TAmount net = 0;
  TRingSeatStatus status = ssEmpty;
  bool leaving = false;
  bool straddle = false;  // the player's straddle option
  bool runTwice = false;  // the player's run-it-twice box
  bool sitoutNextHand = false, sitoutNextBlind = false;
  int awayMinutes = 0;  // whole minutes sitting out, 0 while playing
};

class TRingTable {
 public:
  TRingTable(TRingDefinition definition, ITableLedger& ledger, ITableOutbox& outbox, IHandHistory& history,
             TLogData& log, TRingTableOptions options);
  ~TRingTable();
  TRingTable(const TRingTable&) = delete;
  TRingTable& operator=(const TRingTable&) = delete;

  const std::string& Name() const { return name_; }
  // The image name of the table's graphic (fixed while the table lives).
  const std::string& Graphic() const { return options_.graphic; }

  // Only from rsClosed; false otherwise.
  bool StartGame(const std::string& source);
  void StopGameAfterHand(const std::string& source);
  void StopGameNow(const std::string& source);
  // Pause now (held at the next wait point) or after the hand in progress;
  // resume a paused table. Each change of status is announced to the
  // watchers from the table thread: the system chat line "Game has been
  // paused/restarted by the Administrator" and the table banners.
  void Pause(bool afterHand);
  void Resume();
  // A waiting table set running now, its start minimum waived (two ready
  // players still needed to deal) until it next waits by itself. The
  // watchers get the system chat line chatKey ("" none) and the table
  // banners from the table thread. False when the table is not waiting.
  bool Start(std::string_view chatKey);
  // Waits until the program has ended (the table closed). Returns at once
  // on the table's own strand.
  void Join();

  void Request(TTableRequest request);
  // Time moved (a test clock): re-check the deadlines now.
  void Nudge();
  // Waits until the program sleeps with an empty queue (or ended); false on
  // time-out. For tests and orderly shutdown.
  bool WaitQuiet(std::int64_t timeoutMs = 10000);

  // ---- Views (under lock_) ----
  TRingStatus Status() const;
  TRingCounts Counts() const;
  std::vector<TRingSeatView> Seats() const;
  // What closing now would pay, per player (the crash file's lines).
  std::vector<std::pair<std::string, TAmount>> Holdings() const;
  TAmount ChipsOnTable() const;
  // 1-based position on the waiting list, 0 when absent.
  int WaitingPosition(const std::string& player) const;
  std::vector<std::string> WaitingList() const;
  std::string HandNumber() const;  // "" before the first hand
  // The player whose decision the hand waits for ("" none) and its buttons.
  std::pair<std::string, std::vector<std::string>> Deciding() const;
  bool InHand() const;
  // The table state fields of the "Table" message as the table stands: the
  // table thread republishes it before it tells the watchers of a change
  // ("" before the thread first ran).
  std::string TablePacket() const { return *published_.State(); }
  // The PlayerInfo and Waiting messages, as last rebuilt.
  std::string PlayerPacket() const { return *published_.Players(); }
  std::string WaitPacket() const { return *published_.Waiting(); }
  // The same, as the immutable texts the table published (never null):
  // for sending as they are, without a copy.
  std::shared_ptr<const std::string> TableSnapshot() const { return published_.State(); }
  std::shared_ptr<const std::string> PlayerSnapshot() const { return published_.Players(); }
  std::shared_ptr<const std::string> WaitSnapshot() const { return published_.Waiting(); }
  // The table's own duplicate-address test: another seat (a reservation
  // included) holds a player from this address and duplicates are not
  // allowed here.
  bool SeatedFrom(const std::string& ip) const;
  TRingLobbyStats LobbyStats() const;
  std::filesystem::path CrashFile() const { return crashFile_; }

  struct TRathole {
    TAmount chips = 0;
    std::uint64_t expires = 0;  // ticks
    int hands = 0;
    int timeBank = 0;
  };

 private:
  struct TWake;
  TTableTask<> Run();
  TTableTask<> PlayHand();
  // A mixed table's game for the coming hand (asking the chooser when the
  // rotation says so); false when the attempt ends (too few players or the
  // table closing).
  TTableTask<bool> PickMixedGame();
  void SendTableMessage(const TTableMsg& msg) { outbox_.Message(name_, msg); }
  // Marks the seat choosing the game (0 none) for the watchers.
  void SetSpecialSeat(int seat);
  void StopPlaying();
  // Adds each dealt-in player's share of the hand's rake to its statistics.
  void CreditRake(const THandResult& result, const std::vector<std::string>& names);  // announces the end of play once a hand was dealt
  bool HandCanStart() const;
  bool HandCanStartLocked() const;
  // Running when a hand can start, else waiting (the waiver of Start ends);
  // a pausing or closing status is left alone. True when a hand can start.
  bool DecideStatus();
  // The chat line and banners of the last Start, Pause or Resume, once,
  // after the status it leads to is set.
  void AnnounceStatus();
  TStakes Stakes() const;
  void SitOutMarked();
  // How long a seat may sit out (0: no limit).
  std::uint64_t SitoutMs() const;
  // How long to idle after the hand just played for the site's "Hand" callback.
  std::uint64_t CallbackHandPauseMs();
  void SitOutShortStacks();
  // Waits until deadline (ticks; 0 = none) or a wake-up; then applies the
  // queued requests. Returns after one pass.
  TTableTask<> WaitPoint(std::uint64_t deadline);
  // One step of the program on the strand: starts it, or resumes it when
  // what it waits for came; ends the table when the program ended.
  void Step();
  // At a wait point: false when the wake is due now (the queued requests
  // taken into work_), else the program sleeps until Step resumes it.
  bool Sleep(std::coroutine_handle<> program, std::uint64_t deadline);
  bool WakeDueLocked(std::uint64_t deadline);
  void Finish();
  void Apply(const TTableRequest& r);
  void CheckTimers();
  void InviteWaiting();
  // Refused for an address already seated (the player is told).
  TStatus Reserve(int seat, const std::string& player, const std::string& ip, int lang);
  void Publish();
  void RebuildPacket();
  // The table state as the table stands now (table thread).
  void BuildState(TTableState& st) const;
  // In a hand, before the watchers are told of a change: the state readers
  // take shows it.
  void RefreshState();
  // Ok when seated; else the player has been told why not.
  TStatus SeatPlayer(const TTableRequest& r);
  void Leave(int seat, const std::string& via);
  void CashOut(int seat, const std::string& via, bool expired);
  void AddChipsBetweenHands();
  void Close();
  void SaveCrashFile();
  // The seated player's statistics at this table, in its language
  // (`PlayerStats`), sent when it sits down and after every hand.
  std::string PlayerStatsMessage(int seat) const;
  void SendPlayerStats(int seat);
  std::vector<std::pair<std::string, TAmount>> HoldingsLocked() const;
  // What the player won or lost at this table this sitting.
  TAmount Net(int seat) const;
  std::uint64_t Now() const;
  void Event(const std::string& text);
  // A refused request into the event log (the player, if told, was told already).
  void LogRefusal(const std::string& player, std::string_view what, const TStatus& status);
  void Notice(const std::string& player, const std::string& key, std::vector<std::string> args = {});

  const std::string name_;
  const TRingDefinition def_;
  ITableLedger& ledger_;
  ITableOutbox& outbox_;
  IHandHistory& history_;
  TLogData& log_;
  const TRingTableOptions options_;
  std::filesystem::path crashFile_;

  mutable std::mutex lock_;  // guards everything below that views read
  std::condition_variable quiet_;
  std::deque<TTableRequest> queue_;
  bool nudged_ = false;
  bool sleeping_ = false;
  bool threadDone_ = true;   // the program has ended (or never began)
  bool finishing_ = false;   // its end is being told to the lobby and consoles
  bool startPending_ = false;  // StartGame: the next step begins the program
  TRingStatus status_ = rsClosed;
  bool pauseAfter_ = false;
  bool startWaived_ = false;     // Start() waived the start minimum
  std::deque<TTableRequest> held_;  // decisions sent while paused (table thread only)
  bool announce_ = false;        // a status change's chat line and banners are due
  std::vector<std::string> announceChats_;  // their chat lines' language keys, in order
  TSeatBook book_;  // written by the table thread under lock_
  // A seat's ring money this sitting: what it asked to add and what it
  // brought. Emptied whenever its seat is reserved or emptied.
  struct TPurse {
    TAddKind addKind = TAddKind::akNone;
    TAmount addAmount = 0;
    bool autoRebuy = false;
    TAmount rebuyAmount = 0;
    TAmount lastBuyIn = 0;
    TAmount boughtIn = 0;  // everything brought to the table this sitting
    int rebuys = 0;        // chips added this sitting
  };
  std::vector<TPurse> purses_;                         // index 0 = seat 1
  std::map<std::string, TRathole> rathole_;           // lower-case name
  std::string handNumber_;
  bool handCompleted_ = false;  // table thread only: the last hand was played to its end
  std::string deciding_;
  TRingStatus publishedStatus_ = rsClosed;
  // Completed hands of the last hour: when (ticks) and their pots (lock_).
  mutable std::deque<std::pair<std::uint64_t, TAmount>> recentHands_;
  TRingCounts publishedCounts_;
  std::vector<std::string> buttons_;

  // What readers take: the table state and the lists as immutable texts.
  TTablePublisher published_;

  // Table thread only.
  THandRunner runner_;  // the hand in progress
  int handCounter_ = 0;
  int previousButton_ = 0;
  bool abandoned_ = false;
  TMixedGame mixed_;
  int mixedChooser_ = 0;  // the seat asked to pick, while asked
  int special_ = 0;       // the seat that picked the game being played (Mixed Choice)
  int mixedPick_ = -1;
  bool mixedPicked_ = false;
  // A hand was dealt since play last began: the next stop of play is announced.
  bool playing_ = false;  // table thread only
  // A seat outside the hand changed (back from sitting out, posting now):
  // the next rebuild sends the state even in a hand.
  bool sendState_ = false;
  std::string consoleSeats_;  // the seated list the consoles were last told of

  // The program and where it waits (strand only).
  TTableTask<> run_;
  std::coroutine_handle<> waiter_;
  std::uint64_t waitDeadline_ = 0;
  std::deque<TTableRequest> work_;  // the requests taken at the last wake
  // Last, so that it stops first: no step runs on a half-destroyed table.
  TTableStrand strand_;
};

}  // namespace vl
