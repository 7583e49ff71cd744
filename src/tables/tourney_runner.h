#pragma once
// The runner of one online tournament: its registrations and their money
// (through the bank port, tables/tourney_ports.h), the start (by count,
// or at a scheduled and possibly recurring start time), the clock of levels
// and breaks (every table finishes its hand first), late registration with
// re-entries, rebuys (offered to a busted player) and the add-on, its tables (tables/tourney_table.h), eliminations and finishing
// places, balancing with the pure balance function, the prizes and bounties
// (each paid as the player goes out: a place as soon as it is final, a
// bounty at the knockout), the results and the reset for the next run.
// The first paid place ends the rebuy period, the add-on and late
// registration, so that the pool and the places stand from then on.
//
// Single writer: the runner is one strand of the tables' pool
// (tables/table_pool.h) and its tables are driven from that strand only, so
// a tournament changes on one worker at a time. Requests from any thread
// are queued and applied by the next step; each step also runs whatever
// fell due on the active clock (platform/clock.h) and arms the strand's
// timer for the next deadline. Tests on a ManualClock Advance it and
// Nudge() the runner.
//
// Money: an entry's payment is recorded as it was taken and a refund gives
// back exactly that. The run's definition is fixed when registration opens,
// so the console's later edits apply from the next run. A failure of the
// runner refunds (before the start) or distributes (after it) before the
// tournament closes; a failed table's players are reseated from their
// stacks at the start of the failed hand, or the run is distributed.
//
// Seams for the lobby, information packets and console: Summary() and
// Results() are what they read; the options' hooks tell of changes.
//
// Threading: public calls from any thread (they queue and wake the strand);
// Summary/Entries/Results read snapshots under `lock_`. The strand calls the
// bank and the outbox holding no lock of its own.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/helpers/amount.h"
#include "tables/table_pool.h"
#include "tables/table_ports.h"
#include "tables/tourney_ports.h"
#include "tables/tourney_table.h"
#include "tourney/balance.h"
#include "tourney/chop.h"
#include "tourney/prizes.h"
#include "tourney/tourney_definition.h"
#include "tourney/tourney_results.h"

