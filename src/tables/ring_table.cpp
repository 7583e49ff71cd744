/*
 * Runs one ring table as a coroutine program stepped on a shared pool strand. Calls from other
 * threads change status flags or queue requests under lock_ and then wake the strand. Step resumes
 * the program, which sleeps at WaitPoint until a request, a nudge or a deadline. It then applies
 * the requests, expires timers and invites waiting players. Each turn of the loop decides whether
 * a hand can start, plays it through the hand runner, settles stacks in the seat book and money
 * through the ledger, and rewrites the crash file around every money move.
 */
#include "tables/ring_table.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "core/helpers/strings.h"
#include "core/helpers/text.h"
#include "core/settings/settings_table.h"
#include "engine/hand_math.h"
#include "lang/lang_list.h"
#include "platform/clock.h"
#include "platform/stacktrace.h"
#include "rules/game_types.h"
#include "rules/random.h"
#include "protocol/table_messages.h"
#include "tables/crash_file.h"
#include "tables/hand_runner.h"
#include "tables/table_state.h"

namespace vl {

namespace {

// Floors the amount to a multiple of the chip; a non-positive chip leaves it unrounded, and a
// negative amount becomes 0. Example: 1234 with chip 50 gives 1200.
TAmount RoundDown(TAmount amount, TAmount chip) {
  if (chip <= 0 || amount <= 0) return std::max<TAmount>(amount, 0);
  return amount - amount % chip;
}

}  // namespace

// The seat count is clamped to 2..10 for both the book and the mix cap. purses_ has one entry per
// seat, indexed seat - 1. The strand calls Step on every wake.
TRingTable::TRingTable(TRingDefinition definition, ITableLedger& ledger, ITableOutbox& outbox,
                       IHandHistory& history, TLogData& log, TRingTableOptions options)
    : name_(definition.FGameID),
      def_(std::move(definition)),
      ledger_(ledger),
      outbox_(outbox),
      history_(history),
      log_(log),
      options_(std::move(options)),
      book_(std::clamp(def_.FSeats, 2, 10)),
      purses_(static_cast<std::size_t>(book_.Size())),
      runner_(name_, outbox_, history_, book_),
      mixed_(def_.FGameType, def_.FMixedList, def_.FMixedHands, std::clamp(def_.FSeats, 2, 10)),
      strand_(TTablePool::Shared(), [this] { Step(); }) {
  // Someone opening the table after the watchers heard of a change must not
  // read the state from before it.
  runner_.OnBroadcast([this] { RefreshState(); });
  // Without a crash folder crashFile_ stays empty, and SaveCrashFile and Close skip the file.
  if (!options_.crashFolder.empty())
    crashFile_ = options_.crashFolder / CrashFileName("Ring", def_.FPrimaryCurrency, name_);
}

TRingTable::~TRingTable() {
  // The stop request must reach the program, and Join must see Finish complete, before the strand
  // is stopped.
  StopGameNow("shutdown");
  Join();
  strand_.Stop();
}

std::uint64_t TRingTable::Now() const { return Clock().Ticks(); }

void TRingTable::Event(const std::string& text) { log_.AddEvent("Table", text); }

void TRingTable::LogRefusal(const std::string& player, std::string_view what, const TStatus& status) {
  // Only refusals are logged; a successful status is silent.
  if (!status) Event(name_ + ": " + player + "'s " + std::string(what) + " refused: " + status.Error());
}

void TRingTable::Notice(const std::string& player, const std::string& key, std::vector<std::string> args) {
  outbox_.Notice(name_, TTableNotice{player, key, std::move(args)});
}

// ---------------------------------------------------------------- control

bool TRingTable::StartGame(const std::string& source) {
  {
    std::lock_guard l(lock_);
    // Refused while the table is open, or while the last program has not yet been ended by Finish
    // (threadDone_ false).
    if (status_ != rsClosed || !threadDone_) return false;
    status_ = rsRunning;
    threadDone_ = false;
    // startPending_ tells Step to create a new program instead of resuming a sleeping one.
    startPending_ = true;
  }
  strand_.Wake();
  Event(name_ + " opened (" + source + ")");
  return true;
}

void TRingTable::StopGameAfterHand(const std::string& source) {
  {
    std::lock_guard l(lock_);
    // A table already closing now is not downgraded to closing after the hand.
    if (status_ == rsClosed || status_ == rsCloseNow) return;
    status_ = rsCloseHand;
    nudged_ = true;
  }
  strand_.Wake();
  Event(name_ + " CloseAfterHand (" + source + ")");
}

void TRingTable::StopGameNow(const std::string& source) {
  {
    std::lock_guard l(lock_);
    if (status_ == rsClosed) return;
    status_ = rsCloseNow;
    nudged_ = true;
  }
  strand_.Wake();
  // A shutdown closes without a log event; other sources are logged.
  if (source != "shutdown") Event(name_ + " CloseNow (" + source + ")");
}

void TRingTable::Pause(bool afterHand) {
  {
    std::lock_guard l(lock_);
    // An after-hand pause is only flagged here. Run applies it once PlayHand returns, and only if
    // the table is still running or waiting.
    if (afterHand) {
      pauseAfter_ = true;
    } else if (status_ == rsRunning || status_ == rsWaiting) {
      status_ = rsPaused;
      pauseAfter_ = false;
      announce_ = true;
      // Keys queue up so that AnnounceStatus tells each change in the order it came.
      announceChats_.push_back("DealerGamePaused");
    }
    nudged_ = true;
  }
  strand_.Wake();
}

void TRingTable::Resume() {
  {
    std::lock_guard l(lock_);
    // Resume also cancels any pending after-hand pause.
    pauseAfter_ = false;
    if (status_ == rsPaused) {
      status_ = rsRunning;
      announce_ = true;
      announceChats_.push_back("DealerGameRestarted");
    }
    nudged_ = true;
  }
  strand_.Wake();
}

bool TRingTable::Start(std::string_view chatKey) {
  {
    std::lock_guard l(lock_);
    // Only a waiting table can be forced to start. startWaived_ lowers the requirement to two
    // dealable seats until DecideStatus next puts the table back to waiting.
    if (status_ != rsWaiting) return false;
    status_ = rsRunning;
    startWaived_ = true;
    announce_ = true;
    if (!chatKey.empty()) announceChats_.emplace_back(chatKey);
    nudged_ = true;
    sleeping_ = false;
  }
  strand_.Wake();
  return true;
}

void TRingTable::Join() {
  // The table's own step cannot wait for itself.
  if (strand_.InStep()) return;
  // Waits until Finish has marked the program done and has also returned from the listener
  // callbacks.
  std::unique_lock l(lock_);
  quiet_.wait(l, [&] { return threadDone_ && !finishing_; });
}

void TRingTable::Request(TTableRequest request) {
  {
    std::lock_guard l(lock_);
    // Requests to a closed table are dropped.
    if (status_ == rsClosed) return;
    queue_.push_back(std::move(request));
    sleeping_ = false;
  }
  strand_.Wake();
}

void TRingTable::Nudge() {
  {
    std::lock_guard l(lock_);
    nudged_ = true;
    sleeping_ = false;
  }
  strand_.Wake();
}

bool TRingTable::WaitQuiet(std::int64_t timeoutMs) {
  std::unique_lock l(lock_);
  // True when the program has ended, or when it sleeps with no queued request and no pending
  // nudge; false when the timeout passes first.
  return quiet_.wait_for(l, std::chrono::milliseconds(timeoutMs),
                         [&] { return threadDone_ || (sleeping_ && queue_.empty() && !nudged_); });
}

// ---------------------------------------------------------------- views

TRingStatus TRingTable::Status() const {
  std::lock_guard l(lock_);
  return status_;
}

TRingCounts TRingTable::Counts() const {
  std::lock_guard l(lock_);
  return book_.Counts();
}

// Seats count from 1 and purses from 0. The net is the stack less everything bought in during this
// sitting.
TAmount TRingTable::Net(int seat) const {
  // Between hands; during a hand the stack from its start.
  return book_[seat].e.chips - purses_[static_cast<std::size_t>(seat - 1)].boughtIn;
}

std::vector<TRingSeatView> TRingTable::Seats() const {
  const std::uint64_t now = Now();
  std::lock_guard l(lock_);
  std::vector<TRingSeatView> out;
  for (int seat = 1; seat <= book_.Size(); ++seat) {
    const auto& s = book_[seat];
    out.push_back({seat, s.e.player, s.e.chips, s.Seated() ? Net(seat) : 0, s.e.status, s.leaving, s.e.straddle,
                   s.e.runTwice, s.e.sitoutNextHand, s.e.sitoutNextBlind});
    // Whole minutes away, floored. A sit-out time still in the future leaves awayMinutes unset.
    if (s.sitoutSince && now >= s.sitoutSince) out.back().awayMinutes = static_cast<int>((now - s.sitoutSince) / 60000);
  }
  return out;
}

// The caller must hold lock_.
std::vector<std::pair<std::string, TAmount>> TRingTable::HoldingsLocked() const { return book_.Holdings(); }

std::vector<std::pair<std::string, TAmount>> TRingTable::Holdings() const {
  std::lock_guard l(lock_);
  return HoldingsLocked();
}

TAmount TRingTable::ChipsOnTable() const {
  TAmount total = 0;
  // Holdings takes the lock once, so the sum comes from one consistent snapshot.
  for (const auto& [p, chips] : Holdings()) total += chips;
  return total;
}

int TRingTable::WaitingPosition(const std::string& player) const {
  std::lock_guard l(lock_);
  return book_.WaitingPosition(player);
}

std::vector<std::string> TRingTable::WaitingList() const {
  std::lock_guard l(lock_);
  std::vector<std::string> out;
  for (const auto& w : book_.Waiting()) out.push_back(w.player);
  return out;
}

std::string TRingTable::HandNumber() const {
  std::lock_guard l(lock_);
  return handNumber_;
}

std::pair<std::string, std::vector<std::string>> TRingTable::Deciding() const {
  std::lock_guard l(lock_);
  return {deciding_, buttons_};
}

bool TRingTable::InHand() const {
  std::lock_guard l(lock_);
  return book_.HandActive();
}

// ---------------------------------------------------------------- program

struct TRingTable::TWake {
  TRingTable& t;
  std::uint64_t deadline;
  // Never ready up front. await_suspend decides, and its false return resumes the program at once
  // when work is already due.
  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> program) { return t.Sleep(program, deadline); }
  void await_resume() const noexcept {}
};