namespace vl {

// One entry of a run (a re-entry is a new entry of the same player).
struct TTourneyEntry {
  std::string player;
  int entry = 1;            // the player's nth entry this run
  bool late = false;        // entered during late registration
  TEntryPayment paid;       // exactly what the entry took
  bool out = false;         // eliminated
  bool noShow = false;      // removed as a no-show and refunded
  bool seen = false;        // the player did something at his table
  bool autoRebuy = false;   // rebuys when busted while rebuys are open
  int rebuys = 0;
  bool addOn = false;
  int table = 0;            // while in
  bool resigned = false;    // leaves at his next turn or between hands, chips forfeit
  int seat = 0;             // at his table, as of the last step (views only)
  std::int64_t chips = 0;   // his stack, as of the last step (views only); a chop: the stack he chopped with
  bool away = false;        // sitting out, as of the last step (views only)
  std::int64_t awayMinutes = 0;  // since he began sitting out (views only)
  std::uint64_t rebuyOfferUntil = 0;  // busted, offered a rebuy until then (ticks; 0 none)
  TAmount bounty = 0;       // on his head
  TAmount bountyWon = 0;    // knockouts he made
  TAmount bountyPaid = 0;   // of bountyWon, paid so far (at each knockout)
  int place = 0;            // finishing place, once known
  TAmount prize = 0;
  std::string prizeTicket;
  bool prizePaid = false;   // his place's prize and ticket are paid
  std::string ko;           // who took his last chips (his own name: nobody; "[removed]": a no-show)
  TAmount refunded = 0;     // fees given back when the run was stopped
  int removedAt = 0;        // a no-show: the eliminations (hands with busts) before his removal
};

// What the lobby and console read of a run.
struct TTourneySummary {
  TTrnyStatus status = tsClosed;
  int run = 0;          // runs finished or stopped so far
  int number = 0;       // the tournament number of the run (0 before its start)
  int level = 0;        // 0 before the start
  int entrants = 0;     // entries this run (no-shows and unregistered aside)
  int remaining = 0;    // still in
  int tables = 0;
  int rebuys = 0;
  int addOns = 0;
  int finalTables = 0;  // times the final table formed this run
  bool lateOpen = false;
  bool rebuysOpen = false;
  bool addOnOpen = false;   // from the end of the rebuy period to the end of its break
  bool preRegistration = false;  // registration not yet open (before the start time's window)
  bool pauseAfterHand = false;
  bool inTheMoney = false;  // a paying place has been taken
  int lateRegs = 0;         // entries made late or as re-entries
  int removed = 0;          // no-shows removed
  int carried = 0;          // registered beyond the maximum, waiting (paid) for the next run
  int round = 0;            // a shootout's round under way (1 first; 0 otherwise or before the start)
  std::uint64_t startedAt = 0;    // ticks, 0 before the start
  std::uint64_t levelEndsAt = 0;  // ticks, 0 before the start
  TPrizeTable prizes;             // as the pool stands now
  std::vector<int> tableCounts;   // players per table, by table number
  bool chopVote = false;          // play stands for a chop vote
  std::int64_t chipsIssued = 0;  // starting stacks, rebuys and add-ons given
  std::string error;             // why the last run stopped ("" none)
  TBlindLevel blinds;            // the level's blinds and ante (0 before the start)
};

// A finished (or stopped) run.
struct TTourneyResults {
  int run = 0;
  bool aborted = false;
  bool chopped = false;  // ended by a chop all the players left accepted, or the automatic chop
  TPrizeTable prizes;
  std::vector<TTourneyEntry> entries;  // place order for a finished run
  TAmount bountiesTaken = 0;           // bounty part of every paid entry
  TAmount prizesPaid = 0;              // places (and abort shares) paid
  TAmount bountiesPaid = 0;
  TAmount feesRefunded = 0;
  // What its results text says; none for a run stopped before its start.
  std::optional<TTourneyResultsRecord> record;
};

// After each balancing step: the seat counts per table (by number) and
// the chips.
struct TBalanceReport {
  int callingTable = 0;
  std::map<int, int> counts;
  bool finalTable = false;
  std::int64_t chipsInPlay = 0;
  std::int64_t chipsIssued = 0;
};

struct TTourneyRunnerOptions {
  std::int64_t handGapMs = 2000;
  std::function<TDeal(std::string_view game)> deal = ShuffledDeal;
  // A present player must decide (on the strand): scripted players, and
  // the seam where the clients' buttons will be sent.
  std::function<void(const std::string& player, const TDecision&)> decision;
  std::function<void(const TBalanceReport&)> balanced;
  // The summary changed (on the strand, no lock held).
  std::function<void()> changed;
  // Consecutive failed tables before the run is stopped.
  int maxTableErrors = 3;
  // Seconds the players have to answer a chop offer (null: 30).
  std::function<int()> chopSeconds;
  // The tournament's state changed (on the strand, no lock held).
  std::function<void(TTrnyStatus)> statusChanged;
  // A recurring tournament's next start time ("YYYY-MM-DD HH:MM"), to be
  // stored with its definition (on the strand, no lock held).
  std::function<void(const std::string&)> startTimeChanged;
  // Where the crash lists go ("" none): the registrations ("TReg-") and
  // what stopping the run would pay each player now ("TRun-").
  std::filesystem::path crashFolder;
  bool primary = true;  // the currency letter of the crash lists
  // The tournament number of a run, taken at its start (the house's
  // counter); absent: the run's count.
  std::function<int()> nextNumber;
  // A run that started has ended: its results (on the strand, no lock held).
  std::function<void(const TTourneyResultsRecord&)> results;
};

class TTourneyRunner final : private ITourneyTableHost {
 public:
  TTourneyRunner(TTrnyDefinition definition, ITourneyBank& bank, ITableOutbox& outbox, IHandHistory& history,
                 TTablePool& pool, TTourneyRunnerOptions options = {});
  ~TTourneyRunner();
  TTourneyRunner(const TTourneyRunner&) = delete;
  TTourneyRunner& operator=(const TTourneyRunner&) = delete;