// The caller holds lock_. Queued requests move to work_ for WaitPoint to apply, and a nudge is
// consumed. Otherwise it is due only when a nonzero deadline has passed; deadline 0 means no
// timer, so only a request or a nudge wakes it.
bool TRingTable::WakeDueLocked(std::uint64_t deadline) {
  if (!queue_.empty()) {
    work_.swap(queue_);
    return true;
  }
  if (nudged_) {
    nudged_ = false;
    return true;
  }
  return deadline && Now() >= deadline;
}

bool TRingTable::Sleep(std::coroutine_handle<> program, std::uint64_t deadline) {
  {
    std::lock_guard l(lock_);
    // Work is already due, so the coroutine is not suspended.
    if (WakeDueLocked(deadline)) return false;
    sleeping_ = true;
  }
  // Step resumes this handle once WakeDueLocked agrees. The strand timer covers the deadline, and
  // notify_all lets WaitQuiet see sleeping_.
  waiter_ = program;
  waitDeadline_ = deadline;
  strand_.WakeAt(deadline);
  quiet_.notify_all();
  return true;
}

void TRingTable::Step() {
  std::coroutine_handle<> program;
  bool start = false;
  {
    std::lock_guard l(lock_);
    // A fresh start wins over resuming. startPending_ is set only after the previous program has
    // ended.
    if (startPending_) {
      startPending_ = false;
      start = true;
    } else if (!waiter_) {
      // No program is sleeping, so a stray wake does nothing.
      return;
    } else if (WakeDueLocked(waitDeadline_)) {
      sleeping_ = false;
      program = std::exchange(waiter_, {});
    }
  }
  if (start) {
    // The new program's handle is resumed below, in the same way as a woken one.
    run_ = Run();
    program = run_.Handle();
  }
  if (!program) {
    // Woken before its time (a wake already served, or a timer read on
    // another clock): the timer is armed again.
    strand_.WakeAt(waitDeadline_);
    return;
  }
  {
    // What the pass queues for a session goes out in one write when it ends.
    struct TPass {
      ITableOutbox& outbox;
      explicit TPass(ITableOutbox& o) : outbox(o) { outbox.BeginPass(); }
      ~TPass() { outbox.EndPass(); }
    } pass(outbox_);
    // Runs the program until its next suspension or its return, inside one outbox pass.
    program.resume();
  }
  // Finish runs after the pass has closed, so the program's last packets are flushed before the
  // table is marked closed.
  if (run_.Finished()) Finish();
}

void TRingTable::Finish() {
  // Only an exception that escaped Run's own handlers is stored in the task; it is logged here.
  if (const std::exception_ptr error = run_.Error()) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      log_.AddError("Ring game error for " + name_ + ": " + e.what());
    } catch (...) {
      log_.AddError("Ring game error for " + name_ + ": unknown exception");
    }
  }
  run_ = {};
  {
    std::lock_guard l(lock_);
    status_ = rsClosed;
    threadDone_ = true;
    // finishing_ keeps Join waiting until the listener callbacks below have returned.
    finishing_ = true;
    queue_.clear();
  }
  try {
    if (options_.publish) options_.publish(rsClosed, TRingCounts{});
    if (options_.listsChanged) options_.listsChanged(true, true);
  } catch (const std::exception& e) {
    // Join waits for this end: it must come whatever the listeners do.
    log_.AddError("Error closing ring game " + name_ + ": " + e.what());
  }
  {
    std::lock_guard l(lock_);
    finishing_ = false;
  }
  quiet_.notify_all();
}

TTableTask<> TRingTable::Run() {
  // Windows opened while the table was closed may show another graphic.
  outbox_.Packet(name_, "", TableImageMessage(name_, TTableKind::tkRing, options_.graphic));
  try {
    for (;;) {
      TRingStatus st = Status();
      // Both close statuses leave the loop; the code after the loop pays out and undoes any
      // unfinished hand.
      if (st == rsCloseNow || st == rsCloseHand) break;
      if (st == rsPaused) {
        AnnounceStatus();
        // Deadline 0 means no timer, so only a request or a nudge (a Resume, for one) wakes it.
        co_await WaitPoint(0);
        continue;
      }
      // A stack too short to be dealt in sits out until chips are added,
      // and whoever asked to sit out does so now.
      SitOutShortStacks();
      SitOutMarked();
      // Decided after the sit-outs, so the dealable count already leaves out seats that were just
      // sat out.
      const bool canStart = DecideStatus();
      AnnounceStatus();
      if (!canStart) {
        StopPlaying();
        // An empty table restarts the mixed rotation's count.
        if (Counts().seated == 0) mixed_.Reset();
        std::uint64_t next = 0;
        {
          std::lock_guard l(lock_);
          // Sleeps until the book's next sit-out or reservation expiry. A zero result means no
          // timer.
          next = book_.NextExpiry(SitoutMs());
        }
        co_await WaitPoint(next);
        continue;
      }
      co_await PlayHand();
      {
        std::lock_guard l(lock_);
        // The after-hand pause takes effect only on a running or waiting table, so a close
        // requested during the hand wins.
        if (pauseAfter_ && (status_ == rsRunning || status_ == rsWaiting)) {
          status_ = rsPaused;
          pauseAfter_ = false;
          announce_ = true;
          announceChats_.push_back("DealerGamePaused");
        }
      }
      // A single WaitPoint is used here, so any request ends the gap early.
      if (options_.handGapMs > 0 && Status() == rsRunning) co_await WaitPoint(Now() + options_.handGapMs);
      // The site may want time to take in the hand it was told of.
      if (const std::uint64_t idle = CallbackHandPauseMs(); idle > 0) {
        // Looped because requests wake WaitPoint early. The wait ends at the deadline or when the
        // table stops running.
        const std::uint64_t until = Now() + idle;
        while (Status() == rsRunning && Now() < until) co_await WaitPoint(until);
      }
    }
  } catch (const std::exception& e) {
    log_.AddError("Ring game error for " + name_ + ": " + e.what());
    log_.AddError("Ring game error stack trace 7.31: " + StackTraceLine());
    outbox_.Callback("RingGameError", {{"Name", name_}, {"Error", e.what()}});
  }
  // Reached after a normal exit and after an exception alike, so RingGameStop goes out if a hand
  // was being played.
  StopPlaying();
  try {
    Close();
  } catch (const std::exception& e) {
    log_.AddError("Error closing ring game " + name_ + ": " + e.what());
    log_.AddError("Ring game close stack trace 7.31: " + StackTraceLine());
  }
  // Step ends the table (Finish) once the program has returned.
}

TTableTask<> TRingTable::WaitPoint(std::uint64_t deadline) {
  // What the watchers, the lobby and the consoles read while the table
  // waits is what it waits on.
  RebuildPacket();
  // Publish only calls out when the status or counts differ from the last ones sent.
  Publish();
  co_await TWake{*this, deadline};
  std::deque<TTableRequest> work;
  work.swap(work_);
  // The batch is swapped out first. Requests queued while it is applied stay in queue_ for the
  // next wake.
  for (const auto& r : work) {
    try {
      Apply(r);
    } catch (const std::exception& e) {
      // A request that fails is that player's problem, not the table's.
      log_.AddError("Ring game error for " + name_ + ": " + e.what());
    }
  }
  // Expiries and invitations are checked on every wake, whatever caused it.
  CheckTimers();
  InviteWaiting();
  // What the requests changed goes out now, not at the next wake.
  if (!work.empty()) RebuildPacket();
  Publish();
}

void TRingTable::StopPlaying() {
  if (!playing_) return;
  playing_ = false;
  outbox_.Callback("RingGameStop", {{"Name", name_}});
}

void TRingTable::CreditRake(const THandResult& result, const std::vector<std::string>& names) {
  // Per player, summed over the pots, so each account is touched once.
  std::map<std::string, std::pair<TAmount, TAmount>> credit;
  // Pots without rake or without contributors are skipped.
  for (const auto& a : result.awards) {
    if (a.rake <= 0 || a.contributions.empty()) continue;
    std::vector<TAmount> chips;
    for (const auto& c : a.contributions) chips.push_back(c.second);
    const std::vector<TAmount> shares = RakeShares(a.rake, chips);
    // Each contributor gets an equal part (the pot's rake over the hand's dealt count, truncated)
    // and a part proportional to its chips from RakeShares. Example: rake 10 and 3 dealt gives
    // each 3.
    const TAmount equal = result.dealt > 0 ? a.rake / result.dealt : 0;
    for (std::size_t k = 0; k < a.contributions.size(); ++k) {
      const int seat = a.contributions[k].first;
      // Seats outside the names list or without a name get nothing.
      if (seat < 1 || seat > static_cast<int>(names.size()) || names[seat - 1].empty()) continue;
      auto& [e, p] = credit[names[seat - 1]];
      e += equal;
      p += shares[k];
    }
  }
  // Each player's account is credited once; credits that are zero on both sides are skipped.
  for (const auto& [player, c] : credit)
    if (c.first > 0 || c.second > 0) ledger_.CreditRake(player, c.first, c.second);
}

TStakes TRingTable::Stakes() const {
  TStakes st;
  st.smallBlind = def_.FSmallBlind;
  st.bigBlind = def_.FBigBlind;
  st.smallBet = def_.FSmallBet;
  st.bigBet = def_.FBigBet;
  st.ante = def_.FAnte;
  st.anteAll = def_.FAnteAll;
  st.bringIn = def_.FBringIn;
  st.smallestChip = EffectiveSmallestChip(def_.FSmallestChip);
  return st;
}

std::uint64_t TRingTable::CallbackHandPauseMs() {
  // Only the first call after a completed hand returns a pause, and only when both callback
  // settings are on. The setting is clamped to 0..10 s; for example, 25 gives 10000 ms.
  if (!handCompleted_ || !SysVar(vtCallbackEnable).GetbValue() || !SysVar(vtCallbackHand).GetbValue()) return 0;
  handCompleted_ = false;
  return static_cast<std::uint64_t>(std::clamp(SysVar(vtCallbackHandPause).GetiValue(), 0, 10)) * 1000;
}

void TRingTable::SitOutMarked() {
  std::lock_guard l(lock_);
  book_.SitOutMarked(Now());
}

std::uint64_t TRingTable::SitoutMs() const {
  // Minutes become milliseconds; 0 or fewer minutes gives 0.
  return def_.FSitoutMinutes > 0 ? static_cast<std::uint64_t>(def_.FSitoutMinutes) * 60000 : 0;
}

void TRingTable::SitOutShortStacks() {
  const std::string game = mixed_.Mixed() ? std::string(mixed_.Game()) : def_.FGameType;
  // A mixed table measures the minimum stack against the game currently selected.
  const TAmount required = MinimumStack(game, mixed_.Mixed(), Stakes());
  std::vector<std::string> told;
  {
    std::lock_guard l(lock_);
    for (int seat : book_.SitOutShort(required, Now())) told.push_back(book_[seat].e.player);
  }
  // Players are told only after the lock is released.
  for (const auto& player : told) Notice(player, "ChipsRebuyMin");
}

bool TRingTable::HandCanStartLocked() const {
  // At least two dealable seats are needed, plus the definition's start minimum unless Start()
  // waived it. Example: FStartMin 4 with three dealable means no hand until Start().
  return book_.Dealable() >= (startWaived_ ? 2 : std::max(2, def_.FStartMin));
}

bool TRingTable::HandCanStart() const {
  std::lock_guard l(lock_);
  return HandCanStartLocked();
}

bool TRingTable::DecideStatus() {
  // One decision under the lock, so a Start() between the count and the
  // status change is never undone unseen.
  std::lock_guard l(lock_);
  const bool can = HandCanStartLocked();
  // Close and pause statuses are left as they are; only running or waiting is switched.
  if (status_ == rsCloseNow || status_ == rsCloseHand || status_ == rsPaused) return can;
  if (can) {
    status_ = rsRunning;
  } else {
    status_ = rsWaiting;
    // Falling back to waiting ends any waiver.
    startWaived_ = false;
  }
  return can;
}

void TRingTable::AnnounceStatus() {
  std::vector<std::string> keys;
  {
    std::lock_guard l(lock_);
    // announce_ collects flags set from other threads. The keys are taken under the lock and sent
    // outside it.
    if (!announce_) return;
    announce_ = false;
    keys.swap(announceChats_);
  }
  // Every change is told in the order it came, so a pause and a resume
  // that came between two steps both reach the watchers.
  for (const std::string& key : keys) {
    TChatLine line{TChatKind::ckSystem, {}};
    for (int lang = 0; lang < kEngineLanguages; ++lang) line.text[static_cast<std::size_t>(lang)] = LangText(key, lang);
    outbox_.Chat(name_, line);
  }
  // The middle banner tells whether the table runs or waits.
  Publish();
  // The banner notice goes out on every announcement, even one with no chat key (Start with an
  // empty key).
  Notice("", "TableBanners");
}