  const std::string& Name() const { return name_; }

  // ---- Requests (any thread; applied on the strand)
  // Opens registration (from closed).
  void Open();
  void Register(const std::string& player);
  // With ignoreTicket the entry is paid in money even when the player holds
  // the tournament's ticket (which he keeps).
  void Register(const std::string& player, bool ignoreTicket);
  void Unregister(const std::string& player);
  void StartNow();
  // Ends the pause between runs now: the next run opens (or, after the
  // last run, the tournament closes) as when the reset time is up.
  void StopReset();
  void SetAutoRebuy(const std::string& player, bool on);
  void Rebuy(const std::string& player);
  // A busted player turns down the rebuy he was offered: he is out now.
  void DeclineRebuy(const std::string& player);
  void AddOn(const std::string& player);
  void Act(const std::string& player, TTableButton button, std::int64_t amount);
  void SetAway(const std::string& player, bool away);
  // The player's window opened again: his turn is sent to him anew.
  void Reconnect(const std::string& player);
  // The player's chop box. When every player left sits at one table and
  // has ticked it, play stands between hands while they vote on the ICM
  // offer; all accepting ends the run with each one paid his share.
  void ChopBox(const std::string& player, bool ticked);
  // The player's answer to the offer on the table.
  void ChopAnswer(const std::string& player, bool accept);
  // The player leaves the run (when the tournament allows it): he folds at
  // once from now on and is out after the hand, his chips forfeit.
  void Resign(const std::string& player);
  // The player's end-break-early box: on a break of the last table, every
  // player left ticking it ends the break.
  void EndBreakBox(const std::string& player, bool ticked);
  // Stops dealing (while playing): at once, or when no table is in a hand.
  // The clocks of the hands and levels stand while paused.
  void Pause(bool afterHand);
  void Resume();
  // Removes the players never seen at their tables now, as the no-show
  // check does.
  void EjectNoShows();
  // Stops the run: refunds before the start, else distributes.
  void Abort(const std::string& why);
  // The definition for the next run (the run in progress keeps its own).
  void SetDefinition(TTrnyDefinition definition);
  // Closes the tournament after the current run instead of resetting it;
  // flips the flag and returns its new value.
  bool ToggleLastRun() {
    bool was = lastRun_.load();
    while (!lastRun_.compare_exchange_weak(was, !was)) {
    }
    return !was;
  }
  bool LastRun() const { return lastRun_.load(); }

  // Time moved (a test clock): a step runs now.
  void Nudge();
  // Waits until no step runs or is due with work queued; false on time-out.
  bool WaitQuiet(std::int64_t timeoutMs = 10000);
  // The next deadline of the runner (0 none), as of the last step.
  std::uint64_t NextDeadline() const;

  // ---- Views (any thread)
  TTourneySummary Summary() const;
  std::vector<TTourneyEntry> Entries() const;
  std::shared_ptr<const TTourneyResults> Results() const;
  // A table's state (the fields of its "Table" message) as it stands now,
  // and the number of the hand it last dealt; null and "" when the run has
  // no such table (as of the last step).
  std::shared_ptr<const std::string> TableState(int table) const;
  std::string TableHand(int table) const;

 private:
  struct TRequest {
    enum TKind { rOpen, rRegister, rUnregister, rStartNow, rAutoRebuy, rRebuy, rAddOn, rAct, rAway, rAbort,
                 rDefinition, rReconnect, rPause, rResume, rEjectNoShows, rChopBox, rChopAnswer, rResign,
                 rEndBreakBox, rDeclineRebuy, rStopReset } kind;
    std::string player;
    TTableButton button = TTableButton::tbNone;
    std::int64_t amount = -1;
    bool on = false;
    std::shared_ptr<const TTrnyDefinition> definition;
  };
  void Post(TRequest r);
  void Step();
  void Apply(const TRequest& r, std::uint64_t now);
  void Advance(std::uint64_t now);
  std::uint64_t Deadline() const;
  void PublishSummary();
  void PauseNow(std::uint64_t now);
  void ResumeNow(std::uint64_t now);