TTableTask<bool> TRingTable::PickMixedGame() {
  // Ten entries cover the 2..10 seat range; only the book's size is passed on.
  std::array<bool, 10> playing{};
  {
    std::lock_guard l(lock_);
    for (int seat = 1; seat <= book_.Size(); ++seat) playing[static_cast<std::size_t>(seat - 1)] = book_[seat].Playing();
  }
  const TMixedGame::TPlan plan =
      mixed_.Plan(std::span<const bool>(playing.data(), static_cast<std::size_t>(book_.Size())));
  // Mid-block the current game carries on with no prompt.
  if (!plan.newGameDue) co_return true;
  int pick = -1;
  // Without a chooser, pick stays -1 and Select below takes the default index.
  if (plan.chooser > 0) {
    std::string chooser;
    int lang = 0;
    {
      std::lock_guard l(lock_);
      chooser = book_[plan.chooser].e.player;
      lang = book_[plan.chooser].e.lang;
    }
    TTableMsg choice{"MixedChoice", plan.chooser};
    choice.AddText("Type", "R")
        .AddText("Games",
                 GameListJson(mixed_.List(), lang,
                              [](std::string_view key, int language) { return LangText(key, language); }),
                 TFieldKind::fkRaw)
        .AddNumber("Select", plan.defaultIndex);
    SendTableMessage(choice);
    TChatLine waiting{TChatKind::ckSystem, {}};
    for (int l = 0; l < kEngineLanguages; ++l)
      waiting.text[l] = ReplaceVars(LangText(LangKey::DealerGameChoice, l), {chooser});
    outbox_.Chat(name_, waiting);
    SetSpecialSeat(plan.chooser);
    // The chooser has the turn clock to pick; no pick takes the default.
    mixedChooser_ = plan.chooser;
    mixedPicked_ = false;
    // The pick window is the turn clock in seconds, at least 1. Example: FTurnClock 0 gives 1000
    // ms.
    const std::uint64_t until = Now() + static_cast<std::uint64_t>(std::max(1, def_.FTurnClock)) * 1000;
    // Looped because any request or nudge ends WaitPoint early. A tcMixedChoice from the chooser
    // sets mixedPicked_ in Apply.
    while (!mixedPicked_ && Now() < until) {
      const TRingStatus st = Status();
      if (st == rsCloseNow || st == rsCloseHand) break;
      co_await WaitPoint(until);
    }
    // Cleared so that a late pick no longer counts.
    mixedChooser_ = 0;
    if (mixedPicked_) pick = mixedPick_;
    const TRingStatus st = Status();
    // A close, or too few players after the wait, skips the hand. PlayHand then returns without
    // dealing.
    if (st == rsCloseNow || st == rsCloseHand || !HandCanStart()) co_return false;
  }
  // A pick of -1 takes the default index.
  if (mixed_.Select(pick, plan.defaultIndex)) {
    const std::string game(mixed_.Game());
    TTableMsg tableGame{"TableGame", 0};
    tableGame.AddText("Game", ShortType(game))
        .AddText("Limit", ShortLimit(game))
        .AddNumber("Straddle", StraddleOk(def_.FAllowStraddle, game), TFieldKind::fkYesNo);
    SendTableMessage(tableGame);
    TChatLine announce{TChatKind::ckSystem, {}};
    for (int l = 0; l < kEngineLanguages; ++l)
      announce.text[l] = ReplaceVars(
          LangText(LangKey::DealerNewMixGame, l),
          {GameDisplayName(game, l, [](std::string_view key, int language) { return LangText(key, language); })});
    outbox_.Chat(name_, announce);
  }
  co_return true;
}

void TRingTable::SetSpecialSeat(int seat) {
  // The seat is sent only when it changes.
  if (seat == special_) return;
  special_ = seat;
  outbox_.Packet(name_, "", SpecialSeatMessage(name_, TTableKind::tkRing, seat));
}

TTableTask<> TRingTable::PlayHand() {
  if (mixed_.Mixed()) {
    const bool picked = co_await PickMixedGame();
    // No hand is dealt; Run's loop decides again.
    if (!picked) co_return;
  }
  TEngineTable t;
  t.name = name_;
  t.game = mixed_.Mixed() ? std::string(mixed_.Game()) : def_.FGameType;
  if (mixed_.Mixed()) {
    t.mixedPosition = mixed_.Position();
    t.mixCap = mixed_.Cap();
  }
  t.stakes = Stakes();
  t.capLimit = def_.FCapLimit;
  t.seatCount = book_.Size();
  // Copies only as many rake levels as both arrays hold.
  for (std::size_t i = 0; i < t.rakePercent.size() && i < def_.FRakePercent.size(); ++i) {
    t.rakePercent[i] = def_.FRakePercent[i];
    t.rakeCap[i] = def_.FRakeCap[i];
  }
  t.allowStraddle = def_.FAllowStraddle;
  t.runItTwice = def_.FRunItTwice;
  t.suspendChatAllIn = def_.FSuspendChatAllIn;
  t.bankSync = def_.FBankSync;
  t.turnClock = def_.FTurnClock;
  t.turnWarning = def_.FTurnWarning;
  // The site's table settings, read at each hand so that a change takes
  // effect from the next one.
  t.autoCheck = SysVar(vtAutoCheck).GetbValue();
  t.strictLimitCap = SysVar(vtStrictLimitCap).GetbValue();
  t.handHighlight = SysVar(vtHandHighlight).GetbValue();
  t.rabbitHunt = SysVar(vtRabbitHunt).GetbValue();
  // Clamps keep the site settings in range: run-twice 5..60 s, all-in pause 0..10 s, showdown
  // 0..15 s.
  t.runTwiceSeconds = std::clamp(SysVar(vtRunTwiceSeconds).GetiValue(), 5, 60);
  t.allInPauseMs = std::clamp(SysVar(vtAllInPause).GetiValue(), 0, 10) * 1000;
  t.showdownMs = std::clamp(SysVar(vtShowdownSeconds).GetiValue(), 0, 15) * 1000;
  t.bankClock = def_.FBankClock;
  t.bankReset = def_.FBankReset;
  t.previousButton = previousButton_;
  // Only the first hand since this object was built is marked new; Close does not reset
  // handCounter_.
  t.newGame = handCounter_ == 0;
  t.startTime = FormatDateTime(19, NowLocal());
  t.siteName = SysVar(vtSiteName).GetsValue();
  t.buyInText = ApplyCurrencyMask(def_.FPrimaryCurrency,
                                  FormatAmount(def_.FBuyInMin) + " - " + FormatAmount(def_.FBuyInMax));

  TDeal deal = ShuffledDeal(t.game);
  // Example: global 12345 and counter 17 give "12345-17", which the hand cache keys as "12345".
  t.handNumber = std::to_string(deal.global) + "-" + std::to_string(++handCounter_);

  std::vector<TEngineSeat> es;
  {
    std::lock_guard l(lock_);
    // The deal-in and the hand number change together under the lock, so views see a matching
    // pair.
    es = book_.DealIn();
    handNumber_ = t.handNumber;
  }
  // RingGameStart is sent once per stretch of play; StopPlaying clears playing_ again.
  if (!playing_) {
    playing_ = true;
    outbox_.Callback("RingGameStart", {{"Name", name_}, {"Hand", t.handNumber}});
  }
  abandoned_ = false;
  // Clicks held back from an earlier hand are dropped.
  held_.clear();
  runner_.Start(std::move(t), std::move(es), std::move(deal.deck), Now());
  while (!runner_.Done()) {
    const TRingStatus st = Status();
    if (st == rsCloseNow) {
      // abandoned_ makes Close write the cancellation texts.
      abandoned_ = true;
      co_return;  // Close() undoes the hand
    }
    // The hand's clock stands still while the table is paused, so a turn
    // clock goes on where it stopped instead of running out at the resume.
    if (st == rsPaused) runner_.Pause(Now());
    else runner_.Resume(Now());
    AnnounceStatus();
    // Clicks held during a pause are applied before waiting again. continue re-checks the status
    // and Done after them.
    if (st != rsPaused && !held_.empty()) {
      std::deque<TTableRequest> held;
      held.swap(held_);
      for (const auto& r : held) Apply(r);
      continue;
    }
    const TWaitState& w = runner_.Waiting();
    {
      std::lock_guard l(lock_);
      deciding_.clear();
      buttons_.clear();
      // deciding_ and buttons_ feed Deciding() on other threads. They stay empty unless a seat is
      // to decide.
      if (w.kind == TWaitKind::wkDecision && w.decision.seat >= 1) {
        deciding_ = book_[w.decision.seat].e.player;
        for (auto b : w.decision.buttons)
          if (!b.empty()) buttons_.emplace_back(b);
      }
    }
    // While paused there is no deadline, so only a request or a nudge wakes it.
    co_await WaitPoint(st == rsPaused ? 0 : runner_.Deadline());
    // Tick does nothing while the runner is paused, so a resume seen now must reach the runner
    // first.
    if (Status() != rsPaused) runner_.Resume(Now());
    runner_.Tick(Now());
  }

  // The hand is complete: adopt its stacks, then book its rake. The file is
  // written first, so a crash in between leaves the rake in the ring account
  // instead of paying it out again.
  {
    std::lock_guard l(lock_);
    deciding_.clear();
    buttons_.clear();
  }
  const THandOutcome outcome = runner_.Finish();
  const THandResult& result = outcome.result;
  if (!result.cancelled) {
    {
      std::lock_guard l(lock_);
      // recentHands_ feeds LobbyStats' one-hour window; cancelled hands are left out.
      recentHands_.emplace_back(Now(), result.total);
    }
    if (options_.lobbyChanged) options_.lobbyChanged();
  }
  // handCompleted_ lets CallbackHandPauseMs grant one pause for this hand.
  handCompleted_ = !result.cancelled;
  if (!result.cancelled) {
    mixed_.HandCompleted();
    outbox_.Callback("Hand", {{"Hand", result.handNumber}, {"Type", "Ring"}, {"Name", name_}, {"Table", "1"}});
  }
  THandEnd end;
  {
    std::lock_guard l(lock_);
    // A bust seat without auto-rebuy sits out until it adds chips (or its
    // sit-out time ends).
    std::uint32_t rebuying = 0;
    // Bit i marks seat i + 1 as rebuying automatically; ten seats fit in the 32-bit mask.
    for (std::size_t i = 0; i < purses_.size(); ++i)
      if (purses_[i].autoRebuy) rebuying |= 1u << i;
    end = book_.EndHand(outcome.seats, result.cancelled, rebuying, Now());
    // The button moves only when a hand was dealt.
    if (!result.cancelled) previousButton_ = result.button;
  }
  SaveCrashFile();
  // The hand's total rake goes to the ring account. CreditRake then credits the contributing
  // players.
  if (result.rake > 0) ledger_.Rake(result.rake, name_);
  CreditRake(result, end.dealt);
  // Players who asked to leave during the hand are paid out now.
  for (int seat : end.leavers) CashOut(seat, "", false);
  if (!result.cancelled)
    for (int seat = 1; seat <= book_.Size(); ++seat)
      if (book_[seat].Seated()) SendPlayerStats(seat);
  // Add-chips wishes and auto-rebuys are settled before the next hand.
  AddChipsBetweenHands();
  // A hand that could not be dealt is not tried again at once.
  if (result.cancelled) co_await WaitPoint(Now() + 1000);
}