  // ---- Registration and the start
  void DoRegister(const std::string& player, std::uint64_t now, bool ignoreTicket = false);
  void DoUnregister(const std::string& player);
  bool StartDue(std::uint64_t now) const;
  // ---- The schedule (each local minute): registration opening before the
  // start time, the timed start with its hold, recurring start times.
  bool StartTimeSet() const { return def_.FStartTime.compare(0, 4, "0000") != 0; }
  bool PreRegistration() const;
  void ScheduleTick(std::uint64_t now);
  void SetNextStartTime();
  // The timed start found too few players.
  void CancelTimedStart(int waiting);
  // Refunds every registration (before the start); the refunded entries
  // are marked no-shows.
  void RefundAll();
  void Start(std::uint64_t now);
  // ---- The overflow: registrations beyond the maximum wait, as paid, for
  // the next run while registration stays open for it, else are refunded.
  bool Carried(const std::string& player) const;
  // At the start: the entries beyond the maximum leave the run.
  void CarryOverflow();
  void RefundCarried();
  bool UnregisterCarried(const std::string& player);
  // At the reset: they register for the new run.
  void TakeCarried();
  TTourneyTable& OpenTable();
  // Seats a player at the table with the fewest players (a new table when
  // every one is full).
  void SeatSomewhere(TTourneyEntry& e, std::int64_t chips, bool away);
  // Refunds and removes the entries never seen; true when some are still
  // in a hand.
  bool RemoveNoShows();

  // ---- Play
  void NextLevel(std::uint64_t now);
  void SendLevelTimer(std::uint64_t now, const TTourneyTable* only = nullptr, const std::string& player = {});
  bool BreakDue(std::uint64_t now, bool levelUp) const;
  // The break is called: every table finishes its hand and waits; the
  // break's clock starts when all wait (BreakBegins).
  void CallBreak(std::uint64_t now, bool endsRebuys);
  void BreakBegins(std::uint64_t now);
  // The rebuy period ends without a break: the tables finish their hands
  // (tsSync), then the one-minute add-on break when there is an add-on.
  void CallSync();
  // The tables finished their hands: the end of the rebuy period, after a
  // second's pause when more than one table plays.
  void SyncSettled(std::uint64_t now);
  void SyncReached(std::uint64_t now);
  void EndRebuys();
  // No table is in a hand or waits on a rebuy offer.
  bool AllTablesWaiting() const;
  void HoldAll(bool held);
  void TableChat(const std::string& key, const std::vector<std::string>& args = {});
  void EndBreak(std::uint64_t now);
  void DoRebuy(TTourneyEntry& e, bool busted);
  void DoAddOn(TTourneyEntry& e);
  bool RebuysOpen() const;
  bool AddOnOpen() const;
  // The player's entry of this run has taken its one add-on.
  bool TookAddOn(const std::string& player) const;
  void HandEnded(TTourneyTable& table, const std::vector<TTableBust>& busts) override;
  // The players of one hand's busts leave with their places.
  void EliminateBusts(TTourneyTable& table, const std::vector<TTableBust>& busts);
  // Busts decided at one moment, at one table or several: one ranking (fewer
  // chips at the hand's start lower, then the position).
  void EliminateTogether(const std::vector<std::pair<TTourneyTable*, TTableBust>>& busts);
  bool OfferRebuy(TTourneyEntry& e, TTourneyTable& table, const TTableBust& bust, std::uint64_t now);
  // The offer lapsed or was turned down: the player is out.
  void EndOffer(const std::string& player);
  // Offers ended at one moment: the players are out together, ranked as
  // one hand's busts.
  void EndOffers(const std::vector<std::string>& players);
  // The offer is the seat's turn: the watchers see whose (HotSeat), the
  // player gets its buttons.
  void SendOfferTurn(const TTourneyTable& table, const std::string& player);
  // An offer ended at the table: the turn passes to another offer still
  // standing there, else to nobody.
  void EndOfferTurn(const TTourneyTable& table);
  // A click while the player has an offer answers it ("Rebuy", "Double
  // Rebuy", "Leave"; any other button is not his to click now). False when
  // he has none, so the click is a decision of the hand.
  bool AnswerOffer(TTourneyEntry& e, TTableButton button);
  // The add-on is open: each seated player is told in a message box.
  void SendAddOnMessages();
  void BetweenHands(TTourneyTable& table) override;
  void TableError(TTourneyTable& table, const std::string& what) override;
  void Reseat(int failedTable);
  void UpdateHandForHand();
  // ---- Shootout rounds
  void ShootoutBetweenHands(TTourneyTable& table);
  void NextShootoutRound(std::uint64_t now);
  std::int64_t ChipsInPlay() const;