// ---------------------------------------------------------------- requests

void TRingTable::Apply(const TTableRequest& r) {
  int seat = 0;
  {
    std::lock_guard l(lock_);
    // 0 when the book has no seat for the player.
    seat = book_.Find(r.player);
  }
  switch (r.command) {
    case TTableCommand::tcSeatRequest: {
      if (seat) {
        Notice(r.player, "MessageAlreadySeated");
        return;
      }
      int want = 0;
      {
        std::lock_guard l(lock_);
        // The seat asked for if it is free, otherwise any free seat; 0 when all are taken.
        want = book_.IsFree(r.seat) ? r.seat : book_.FreeSeat();
      }
      if (want) LogRefusal(r.player, "seat request", Reserve(want, r.player, r.ip, r.lang));
      else Notice(r.player, "TableMessageJoin");  // every seat taken: the waiting list is the way in
      return;
    }
    case TTableCommand::tcSeatPlayer: LogRefusal(r.player, "buy-in", SeatPlayer(r)); return;
    case TTableCommand::tcRegister: {
      TStatus joined;
      if (!seat) {
        std::lock_guard l(lock_);
        // Joining can be refused (for one, already on the list), which the notice below reports.
        joined = book_.Join({r.player, r.lang, r.ip});
      }
      if (seat) Notice(r.player, "MessageAlreadySeated");
      else if (!joined) Notice(r.player, "MessageAlreadyWaiting");
      else {
        Notice(r.player, "TablesWaiting");
        outbox_.Callback("RingGameWait", {{"Name", name_}, {"Player", r.player}, {"Action", "Join"}});
      }
      return;
    }
    case TTableCommand::tcUnregister: {
      bool found = false;
      {
        std::lock_guard l(lock_);
        found = book_.Unwait(r.player).Ok();
      }
      if (!found) {
        Notice(r.player, "MessageNotWaiting");
      } else {
        Notice(r.player, "TablesWaiting");
        outbox_.Callback("RingGameWait", {{"Name", name_}, {"Player", r.player}, {"Action", "Leave"}});
      }
      return;
    }
    case TTableCommand::tcUnseatPlayer:
      if (seat) Leave(seat, "");
      return;
    case TTableCommand::tcAddChips: {
      if (!seat) return;
      std::lock_guard l(lock_);
      // Only the wish is recorded here. The chips are added by AddChipsBetweenHands, reached
      // through the break below.
      auto& s = purses_[static_cast<std::size_t>(seat - 1)];
      s.autoRebuy = r.autoRebuy;
      // The first auto-rebuy without a remembered amount uses the last buy-in capped at the
      // maximum.
      if (r.autoRebuy && s.rebuyAmount == 0) s.rebuyAmount = std::min(s.lastBuyIn, def_.FBuyInMax);
      s.addKind = r.add;
      if (r.add == TAddKind::akAmount) {
        s.addAmount = r.amount;
        if (s.addAmount < 0) s.addKind = TAddKind::akNone;  // no amount: nothing to add
      }
      // break, unlike return, reaches the add-chips call after the switch.
      break;
    }
    case TTableCommand::tcButtonClick: {
      if (!seat) return;
      const TTableButton b = r.button;
      if (b == TTableButton::tbLeave) {
        Leave(seat, "");
        return;
      }
      if (b == TTableButton::tbSitout) {
        // Out of the hand at once; in it, once the engine has folded it.
        std::lock_guard l(lock_);
        // The box is set in the book at once; a seat in the hand is also folded further down.
        book_.SetBox(seat, TSitOutBox::sbHand, true, Now());
      }
      if (b == TTableButton::tbReady || b == TTableButton::tbStart) {
        std::lock_guard l(lock_);
        book_.Back(seat, b == TTableButton::tbStart);
        // No engine message tells the table of a seat outside the hand.
        sendState_ = true;
        return;
      }
      bool inHand = false;
      {
        std::lock_guard l(lock_);
        inHand = book_[seat].inHand;
      }
      // Clicks from seats outside the hand are ignored.
      if (runner_.Active() && inHand) {
        if (b == TTableButton::tbSitout) {
          runner_.SitOut(seat, false, Now());
        } else if (Status() == rsPaused) {
          // A paused table holds play: the decision waits for the resume.
          held_.push_back(r);
        } else {
          // Refused mostly when a click arrives after its turn has passed.
          LogRefusal(r.player, ButtonName(b), runner_.Act(seat, b, r.amount, Now()));
        }
      }
      return;
    }
    case TTableCommand::tcSitOut: {
      if (!seat) return;
      std::lock_guard l(lock_);
      book_.SetBox(seat, r.box, r.checked, Now());
      return;
    }
    case TTableCommand::tcStraddle:
      if (seat) {
        std::lock_guard l(lock_);
        book_.SetStraddle(seat, r.checked);
      }
      return;
    case TTableCommand::tcRunItTwice:
      if (seat) {
        std::lock_guard l(lock_);
        book_.SetRunTwice(seat, r.checked);
      }
      return;
    case TTableCommand::tcReconnect:
      if (seat) runner_.Reconnected(seat, Now());
      return;
    case TTableCommand::tcHeard:
      if (seat) runner_.Heard(seat, Now());
      return;
    case TTableCommand::tcChat:
      runner_.Chat(r.player, r.text);
      return;
    case TTableCommand::tcMixedChoice:
      if (seat && seat == mixedChooser_) {
        // Only the current chooser's pick counts. PickMixedGame's loop sees mixedPicked_ at its
        // next wake.
        mixedPick_ = r.choice;
        mixedPicked_ = true;
      }
      return;
    case TTableCommand::tcNone: return;
  }
  // Reached only by cases that break. Between hands the wish is carried out at once.
  if (!runner_.Active()) AddChipsBetweenHands();
}

TStatus TRingTable::Reserve(int seat, const std::string& player, const std::string& ip, int lang) {
  // Duplicate addresses: one seat per address unless allowed.
  if (!options_.allowDupeIPs && !def_.FAllowDupeIPs) {
    // Either the server option or the table definition lets addresses repeat.
    bool dupe = false;
    {
      std::lock_guard l(lock_);
      dupe = book_.AddressTaken(ip);
    }
    if (dupe) {
      Notice(player, "MessageDupeIP", {name_});
      return TStatus::Refused("an address already seated");
    }
  }
  TAmount min = def_.FBuyInMin, max = def_.FBuyInMax, def = def_.FBuyInDef;
  bool rathole = false;
  bool wasWaiting = false;
  {
    std::lock_guard l(lock_);
    // Drop rathole records that ran out (all of them without a rathole time).
    for (auto it = rathole_.begin(); it != rathole_.end();)
      it = def_.FRatholeMinutes <= 0 || it->second.expires <= Now() ? rathole_.erase(it) : std::next(it);
    // A player back within the rathole time must buy in for at least what they left with. Example:
    // left with 500 while min 200 and max 400 gives min 500, max 500 and default 500.
    if (auto it = rathole_.find(AsciiLower(player)); it != rathole_.end()) {
      rathole = true;
      min = std::max(min, it->second.chips);
      max = std::max(max, it->second.chips);
      def = min;
    }
    // Read before the reservation, so the waiting-list notice below reflects where the player
    // stood.
    wasWaiting = book_.WaitingPosition(player) > 0;
    // The reservation lapses after the invite time, at least one second.
    const TStatus reserved = book_.Reserve(
        seat, player, ip, lang, Now() + static_cast<std::uint64_t>(std::max(options_.inviteSeconds, 1)) * 1000);
    if (!reserved) return reserved;
    // A fresh purse, so nothing carries over from the seat's previous occupant.
    purses_[static_cast<std::size_t>(seat - 1)] = TPurse{};
  }
  // A waiting player who took a free seat itself waits no more.
  if (wasWaiting) {
    Notice(player, "TablesWaiting");
    outbox_.Callback("RingGameWait", {{"Name", name_}, {"Player", player}, {"Action", "Leave+"}});
  }
  // The balance is read outside the lock and shown in the invite floored at 0.
  const TAmount balance = ledger_.Available(player);
  Notice("", "Reserve", {std::to_string(seat), player});
  Notice(player, "Invite",
         {std::to_string(seat), std::to_string(options_.inviteSeconds), FormatAmount(min), FormatAmount(max),
          FormatAmount(def), FormatAmount(std::max<TAmount>(balance, 0)), def_.FPrimaryCurrency ? "P" : "S",
          rathole ? "Yes" : "No"});
  return {};
}

TStatus TRingTable::SeatPlayer(const TTableRequest& r) {
  int seat = 0;
  TAmount min = def_.FBuyInMin, max = def_.FBuyInMax;
  TRathole back;
  bool hasBack = false;
  {
    std::lock_guard l(lock_);
    // The reservation is checked here, on the table thread: of two requests
    // for one reservation only the first finds it.
    seat = book_.ReservedFor(r.player);
    // Buy-ins without a reservation are refused before any money moves.
    if (!seat) return TStatus::Refused("no reservation");
    if (auto it = rathole_.find(AsciiLower(r.player)); it != rathole_.end() && def_.FRatholeMinutes > 0 &&
                                                  it->second.expires > Now()) {
      back = it->second;
      hasBack = true;
      min = std::max(min, back.chips);
      max = std::max(max, back.chips);
    }
  }
  const TAmount chip = EffectiveSmallestChip(def_.FSmallestChip);
  // A missing amount is passed as -1; a negative result means no valid amount.
  TAmount buyIn = CheckedBuyIn(r.buyIn.value_or(-1), min, max, chip);
  const TAmount balance = ledger_.Available(r.player);
  // Each refusal frees the reserved seat and resets its purse.
  auto clear = [&] {
    std::lock_guard l(lock_);
    (void)book_.Clear(seat);
    purses_[static_cast<std::size_t>(seat - 1)] = TPurse{};
  };
  if (buyIn < 0) {
    Notice(r.player, "BuyInInvalid");
    clear();
    return TStatus::Refused("not an amount");
  }
  if (balance < min) {
    Notice(r.player, "BuyInChips");
    clear();
    return TStatus::Refused("balance below the minimum buy-in");
  }
  // A buy-in above the balance is cut to the balance, rounded down to the chip. Example: balance
  // 1234, chip 50 and asked 2000 gives 1200.
  if (buyIn > balance) buyIn = RoundDown(balance, chip);
  // The ledger's take can still fail; the seat is then cleared and nothing was taken.
  if (buyIn < min || buyIn <= 0 || !ledger_.TakeBuyIn(r.player, buyIn, name_)) {
    Notice(r.player, "BuyInChips");
    clear();
    return TStatus::Refused("not enough chips");
  }
  // The money taken is made durable before the seat is filled.
  ledger_.MakeDurable();
  bool waits = false;
  TStatus taken;
  {
    std::lock_guard l(lock_);
    // The reservation was found above on this thread, so it is still there.
    taken = book_.Take(seat, buyIn, Now());
  }
  if (!taken) {
    // Seat not taken: the buy-in is refunded and made durable.
    ledger_.PayOut(r.player, buyIn, name_);
    ledger_.MakeDurable();
    return taken;
  }
  {
    std::lock_guard l(lock_);
    book_.SetProfile(seat, r.profile);
    TEngineSeat& e = book_.Play(seat);
    e.timeBank = def_.FBankClock;
    e.disTimeBank = def_.FDisconBank;
    // The auto-rebuy amount is the buy-in capped at the maximum. boughtIn equal to the stack
    // starts the sitting's net at zero.
    purses_[static_cast<std::size_t>(seat - 1)] = TPurse{.autoRebuy = r.autoRebuy,
                                                          .rebuyAmount = std::min(buyIn, def_.FBuyInMax),
                                                          .lastBuyIn = buyIn,
                                                          .boughtIn = buyIn};
    // In blind games a newcomer to a game in progress waits for the big
    // blind (or presses Start); a table just forming deals to everyone.
    if (book_.Going(seat) >= 2 && !IsStudGame(def_.FGameType) && !IsSixPlusGame(def_.FGameType)) {
      // Blind games already going make the newcomer wait for the big blind.
      e.waitForBigBlind = true;
      e.action = paWait;
    }
    // A returning player keeps the hand count and time bank left behind, and the record is used
    // up.
    if (hasBack) {
      e.hands = back.hands;
      e.timeBank = back.timeBank;
      rathole_.erase(AsciiLower(r.player));
    }
    waits = e.waitForBigBlind;
  }
  // The new stack is written to the crash file before anyone is told.
  SaveCrashFile();
  Notice(r.player, "TablesSitting");
  if (waits) Notice(r.player, "TableMessageWaiting");
  Event(r.player + " joins " + name_);
  SendPlayerStats(seat);
  outbox_.Callback("RingGameJoin", {{"Name", name_}, {"Player", r.player}, {"Amount", FormatAmount(buyIn)}});
  return {};
}

void TRingTable::Leave(int seat, const std::string& via) {
  bool inHand = false;
  {
    std::lock_guard l(lock_);
    if (book_[seat].Empty()) return;
    // During a hand MarkLeaving puts the payout off until the hand ends.
    inHand = runner_.Active() && book_.MarkLeaving(seat);
  }
  if (inHand) {
    // Folded at its turn; unseated and paid when the hand ends.
    runner_.SitOut(seat, true, Now());
    return;
  }
  // A non-empty via marks the removal as expired in the log and the callback.
  CashOut(seat, via, !via.empty());
}