  // ---- Chop, resign, end of break
  struct TChopVote {
    int table = 0;
    TChopOffer offer;
    std::vector<int> answers;  // per offer player: 0 none yet, 1 accepted, -1 declined
    std::uint64_t endsAt = 0;
  };
  bool ChopAllowed(const TTourneyTable& table) const;
  // Sends each table's chop box when it changed; clears the ticks where no
  // chop may be offered.
  void ShowChopBoxes();
  // A table's chop box as it stands; `caption` holds its texts, `shown` what
  // ShowChopBoxes compares.
  TTableMsg ChopBoxMessage(const TTourneyTable& t, bool allowed, TLangText& caption, std::string& shown) const;
  // The box shown at his table to a player whose window (re)opened there.
  void ShowChopBoxTo(const TTourneyTable& t, const std::string& player);
  // Opens the vote when every player left ticked the box between hands.
  void CheckChop(std::uint64_t now);
  // Ends the vote once everyone answered or the time is up.
  void CountChopVote(std::uint64_t now);
  void FinishByChop(std::uint64_t now);
  // The automatic chop is due: every player left would be paid the same
  // (the prize table's chop count), late registration is over and no busted
  // player waits on a rebuy offer.
  bool AutoChopDue() const;
  // Ends the run by the automatic chop once no table is in a hand.
  void FinishByAutoChop(std::uint64_t now);
  // Everyone left finishes at once in the given order (1st first) with
  // the stack he chopped with, each paid his share with his place's ticket
  // and his own bounty; those out before keep their places' prizes.
  // byVote: the players agreed to it.
  void FinishWithShares(const std::vector<TChopPlayer>& players, const std::vector<TAmount>& shares, bool byVote,
                        std::uint64_t now);
  void DoChopAnswer(const std::string& player, int answer);
  void DoResign(const std::string& player);
  // The resigned players between hands leave, a hand's group together.
  void ProcessResigns();
  void DoEndBreakBox(const std::string& player, bool ticked, std::uint64_t now);
  // The caption with `ticked` boxes, or none (ticked < 0): to the table, or
  // to one player's window there (which leaves the record of shown captions).
  void SendEndBreak(const TTourneyTable& table, int ticked, const std::string& player = {});
  // The boxes ticked by the table's players.
  int EndBreakTicks(const TTourneyTable& table) const;
  // The caption as it stands at his table to a player whose window (re)opened there.
  void ShowEndBreakTo(const TTourneyTable& table, const std::string& player);
  // A break that ended clears the captions it left.
  void ClearEndBreak();
  // A system line (language key with arguments) at one table.
  void TableChat(const std::string& table, const std::string& key, const std::vector<std::string>& args);