void TRingTable::CashOut(int seat, const std::string& via, bool expired) {
  TBookSeat s;
  TAmount net = 0;
  {
    std::lock_guard l(lock_);
    if (book_[seat].Empty()) return;
    net = Net(seat);
    s = book_.Clear(seat);
    purses_[static_cast<std::size_t>(seat - 1)] = TPurse{};
    // Only players who were dealt a hand leave a rathole record, holding their stack and an expiry
    // FRatholeMinutes ahead.
    if (s.Seated() && s.e.hands > 0) {
      rathole_[AsciiLower(s.e.player)] = TRathole{
          s.e.chips, Now() + static_cast<std::uint64_t>(std::max(def_.FRatholeMinutes, 0)) * 60000, s.e.hands,
          s.e.timeBank};
    }
  }
  // The player's window forgets the seat: its cards, buttons, sit-out box
  // and buy-in dialog.
  outbox_.Packet(name_, s.e.player, ClearMessage(name_, TTableKind::tkRing));
  if (seat == special_) SetSpecialSeat(0);
  // A reservation never seated held no chips; only an expired one is reported.
  if (!s.Seated()) {
    if (expired) {
      Event(s.e.player + " removed from " + name_ + " via " + via);
      outbox_.Callback("RingGameLeave", {{"Name", name_},
                                         {"Player", s.e.player},
                                         {"Amount", "0"},
                                         {"Net", "0"},
                                         {"Expired", "Yes"}});
    }
    return;
  }
  // Off the file first: a crash before the payout is written loses the
  // player's chips to the ring account, never pays them twice.
  SaveCrashFile();
  // A stack of 0 has nothing to pay out.
  if (s.e.chips > 0) {
    ledger_.PayOut(s.e.player, s.e.chips, name_);
    ledger_.MakeDurable();
  }
  if (expired) Event(s.e.player + " removed from " + name_ + " via " + via);
  Notice(s.e.player, "TablesSitting");
  outbox_.Callback("RingGameLeave", {{"Name", name_},
                                     {"Player", s.e.player},
                                     {"Amount", FormatAmount(s.e.chips)},
                                     {"Net", FormatAmount(net)},
                                     {"Expired", expired ? "Yes" : "No"}});
}

void TRingTable::CheckTimers() {
  std::vector<TSeatExpiry> expired;
  {
    std::lock_guard l(lock_);
    expired = book_.Expired(Now(), SitoutMs(), def_.FSitoutRelaxed);
  }
  // Lapsed reservations and sit-out timers both leave through CashOut with expired set.
  for (const auto& e : expired) CashOut(e.seat, e.reservation ? "expired reservation" : "sitout timer", true);
}

void TRingTable::InviteWaiting() {
  for (;;) {
    std::optional<TWaiter> next;
    int seat = 0;
    {
      std::lock_guard l(lock_);
      // No invitations while closing.
      if (status_ == rsCloseNow || status_ == rsCloseHand) return;
      // Each pass invites one waiter; the loop ends when NextInvite has nobody left.
      next = book_.NextInvite();
      if (!next) return;
      seat = book_.FreeSeat();
    }
    Notice(next->player, "TablesWaiting");
    outbox_.Callback("RingGameWait", {{"Name", name_}, {"Player", next->player}, {"Action", "Leave+"}});
    // A waiting player refused for its address is skipped; the next one is asked.
    LogRefusal(next->player, "invitation", Reserve(seat, next->player, next->ip, next->lang));
  }
}

bool TRingTable::SeatedFrom(const std::string& ip) const {
  // With duplicates allowed, no address counts as seated.
  if (options_.allowDupeIPs || def_.FAllowDupeIPs) return false;
  std::lock_guard l(lock_);
  return book_.AddressTaken(ip);
}

void TRingTable::RefreshState() {
  // Only during a hand; between hands RebuildPacket publishes the state.
  if (!runner_.Active()) return;
  TTableState st;
  BuildState(st);
  published_.PublishState(TableStateFields(st));
}

void TRingTable::BuildState(TTableState& st) const {
  st = SeatBookState(book_, runner_, IsStudGame(def_.FGameType), previousButton_, Now());
  st.password = !def_.FPassword.empty();
  st.runItTwice = def_.FRunItTwice;
  st.game = std::string(ShortType(def_.FGameType));
  st.special = special_;
  // Without run-it-twice no seat shows the option.
  if (!def_.FRunItTwice)
    for (auto& seat : st.seats) seat.twice = false;
}

void TRingTable::RebuildPacket() {
  TTableState st;
  BuildState(st);
  // The players list: names, stacks and (when shown) the net of this sitting.
  // In a hand the stacks are those it started with, so the list changes only
  // when someone sits down or leaves, and it goes out at once then: the
  // lobby's seat count moves at the same moment.
  std::vector<std::string> names, nets;
  std::vector<TAmount> stacks;
  // The net column is filled only when the site setting shows nets.
  const bool showNet = SysVar(vtClientNetChips).GetbValue();
  // Only seated players are listed, in seat order.
  for (std::size_t i = 0; i < purses_.size(); ++i) {
    const TBookSeat& seat = book_.All()[i];
    if (!seat.Seated()) continue;
    names.push_back(seat.e.player);
    stacks.push_back(seat.e.chips);
    nets.push_back(showNet ? FormatAmount(Net(static_cast<int>(i + 1))) : std::string());
  }
  std::string players = PlayerInfoMessage(name_, names, stacks, nets);
  published_.PublishState(TableStateFields(st));
  std::string wait;
  bool inHand = false;
  {
    std::lock_guard l(lock_);
    std::vector<std::string> waiting;
    for (const auto& w : book_.Waiting()) waiting.push_back(w.player);
    inHand = book_.HandActive();
    wait = WaitingMessage(name_, waiting);
  }
  // In a hand the engine's own messages tell the watchers what changed.
  const TTablePublisher::TText state = published_.TakeUnsentState();
  const TTablePublisher::TText shownPlayers = published_.PublishPlayers(std::move(players));
  const TTablePublisher::TText shownWait = published_.PublishWaiting(std::move(wait));
  const bool sendWait = shownWait != nullptr;
  // During a hand the state goes out only when a click outside the hand asked for it through
  // sendState_.
  if (state && (!inHand || sendState_))
    outbox_.Packet(name_, "", TableStateMessage(name_, TTableKind::tkRing, *state, std::nullopt));
  sendState_ = false;
  // Each list goes to the watchers and to the selection views only when it changed.
  if (shownPlayers) outbox_.Packet(name_, "", *shownPlayers), outbox_.Selection(name_, *shownPlayers);
  if (shownWait) outbox_.Packet(name_, "", *shownWait), outbox_.Selection(name_, *shownWait);
  if (shownPlayers || shownWait) outbox_.Personal(name_);
  // The consoles' list: who sits with what stack and net, as Seats() shows
  // them (a hand in progress shows its starting stacks), so a change is one
  // the consoles would see.
  std::string seated;
  for (int seat = 1; seat <= book_.Size(); ++seat)
    if (book_[seat].Seated())
      seated += book_[seat].e.player + '\t' + std::to_string(book_[seat].e.chips) + '\t' + std::to_string(Net(seat)) + '\n';
  // consoleSeats_ holds the last list reported, so listeners hear only of changes.
  const bool seatsMoved = seated != consoleSeats_;
  if (seatsMoved) consoleSeats_ = std::move(seated);
  if ((seatsMoved || sendWait) && options_.listsChanged) options_.listsChanged(seatsMoved, sendWait);
  if (sendWait && options_.lobbyChanged) options_.lobbyChanged();
}

TRingLobbyStats TRingTable::LobbyStats() const {
  const std::uint64_t now = Now();
  std::lock_guard l(lock_);
  auto& recent = recentHands_;  // the old end is let go of here
  while (!recent.empty() && now - recent.front().first >= static_cast<std::uint64_t>(kMsPerHour)) recent.pop_front();
  TRingLobbyStats stats;
  if (recent.empty()) return stats;
  TAmount total = 0;
  for (const auto& [at, pot] : recent) total += pot;
  // Every hand in the last hour counts, so the count is hands per hour. Example: 30 hands
  // totalling 6000 give an average pot of 200.
  stats.handsPerHour = static_cast<int>(recent.size());
  stats.averagePot = total / static_cast<TAmount>(recent.size());
  return stats;
}

void TRingTable::Publish() {
  if (!options_.publish) return;
  TRingCounts counts = Counts();
  TRingStatus status = Status();
  // Unchanged status and counts are not published again.
  if (status == publishedStatus_ && counts == publishedCounts_) return;
  publishedStatus_ = status;
  publishedCounts_ = counts;
  options_.publish(status, counts);
}

void TRingTable::AddChipsBetweenHands() {
  const TAmount chip = EffectiveSmallestChip(def_.FSmallestChip);
  for (int seat = 1; seat <= book_.Size(); ++seat) {
    std::string player;
    TAmount target = 0, chips = 0;
    {
      std::lock_guard l(lock_);
      // Seats in a hand are skipped; they get their chips after it.
      if (!book_[seat].Seated() || book_[seat].inHand) continue;
      auto& s = purses_[static_cast<std::size_t>(seat - 1)];
      chips = book_[seat].e.chips;
      switch (s.addKind) {
        case TAddKind::akMin: target = def_.FBuyInMin; break;
        case TAddKind::akMax: target = def_.FBuyInMax; break;
        case TAddKind::akLast: target = s.lastBuyIn; break;
        case TAddKind::akAmount: target = s.addAmount; break;
        case TAddKind::akNone:
          // Auto-rebuy fires only for a stack of 0.
          if (s.autoRebuy && chips == 0) target = s.rebuyAmount;
          break;
      }
      // The wish is used up whether or not chips can be added.
      s.addKind = TAddKind::akNone;
      player = book_[seat].e.player;
    }
    target = std::min(target, def_.FBuyInMax);
    // A total at or below the stack adds nothing.
    const TAmount want = RoundDown(target - chips, chip);
    // Example: target 1000, stack 430 and chip 25 give want 550; a target at or below the stack
    // gives 0.
    if (want <= 0) continue;
    const TAmount balance = ledger_.Available(player);
    // Capped by the balance, floored at 0, rounded down to the chip.
    const TAmount can = RoundDown(std::min(want, std::max<TAmount>(balance, 0)), chip);
    if (can <= 0) {
      Notice(player, "ChipsRebuyBalance", {FormatAmount(std::max<TAmount>(balance, 0))});
      continue;
    }
    // A top-up that would still leave the stack below the minimum buy-in is refused.
    if (chips + can < def_.FBuyInMin) {
      Notice(player, "ChipsRebuyMin");
      continue;
    }
    // The ledger may take less than asked; only what it took is added.
    const TAmount taken = ledger_.TakeAddChips(player, can, chip, name_);
    if (taken <= 0) continue;
    ledger_.MakeDurable();
    {
      std::lock_guard l(lock_);
      book_.AddChips(seat, taken);
      auto& s = purses_[static_cast<std::size_t>(seat - 1)];
      s.boughtIn += taken;
      ++s.rebuys;
    }
    SaveCrashFile();
    THistoryLine line;
    for (int lang = 0; lang < kEngineLanguages; ++lang)
      line.text[lang] = ReplaceVars(LangText(LangKey::HHAdds, lang), {player, FormatAmount(taken)});
    // Written to the hand history and sent to the watchers at once.
    runner_.HistoryLine(line);
  }
}

std::string TRingTable::PlayerStatsMessage(int seat) const {
  // The table thread is the only writer of the seats: read without the lock.
  const TBookSeat& s = book_[seat];
  const TPurse& purse = purses_[static_cast<std::size_t>(seat - 1)];
  const int lang = s.e.lang;
  auto label = [lang](LangKey key) { return LangText(key, lang) + "|"; };
  // One decimal, and 0 when the whole is 0. Example: 3 of 8 gives " (37.5%)".
  const auto percent = [](int part, int whole) {
    return " (" + FormatFixed(whole > 0 ? 100.0 * part / whole : 0.0, 1) + "%)";
  };
  std::vector<std::string> lines;
  lines.push_back(label(LangKey::StatsHandsDealt) + std::to_string(s.e.hands));
  // The flops line appears only once flop hands were played. The denominator shows when it differs
  // from the hands dealt.
  if (s.e.flopHands > 0)
    lines.push_back(label(LangKey::StatsFlopsSeen) + std::to_string(s.e.flops) +
                    (s.e.flopHands != s.e.hands ? "/" + std::to_string(s.e.flopHands) : "") +
                    percent(s.e.flops, s.e.flopHands));
  lines.push_back(label(LangKey::StatsPotsWon) + std::to_string(s.e.wins) + percent(s.e.wins, s.e.hands));
  lines.push_back(label(LangKey::StatsNetChips) + FormatAmount(s.e.chips - purse.boughtIn));
  const std::uint64_t now = Now();
  // Whole minutes seated; 0 if the clock reads earlier than the seat time.
  const auto minutes = static_cast<std::int64_t>(now > s.seatedAt ? (now - s.seatedAt) / 60000 : 0);
  lines.push_back(label(LangKey::StatsTime) + FormatMinSec(minutes));
  lines.push_back(label(LangKey::StatsRebuys) + std::to_string(purse.rebuys));
  const std::vector<std::string> aligned = AlignedLines(lines);
  TMessageText m("PlayerStats");
  m.Table(name_, TTableKind::tkRing)
      .Int("Count", static_cast<std::int64_t>(aligned.size()))
      .Raw("Line", JsonArray(aligned, true));
  return std::move(m).Done();
}

void TRingTable::SendPlayerStats(int seat) {
  const std::string player = book_[seat].e.player;
  // Empty seats get no stats.
  if (!player.empty()) outbox_.Packet(name_, player, PlayerStatsMessage(seat));
}

void TRingTable::SaveCrashFile() {
  if (crashFile_.empty()) return;
  // The watchers do not wait for the disk.
  outbox_.Deliver();
  const auto lines = Holdings();
  try {
    // A write error is only logged, and the table goes on.
    WriteCrashFile(crashFile_, lines);
  } catch (const std::exception& e) {
    log_.AddError("Error (" + std::string(e.what()) + ") saving crash list: " + crashFile_.string());
  }
}

void TRingTable::Close() {
  // 1. The waiting list is told and emptied.
  std::vector<TWaiter> waiting;
  {
    std::lock_guard l(lock_);
    waiting = book_.TakeWaiting();
  }
  for (const auto& w : waiting) {
    Notice(w.player, "TablesWaiting");
    outbox_.Callback("RingGameWait", {{"Name", name_}, {"Player", w.player}, {"Action", "Leave"}});
  }
  // 2. Every seated player is paid what the table holds for it: an
  // unfinished hand is undone, and its rake is never booked.
  runner_.Abandon();
  // The runner has dropped the engine, but the book still holds the hand until UndoHand, so InHand
  // tells whether one was running.
  const bool abandoned = InHand();
  {
    std::lock_guard l(lock_);
    // Stacks return to those the hand started with, so the payouts below leave out the unfinished
    // hand.
    book_.UndoHand();
    deciding_.clear();
    buttons_.clear();
  }
  // Every seat is cashed out as a plain leave, not an expired one.
  for (int seat = 1; seat <= book_.Size(); ++seat) CashOut(seat, "", false);
  // 3. Rathole records, state and the crash file go.
  {
    std::lock_guard l(lock_);
    rathole_.clear();
    book_.Reset();
    for (auto& purse : purses_) purse = TPurse{};
    previousButton_ = 0;
  }
  if (!crashFile_.empty()) {
    try {
      DeleteCrashFile(crashFile_);
    } catch (const std::exception& e) {
      log_.AddError("Error (" + std::string(e.what()) + ") saving crash list: " + crashFile_.string());
    }
  }
  // 4. The dealer's texts.
  if (abandoned || abandoned_) {
    // The cancellation texts are written only when a hand was in progress.
    Notice("", "DealerHandCancelled");
    history_.Text(name_, "Table closed - " + FormatDateTime(19, NowLocal()));
    // The empty line ends the hand in the history.
    history_.Text(name_, "");
  }
  history_.TableClosed(name_);
  Notice("", "DealerThisTableClose");
}

}  // namespace vl