  // ---- Crash lists and callbacks
  // The registration lines ("player=buyIn+fee", "|ticket" for a ticket).
  std::vector<std::string> RegistrationLines() const;
  // What Stop would pay each player now: "player=fromPool+feeRefund".
  std::vector<std::string> RunLines() const;
  // Rewrites a list that changed since it was last written.
  void SaveCrashLists();
  void Raise(const std::string& event, std::vector<std::pair<std::string, std::string>> fields);
  // Each out entry's place by the eliminations from the bottom up (0 for
  // the rest); a place paid when he went out stands (nothing moves it:
  // the first paid place ended late registration). SettlePlaces writes
  // them into the entries.
  std::vector<int> FinalPlaces() const;
  void SettlePlaces();
  // The places the entries of one hand's busts take.
  std::vector<int> PlacesOf(const std::vector<std::pair<std::size_t, TFinisher>>& group, int left) const;

  // ---- Paying as players go out
  // True when the place pays money or a ticket.
  bool PlacePays(const TPrizeTable& prizes, int place) const;
  // The finisher's place is final: its prize and ticket are paid now (when
  // it has any) and he is announced at his table with what he won. A payment
  // the bank refuses stays owed and is tried again when the run ends.
  void PayPlace(TTourneyEntry& e, const std::string& table, const TPrizeTable& prizes);
  // Pays what the player's knockouts won and is not paid yet.
  void PayBounties(TTourneyEntry& e);
  // The first paid place: rebuys, the add-on, late registration and the
  // removal of no-shows end.
  void MoneyPaid();
  // Late registration is over (its time ran out, or places are paid).
  void EndLateRegistration();

  // ---- The end
  TPrizeTable Prizes() const;
  // The results text's values of the run that ends now (places set).
  TTourneyResultsRecord ResultsRecord(const TPrizeTable& prizes, bool aborted) const;
  // Publishes the results and hands a started run's record to the hook.
  void Publish(std::shared_ptr<TTourneyResults> results);
  void Finish(std::uint64_t now);
  // The finisher's place and what it paid: to him in a message box, and at
  // his table ("" none) in the chat and the hand's history.
  void TellPrize(const TTourneyEntry& e, const std::string& table);
  // Refunds or distributes, then closes (or resets).
  void Stop(const std::string& why, std::uint64_t now);
  void Reset();
  // A seated player's marks in his table's state: chop box, bounty, minutes away.
  void MarkSeat(const std::string& player, TTableSeatState& seat) const;
  TAmount FeesPaid(const TTourneyEntry& e) const;
  TTourneyEntry* Current(const std::string& player);
  int Remaining() const;
  int Counted() const;  // entries that take a place

  const std::string name_;
  ITourneyBank& bank_;
  ITableOutbox& outbox_;
  IHandHistory& history_;
  const TTourneyRunnerOptions options_;

  mutable std::mutex lock_;  // the queue and the published views
  std::condition_variable quiet_;
  std::deque<TRequest> queue_;
  bool pending_ = false;  // woken and not yet stepped
  bool busy_ = false;
  std::uint64_t deadline_ = 0;
  TTourneySummary summary_;
  std::shared_ptr<const std::vector<TTourneyEntry>> entriesView_ = std::make_shared<std::vector<TTourneyEntry>>();
  std::shared_ptr<const TTourneyResults> results_;
  // The tables' publishers and hand numbers as of the last step.
  struct TTableView {
    std::shared_ptr<const TTablePublisher> published;
    std::string hand;
  };
  std::map<int, TTableView> tableViews_;
  std::atomic<bool> lastRun_{false};  // polled by the strand at the reset

  // ---- The strand's own
  TTrnyDefinition next_;  // the definition for the next run
  TTrnyDefinition def_;   // this run's
  TBlindsSchedule blinds_;
  TTrnyStatus status_ = tsClosed;
  int run_ = 0;
  int number_ = 0;          // this run's tournament number, from its start
  std::string startedText_;  // local time of the start ("" before it)
  std::vector<TTourneyEntry> entries_;
  std::vector<TTourneyEntry> carried_;  // the overflow kept for the next run
  std::map<int, std::string> roundWinners_;  // shootout: per table, the player left at it
  bool shootoutRoundDue_ = false;           // every table has its winner
  int round_ = 1;
  std::unordered_map<std::string, std::size_t> current_;  // lower-case player -> his current entry
  std::map<int, std::unique_ptr<TTourneyTable>> tables_;
  std::vector<int> dropped_;  // tables to let go after the step
  int nextTable_ = 1;
  int level_ = 0;
  bool onBreak_ = false;
  bool handForHand_ = false;
  std::uint64_t startedAt_ = 0;
  std::uint64_t levelEndsAt_ = 0;
  std::uint64_t breakEndsAt_ = 0;
  std::uint64_t lateEndsAt_ = 0;  // 0: late registration closed
  std::uint64_t noShowAt_ = 0;
  std::uint64_t resetAt_ = 0;
  bool startNow_ = false;
  bool pauseAfterHand_ = false;
  std::uint64_t pausedAt_ = 0;
  // Players seated during the step, with their tables: told after it.
  std::vector<std::pair<std::string, std::string>> seatedAt_;
  int rebuys_ = 0;
  int addOns_ = 0;
  int finalTables_ = 0;
  int tableErrors_ = 0;
  int noShows_ = 0;
  std::int64_t chipsIssued_ = 0;
  bool moneyPaid_ = false;   // a place has been paid this run
  TAmount prizesPaid_ = 0;   // this run's places (and chop or abort shares) paid so far
  TAmount bountiesPaid_ = 0;
  // Eliminations in order: the entries out in one hand at one table.
  std::vector<std::vector<std::pair<std::size_t, TFinisher>>> busts_;
  std::vector<int> failed_;  // tables whose players wait to be reseated
  std::string error_;
  bool entriesDirty_ = true;
  std::map<int, std::uint64_t> viewRevisions_;  // the tables' revisions the entries view was built from
  std::uint64_t viewAwayDue_ = 0;  // when an away player's minutes in the view go stale (0 never)
  TTrnyStatus statusTold_ = tsClosed;
  // Breaks, the end of the rebuy period and the add-on.
  bool rebuyOpen_ = false;
  bool addOnOpen_ = false;
  bool syncing_ = false;         // tsSync: the tables finish their hands
  std::uint64_t syncSettledAt_ = 0;  // tsSync: when the pause after the last hand ends (0 none)
  bool breakEndsRebuys_ = false;  // the rebuy period ends when this break begins
  bool addOnBreak_ = false;      // the one-minute add-on break (the level clock runs on)
  std::uint64_t levelLeft_ = 0;      // of the level when the break was called
  std::uint64_t lastBreakAt_ = 0;    // the last break's end (or the start)
  std::uint64_t breakChatAt_ = 0;    // the next minutes-left chat
  int breakMinutesLeft_ = 0;
  // Busted players offered a rebuy: lower-case player -> the offer.
  struct TRebuyOffer {
    int table = 0;
    std::uint64_t until = 0;
    TTableBust bust;
  };
  std::map<std::string, TRebuyOffer> offers_;
  // The schedule.
  std::string lastMinute_;   // the local minute ("YYYY-MM-DD HH:MM") last looked at
  bool preReg_ = false;      // registration not yet open
  int startMinutes_ = 0;     // minutes left to wait for the minimum after the start time
  bool timerStart_ = false;  // the start time came with enough players
  std::unordered_map<std::string, std::uint64_t> awayFrom_;  // lower-case player -> when he began sitting out
  std::vector<std::string> regSaved_, runSaved_;  // the crash lists as last written
  std::optional<TChopVote> chopVote_;
  std::set<std::string> chopTicked_;      // lower-case players who ticked the chop box
  std::map<int, std::string> chopShown_;  // per table: the box as last sent
  std::set<std::string> endBreakTicked_;  // lower-case, for the break ending at endBreakOf_
  std::uint64_t endBreakOf_ = 0;
  std::set<int> endBreakShown_;  // tables showing an end-break caption
  bool bannersDue_ = false;      // the tables' banners changed (level, break): sent after the step
  bool imageDue_ = false;        // the final table formed: its image is sent after the step

  // Last, so that it stops first.
  TTableStrand strand_;
};

}  // namespace vl
