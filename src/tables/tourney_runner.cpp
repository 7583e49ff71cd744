#include "tables/tourney_runner.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <set>
#include <stdexcept>
#include <utility>

#include "core/helpers/datetime.h"
#include "core/helpers/json.h"
#include "core/helpers/strings.h"
#include "core/logs/log_data.h"
#include "lang/lang_list.h"
#include "platform/clock.h"
#include "protocol/table_messages.h"
#include "rules/random.h"
#include "tables/crash_file.h"

namespace vl {

namespace {
constexpr std::uint64_t Minutes(int m) { return static_cast<std::uint64_t>(std::max(m, 0)) * kMsPerMinute; }

// The prize tickets, 1st place first.
std::vector<std::string> TicketList(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const auto comma = text.find(',');
    out.emplace_back(Trim(text.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

// What an entry paid, as the crash list and the callbacks write it.
std::string PaidText(const TEntryPayment& p) {
  return p.ticket.empty() ? FormatAmount(p.buyIn + p.fee) : "0+" + p.ticket;
}
}  // namespace

TTourneyRunner::TTourneyRunner(TTrnyDefinition definition, ITourneyBank& bank, ITableOutbox& outbox,
                               IHandHistory& history, TTablePool& pool, TTourneyRunnerOptions options)
    : name_(definition.FGameID),
      bank_(bank),
      outbox_(outbox),
      history_(history),
      options_(std::move(options)),
      next_(std::move(definition)),
      def_(next_),
      strand_(pool, [this] { Step(); }) {}

TTourneyRunner::~TTourneyRunner() { strand_.Stop(); }

// ---------------------------------------------------------------- requests

void TTourneyRunner::Post(TRequest r) {
  {
    std::lock_guard g(lock_);
    queue_.push_back(std::move(r));
    pending_ = true;
  }
  strand_.Wake();
}

void TTourneyRunner::Open() {
  {
    // Open from the moment it is asked: a second Online right after it must
    // find the tournament running, not replace its runner.
    std::lock_guard g(lock_);
    if (summary_.status == tsClosed) summary_.status = tsRegistering;
  }
  Post({TRequest::rOpen, ""});
}
void TTourneyRunner::Register(const std::string& player) { Post({TRequest::rRegister, player}); }
void TTourneyRunner::Register(const std::string& player, bool ignoreTicket) {
  TRequest r{TRequest::rRegister, player};
  r.on = ignoreTicket;
  Post(std::move(r));
}
void TTourneyRunner::ChopBox(const std::string& player, bool ticked) {
  TRequest r{TRequest::rChopBox, player};
  r.on = ticked;
  Post(std::move(r));
}
void TTourneyRunner::ChopAnswer(const std::string& player, bool accept) {
  TRequest r{TRequest::rChopAnswer, player};
  r.on = accept;
  Post(std::move(r));
}
void TTourneyRunner::Resign(const std::string& player) { Post({TRequest::rResign, player}); }
void TTourneyRunner::EndBreakBox(const std::string& player, bool ticked) {
  TRequest r{TRequest::rEndBreakBox, player};
  r.on = ticked;
  Post(std::move(r));
}
void TTourneyRunner::Unregister(const std::string& player) { Post({TRequest::rUnregister, player}); }
void TTourneyRunner::StartNow() { Post({TRequest::rStartNow, ""}); }
void TTourneyRunner::StopReset() { Post({TRequest::rStopReset, ""}); }
void TTourneyRunner::Rebuy(const std::string& player) { Post({TRequest::rRebuy, player}); }
void TTourneyRunner::DeclineRebuy(const std::string& player) { Post({TRequest::rDeclineRebuy, player}); }
void TTourneyRunner::AddOn(const std::string& player) { Post({TRequest::rAddOn, player}); }
void TTourneyRunner::Abort(const std::string& why) { Post({TRequest::rAbort, why}); }
void TTourneyRunner::Resume() { Post({TRequest::rResume, ""}); }
void TTourneyRunner::EjectNoShows() { Post({TRequest::rEjectNoShows, ""}); }

void TTourneyRunner::Pause(bool afterHand) {
  TRequest r{TRequest::rPause, ""};
  r.on = afterHand;
  Post(std::move(r));
}

void TTourneyRunner::SetAutoRebuy(const std::string& player, bool on) {
  TRequest r{TRequest::rAutoRebuy, player};
  r.on = on;
  Post(std::move(r));
}

void TTourneyRunner::Act(const std::string& player, TTableButton button, std::int64_t amount) {
  TRequest r{TRequest::rAct, player};
  r.button = button;
  r.amount = amount;
  Post(std::move(r));
}

void TTourneyRunner::SetAway(const std::string& player, bool away) {
  TRequest r{TRequest::rAway, player};
  r.on = away;
  Post(std::move(r));
}

void TTourneyRunner::Reconnect(const std::string& player) { Post({TRequest::rReconnect, player}); }

void TTourneyRunner::SetDefinition(TTrnyDefinition definition) {
  TRequest r{TRequest::rDefinition, ""};
  r.definition = std::make_shared<const TTrnyDefinition>(std::move(definition));
  Post(std::move(r));
}

void TTourneyRunner::Nudge() {
  {
    std::lock_guard g(lock_);
    pending_ = true;
  }
  strand_.Wake();
}

bool TTourneyRunner::WaitQuiet(std::int64_t timeoutMs) {
  std::unique_lock g(lock_);
  return quiet_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return !pending_ && !busy_; });
}

std::uint64_t TTourneyRunner::NextDeadline() const {
  std::lock_guard g(lock_);
  return deadline_;
}

TTourneySummary TTourneyRunner::Summary() const {
  std::lock_guard g(lock_);
  return summary_;
}

std::vector<TTourneyEntry> TTourneyRunner::Entries() const {
  std::lock_guard g(lock_);
  return *entriesView_;
}

std::shared_ptr<const TTourneyResults> TTourneyRunner::Results() const {
  std::lock_guard g(lock_);
  return results_;
}

void TTourneyRunner::MarkSeat(const std::string& player, TTableSeatState& seat) const {
  const std::string key = AsciiLower(player);
  seat.chop = chopTicked_.contains(key);
  if (const auto it = current_.find(key); it != current_.end()) seat.bounty = entries_[it->second].bounty;
  if (const auto it = awayFrom_.find(key); it != awayFrom_.end() && !seat.away.empty()) {
    const std::uint64_t now = TickCount();
    seat.away = FormatMinSec(now > it->second ? static_cast<std::int64_t>((now - it->second) / kMsPerMinute) : 0);
  }
}

std::shared_ptr<const std::string> TTourneyRunner::TableState(int table) const {
  std::shared_ptr<const TTablePublisher> published;
  {
    std::lock_guard g(lock_);
    const auto it = tableViews_.find(table);
    if (it == tableViews_.end()) return nullptr;
    published = it->second.published;
  }
  return published->State();
}

std::string TTourneyRunner::TableHand(int table) const {
  std::lock_guard g(lock_);
  const auto it = tableViews_.find(table);
  return it == tableViews_.end() ? std::string() : it->second.hand;
}

// ---------------------------------------------------------------- the step

void TTourneyRunner::Step() {
  {
    std::lock_guard g(lock_);
    pending_ = false;
    busy_ = true;
  }
  const std::uint64_t now = TickCount();
  try {
    // Requests queued by this step's own hooks (scripted players) are
    // applied in the same step.
    for (;;) {
      std::deque<TRequest> work;
      {
        std::lock_guard g(lock_);
        work.swap(queue_);
        pending_ = false;
      }
      if (work.empty()) break;
      for (const auto& r : work) Apply(r, now);
      Advance(now);
    }
    Advance(now);
  } catch (const std::exception& e) {
    LogData().AddError("Tournament error for " + name_ + ": " + e.what());
    Raise("TourneyError", {{"Table", "0"}, {"Error", e.what()}});
    // Money first: nobody's entry may vanish with the runner.
    try {
      Stop(std::string("runner failed: ") + e.what(), now);
    } catch (const std::exception&) {
    }
    status_ = tsClosed;
    try {
      RefundCarried();
    } catch (const std::exception&) {
    }
  }
  SaveCrashLists();
  dropped_.clear();
  const std::uint64_t next = Deadline();
  PublishSummary();
  // Once the summary counts the new tables, the clients can open them.
  for (const auto& [table, player] : std::exchange(seatedAt_, {})) outbox_.SeatedAt(table, player);
  // Once the summary holds the new level or break, the windows redraw them.
  if (std::exchange(bannersDue_, false))
    for (const auto& [n, t] : tables_) outbox_.Notice(t->Name(), TTableNotice{"", "TableBanners", {}});
  // The final table's image, once it formed.
  if (std::exchange(imageDue_, false))
    for (const auto& [n, t] : tables_) outbox_.Notice(t->Name(), TTableNotice{"", "TableImage", {}});
  // Told before the step counts as done, so that a waiter sees it told.
  if (options_.statusChanged && status_ != statusTold_) options_.statusChanged(statusTold_ = status_);
  if (next) strand_.WakeAt(next);
  {
    std::lock_guard g(lock_);
    deadline_ = next;
    busy_ = false;
    if (!pending_) quiet_.notify_all();
  }
  if (options_.changed) options_.changed();
}

void TTourneyRunner::PublishSummary() {
  TTourneySummary s;
  s.status = status_;
  s.run = run_;
  s.number = number_;
  s.level = level_;
  s.entrants = Counted();
  s.remaining = Remaining();
  s.tables = static_cast<int>(tables_.size());
  s.rebuys = rebuys_;
  s.addOns = addOns_;
  s.finalTables = finalTables_;
  s.lateOpen = lateEndsAt_ != 0;
  s.rebuysOpen = RebuysOpen();
  s.addOnOpen = addOnOpen_;
  s.preRegistration = preReg_;
  s.pauseAfterHand = pauseAfterHand_;
  int bestOut = 0;
  for (const auto& e : entries_)
    if (e.out && e.place > 0 && (bestOut == 0 || e.place < bestOut)) bestOut = e.place;
  s.prizes = Prizes();
  for (const auto& [n, t] : tables_) s.tableCounts.push_back(t->Count());
  s.chopVote = chopVote_.has_value();
  s.inTheMoney = bestOut > 0 && s.prizes.PrizeOf(bestOut) > 0;
  for (const auto& e : entries_) s.lateRegs += e.entry > 1 || e.late;
  s.removed = noShows_;
  s.carried = static_cast<int>(carried_.size());
  s.round = def_.FShootout && level_ > 0 ? round_ : 0;
  s.startedAt = startedAt_;
  s.levelEndsAt = onBreak_ ? breakEndsAt_ : levelEndsAt_;
  const std::uint64_t now = TickCount();
  s.chipsIssued = chipsIssued_;
  s.error = error_;
  if (level_ > 0) s.blinds = BlindsAtLevel(blinds_, level_);
  std::shared_ptr<const std::vector<TTourneyEntry>> view;
  // Rebuilt when an entry changed, a table's seats, stacks or sitting-out
  // flags changed (its revision), or an away player's minutes went up.
  bool dirty = entriesDirty_ || (viewAwayDue_ && now >= viewAwayDue_) || viewRevisions_.size() != tables_.size();
  for (auto t = tables_.begin(); !dirty && t != tables_.end(); ++t) {
    const auto seen = viewRevisions_.find(t->first);
    dirty = seen == viewRevisions_.end() || seen->second != t->second->Revision();
  }
  if (dirty) {
    viewRevisions_.clear();
    for (const auto& [n, t] : tables_) viewRevisions_[n] = t->Revision();
    viewAwayDue_ = 0;
    auto entries = std::make_shared<std::vector<TTourneyEntry>>(entries_);
    for (auto& e : *entries) {
      auto it = tables_.find(e.table);
      if (e.out || it == tables_.end()) continue;
      e.chips = it->second->Stack(e.player);
      e.seat = it->second->SeatNumber(e.player);
      e.away = it->second->Away(e.player);
      const std::string key = AsciiLower(e.player);
      if (!e.away) {
        awayFrom_.erase(key);
        continue;
      }
      const std::uint64_t from = awayFrom_.try_emplace(key, now).first->second;
      e.awayMinutes = static_cast<std::int64_t>((now - from) / static_cast<std::uint64_t>(60 * kMsPerSecond));
      const std::uint64_t due = from + static_cast<std::uint64_t>(e.awayMinutes + 1) * kMsPerMinute;
      if (!viewAwayDue_ || due < viewAwayDue_) viewAwayDue_ = due;
    }
    view = std::move(entries);
    entriesDirty_ = false;
  }
  std::lock_guard g(lock_);
  summary_ = std::move(s);
  if (view) entriesView_ = std::move(view);
  // The tables' views: built anew only when the tables changed (most steps
  // are one player's action); otherwise only the hand numbers move.
  const bool sameTables =
      tableViews_.size() == tables_.size() &&
      std::equal(tables_.begin(), tables_.end(), tableViews_.begin(),
                 [](const auto& t, const auto& v) {
                   // A number may come back with a new table (a shootout's next round).
                   return t.first == v.first && v.second.published.get() == &t.second->Published();
                 });
  if (!sameTables) {
    tableViews_.clear();
    for (const auto& [n, t] : tables_) tableViews_.emplace(n, TTableView{t->Publisher(), t->HandNumber()});
  } else {
    for (auto& [n, v] : tableViews_) v.hand = tables_.at(n)->HandNumber();
  }
}

std::uint64_t TTourneyRunner::Deadline() const {
  std::uint64_t next = 0;
  const auto take = [&](std::uint64_t t) {
    if (t && (!next || t < next)) next = t;
  };
  for (const auto& [n, t] : tables_) take(t->Deadline());
  if (status_ == tsPlaying || status_ == tsBreak || status_ == tsSync) {
    if (onBreak_) take(breakEndsAt_), take(breakChatAt_);
    else if (!syncing_) take(levelEndsAt_);
    else take(syncSettledAt_);
    take(lateEndsAt_);
    take(noShowAt_);
    for (const auto& [k, o] : offers_) take(o.until);
    // Breaks on the clock face: looked at each minute.
    if (status_ == tsPlaying && def_.FBreakSync && def_.FBreakTime > 0)
      take(TickCount() + static_cast<std::uint64_t>(kMsPerMinute - NowLocal() % kMsPerMinute));
  }
  // The schedule looks at each local minute.
  if (status_ != tsClosed && (StartTimeSet() || preReg_))
    take(TickCount() + static_cast<std::uint64_t>(kMsPerMinute - NowLocal() % kMsPerMinute));
  if (status_ == tsResetting) take(resetAt_);
  if (chopVote_) take(chopVote_->endsAt);
  return next;
}

void TTourneyRunner::Apply(const TRequest& r, std::uint64_t now) {
  switch (r.kind) {
    case TRequest::rOpen:
      if (status_ == tsClosed) {
        // A start time that passed while the tournament was offline is not
        // made up for.
        lastMinute_ = FormatDateTime(16, NowLocal());
        Reset();
      }
      break;
    case TRequest::rRegister: DoRegister(r.player, now, r.on); break;
    case TRequest::rUnregister: DoUnregister(r.player); break;
    case TRequest::rStartNow: startNow_ = true; break;
    // The step's advance then ends the reset.
    case TRequest::rStopReset:
      if (status_ == tsResetting) resetAt_ = now;
      break;
    case TRequest::rAutoRebuy:
      if (auto* e = Current(r.player)) {
        e->autoRebuy = r.on;
        entriesDirty_ = true;
      }
      break;
    case TRequest::rRebuy:
      if (auto* e = Current(r.player); e && !e->out) DoRebuy(*e, false);
      break;
    case TRequest::rDeclineRebuy: EndOffer(r.player); break;
    case TRequest::rAddOn:
      if (auto* e = Current(r.player); e && !e->out) DoAddOn(*e);
      break;
    case TRequest::rAct:
    case TRequest::rAway: {
      auto* e = Current(r.player);
      if (!e || e->out || e->resigned || !tables_.contains(e->table)) break;
      if (r.kind == TRequest::rAct && AnswerOffer(*e, r.button)) break;
      if (!e->seen) {
        e->seen = true;
        entriesDirty_ = true;
      }
      TTourneyTable& t = *tables_[e->table];
      if (r.kind == TRequest::rAway) t.SetAway(e->player, r.on);
      else (void)t.Act(e->player, r.button, r.amount, now);
      break;
    }
    case TRequest::rAbort:
      if (status_ != tsClosed && status_ != tsResetting) Stop("stopped: " + r.player, now);
      // The tournament may be closing: the overflow kept for the next run is given back.
      RefundCarried();
      break;
    case TRequest::rDefinition:
      next_ = *r.definition;
      if (status_ == tsClosed) def_ = next_;
      break;
    case TRequest::rPause:
      if (status_ != tsPlaying) break;
      if (r.on) pauseAfterHand_ = true;
      else PauseNow(now);
      break;
    case TRequest::rResume:
      // A chop vote ends the pause it began itself.
      if (status_ == tsPaused && !chopVote_) ResumeNow(now);
      break;
    case TRequest::rEjectNoShows:
      // Once places are paid nobody is removed: his refund would shrink a
      // pool that has been paid out of.
      if (!moneyPaid_ && (status_ == tsPlaying || status_ == tsBreak || status_ == tsSync || status_ == tsPaused))
        noShowAt_ = RemoveNoShows() ? now + kMsPerSecond : 0;
      break;
    case TRequest::rReconnect:
      if (auto* e = Current(r.player); e && !e->out && tables_.contains(e->table)) {
        tables_[e->table]->Reconnect(e->player, now);
        SendLevelTimer(now, tables_[e->table].get(), e->player);
        if (offers_.contains(AsciiLower(e->player))) SendOfferTurn(*tables_[e->table], e->player);
        // The box went to the table before his window opened on it (the start, a move).
        ShowChopBoxTo(*tables_[e->table], e->player);
        ShowEndBreakTo(*tables_[e->table], e->player);
      }
      break;
    case TRequest::rChopBox:
      if (auto* e = Current(r.player); e && !e->out && tables_.contains(e->table)) {
        // Unticked during the vote, the box is a no.
        if (!r.on && chopVote_) DoChopAnswer(e->player, -1);
        if (r.on && ChopAllowed(*tables_[e->table])) chopTicked_.insert(AsciiLower(e->player));
        else chopTicked_.erase(AsciiLower(e->player));
      }
      break;
    case TRequest::rChopAnswer: DoChopAnswer(r.player, r.on ? 1 : -1); break;
    case TRequest::rResign: DoResign(r.player); break;
    case TRequest::rEndBreakBox: DoEndBreakBox(r.player, r.on, now); break;
  }
}

void TTourneyRunner::Advance(std::uint64_t now) {
  if (status_ != tsClosed) ScheduleTick(now);
  if (chopVote_) {
    CountChopVote(now);
    if (chopVote_ || status_ != tsPlaying) return;
  }
  switch (status_) {
    case tsRegistering:
      if (StartDue(now)) Start(now);
      return;
    case tsResetting:
      if (now >= resetAt_) {
        if (lastRun_ || (def_.FMaxRuns > 0 && run_ >= def_.FMaxRuns)) {
          status_ = tsClosed;
          RefundCarried();
        } else {
          Reset();
        }
      }
      return;
    case tsPlaying:
    case tsBreak:
    case tsSync:
      break;
    default:
      return;
  }
  if (lateEndsAt_ && now >= lateEndsAt_) EndLateRegistration();
  // A no-show still in a hand (sitting out, dealt in) goes after it.
  if (noShowAt_ && now >= noShowAt_) noShowAt_ = RemoveNoShows() ? now + kMsPerSecond : 0;
  std::vector<std::string> lapsed;
  for (const auto& [k, o] : offers_)
    if (now >= o.until) lapsed.push_back(o.bust.player);
  // Offers running out together end as one hand's busts.
  EndOffers(lapsed);
  if (onBreak_ && breakEndsAt_) {
    while (breakChatAt_ && now >= breakChatAt_) {
      TableChat("DealerBreakMinutes", {std::to_string(--breakMinutesLeft_)});
      breakChatAt_ = breakMinutesLeft_ > 1 ? breakChatAt_ + kMsPerMinute : 0;
    }
    if (now >= breakEndsAt_) EndBreak(now);
  } else if (!onBreak_ && !syncing_) {
    const bool levelUp = now >= levelEndsAt_;
    const bool rebuyEnd = rebuyOpen_ && levelUp && level_ == def_.FRebuyLevels;
    if (levelUp) NextLevel(now);
    if (BreakDue(now, levelUp)) CallBreak(now, rebuyEnd);
    else if (rebuyEnd) CallSync();
  }
  // Tables that finished their hands (before or while ticked) may complete
  // the wait of a break or of the end of the rebuy period.
  const auto waited = [&] {
    if (onBreak_ && !breakEndsAt_ && AllTablesWaiting()) BreakBegins(now);
    if (syncing_ && AllTablesWaiting()) SyncSettled(now);
  };
  waited();
  // Tables may be added to (a failed table's players) while they are ticked.
  std::vector<int> numbers;
  for (const auto& [n, t] : tables_) numbers.push_back(n);
  for (const int n : numbers)
    if (auto it = tables_.find(n); it != tables_.end() && !it->second->Failed()) it->second->Tick(now);
  while (!failed_.empty()) {
    const int n = failed_.front();
    failed_.erase(failed_.begin());
    Reseat(n);
    if (status_ != tsPlaying && status_ != tsBreak && status_ != tsSync) return;
  }
  ProcessResigns();
  // A table that cannot deal calls in all the same, or players sitting
  // alone would wait for ever.
  for (const int n : numbers)
    if (auto it = tables_.find(n); it != tables_.end() && !it->second->Failed() && !it->second->InHand() &&
                                   it->second->Count() < 2 && !it->second->Held() &&
                                   std::find(dropped_.begin(), dropped_.end(), n) == dropped_.end())
      BetweenHands(*it->second);
  for (const int n : dropped_) tables_.erase(n);
  dropped_.clear();
  if (shootoutRoundDue_) NextShootoutRound(now);
  waited();
  if (Remaining() <= 1 && !lateEndsAt_) {
    Finish(now);
    return;
  }
  // Nothing else moves while the chop waits for a hand to end.
  if (AutoChopDue()) {
    FinishByAutoChop(now);
    return;
  }
  UpdateHandForHand();
  if (pauseAfterHand_ && status_ == tsPlaying) {
    bool dealing = false;
    for (auto& [n, t] : tables_) {
      if (t->InHand()) dealing = true;
      else t->Pause(now);
    }
    if (!dealing) PauseNow(now);
  }
  ShowChopBoxes();
  CheckChop(now);
  ClearEndBreak();
}

void TTourneyRunner::PauseNow(std::uint64_t now) {
  status_ = tsPaused;
  pauseAfterHand_ = false;
  pausedAt_ = now;
  for (auto& [n, t] : tables_) {
    t->Pause(now);
    t->SystemChat("DealerGamePaused");
  }
  SendLevelTimer(now);
}

void TTourneyRunner::ResumeNow(std::uint64_t now) {
  // The level, late registration and no-show clocks stood with the tables.
  const std::uint64_t stood = now > pausedAt_ ? now - pausedAt_ : 0;
  for (std::uint64_t* t : {&levelEndsAt_, &breakEndsAt_, &lateEndsAt_, &noShowAt_, &breakChatAt_})
    if (*t) *t += stood;
  // A rebuy offer's time stood too.
  if (!offers_.empty()) entriesDirty_ = true;
  for (auto& [k, o] : offers_) {
    o.until += stood;
    if (auto* e = Current(o.bust.player)) e->rebuyOfferUntil = o.until;
  }
  status_ = tsPlaying;
  pauseAfterHand_ = false;
  for (auto& [n, t] : tables_) {
    t->Resume(now);
    t->SystemChat("DealerGameRestarted");
  }
  SendLevelTimer(now);
}

// ---------------------------------------------------------------- registration

TTourneyEntry* TTourneyRunner::Current(const std::string& player) {
  auto it = current_.find(AsciiLower(player));
  return it == current_.end() ? nullptr : &entries_[it->second];
}

int TTourneyRunner::Counted() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e.noShow; }));
}

int TTourneyRunner::Remaining() const {
  return static_cast<int>(
      std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e.noShow && !e.out; }));
}

void TTourneyRunner::DoRegister(const std::string& player, std::uint64_t now, bool ignoreTicket) {
  const bool late = (status_ == tsPlaying || status_ == tsBreak || status_ == tsSync) && lateEndsAt_ != 0;
  TTourneyEntry* e = Current(player);
  const auto refuse = [&](const char* key) { outbox_.Notice(name_, TTableNotice{player, key, {}}); };
  if (player.empty() || (status_ != tsRegistering && !late)) return refuse("TourneyRegisterClosed");
  if (status_ == tsRegistering && preReg_) return refuse("MessageRegOpen");
  // Registration goes on past the maximum: the overflow waits for the next run.
  if (late && Counted() >= def_.FMaxEntrants) return refuse("TourneyFull");
  if (late && Carried(player)) return refuse("TourneyRegistered");
  const bool reentry = e != nullptr;
  if (e && (!e->out || !late || e->entry > def_.FMaxReentries)) return refuse("TourneyRegistered");
  TEntryPayment pay;
  // The ticket decides once, before anything is taken: an entry pays by
  // ticket or by money, never by neither. A player who asked to pay holds
  // no ticket as far as this entry goes.
  if (!def_.FTicket.empty() && !ignoreTicket && bank_.HasTicket(player, def_.FTicket)) pay.ticket = def_.FTicket;
  else if (def_.FTicketRequired) return refuse("TourneyTicketRequired");
  else pay = TEntryPayment{def_.FBuyIn, def_.FEntryFee, ""};
  if (!bank_.Register(player, pay, name_)) return refuse("TourneyFunds");
  TTourneyEntry entry;
  entry.player = player;
  entry.entry = reentry ? e->entry + 1 : 1;
  entry.paid = pay;
  entry.bounty = pay.ticket.empty() ? def_.FBounty : 0;  // a ticket brought no bounty money
  entry.late = late;
  entries_.push_back(std::move(entry));
  Raise("TourneyRegister", {{"Player", player}, {"Amount", PaidText(pay)}, {"Late", late ? "Yes" : "No"}});
  current_[AsciiLower(player)] = entries_.size() - 1;
  entriesDirty_ = true;
  if (const int position = Counted(); !late && position > def_.FMaxEntrants)
    outbox_.Notice(name_, TTableNotice{player, "MessageOverflow",
                                       {name_, std::to_string(def_.FMaxEntrants), std::to_string(position)}});
  if (late) {
    const std::int64_t chips = LateEntryChips(def_.FStartingChips, def_.FLatePenalty,
                                              static_cast<std::int64_t>(now - startedAt_), reentry, 0);
    chipsIssued_ += chips;
    SeatSomewhere(entries_.back(), chips, false);
  }
}

void TTourneyRunner::DoUnregister(const std::string& player) {
  if (status_ != tsRegistering && UnregisterCarried(player)) return;
  auto it = current_.find(AsciiLower(player));
  if (status_ != tsRegistering || it == current_.end()) return;
  const std::size_t i = it->second;
  if (!bank_.Refund(entries_[i].player, entries_[i].paid, name_)) return;
  Raise("TourneyUnregister", {{"Player", entries_[i].player}, {"Amount", PaidText(entries_[i].paid)}});
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  current_.clear();
  for (std::size_t k = 0; k < entries_.size(); ++k) current_[AsciiLower(entries_[k].player)] = k;
  entriesDirty_ = true;
}

bool TTourneyRunner::StartDue(std::uint64_t /*now*/) const {
  const int n = Counted();
  if (n < 2) return false;
  if (def_.FStartFull && n >= def_.FMaxEntrants) return true;
  if (startNow_ && n >= std::max(def_.FStartMin, def_.FMinPlayers)) return true;
  return timerStart_;
}

// ---------------------------------------------------------------- the schedule

bool TTourneyRunner::PreRegistration() const {
  if (!StartTimeSet() || def_.FRegMinutes == 0) return false;
  // -1: no registration while a run is under way; it opens with the reset.
  if (def_.FRegMinutes < 0) return status_ != tsRegistering;
  const TDateTime at = ParseDateTime(def_.FStartTime);
  return at && NowLocal() < at - static_cast<TDateTime>(def_.FRegMinutes) * kMsPerMinute;
}

void TTourneyRunner::ScheduleTick(std::uint64_t now) {
  if (preReg_ && !PreRegistration()) {
    preReg_ = false;
    entriesDirty_ = true;
    Raise("TourneyTimer", {{"Number", std::to_string(number_)},
                           {"Timer", "RegOpens"},
                           {"Count", std::to_string(def_.FRegMinutes)}});
  }
  if (!StartTimeSet()) return;
  const std::string minute = FormatDateTime(16, NowLocal());
  if (minute == lastMinute_) return;
  const std::string last = std::exchange(lastMinute_, minute);
  // The start time came, or went by while the runner was not stepped.
  const std::string at = def_.FStartTime.substr(0, 16);
  if (!last.empty() && last < at && at <= minute) {
    startMinutes_ = std::clamp(def_.FStartTimeHold, 0, 30) + 1;
    // A run resetting reopens at once for this start.
    if (status_ == tsResetting) {
      resetAt_ = now;
      if (lastRun_ || (def_.FMaxRuns > 0 && run_ >= def_.FMaxRuns)) {
        status_ = tsClosed;
        RefundCarried();
      } else {
        Reset();
      }
    }
  }
  if (startMinutes_ <= 0) return;
  --startMinutes_;
  if (status_ != tsRegistering) {
    // The previous run is still under way: this start is skipped.
    startMinutes_ = 0;
    SetNextStartTime();
    return;
  }
  const int n = std::min(Counted(), def_.FMaxEntrants);
  if (n < def_.FMinPlayers && startMinutes_ > 0) return;  // held for more players
  startMinutes_ = 0;
  SetNextStartTime();
  preReg_ = PreRegistration();
  if (n < std::max(def_.FMinPlayers, 2)) CancelTimedStart(n);
  else timerStart_ = true;
}

// A recurring tournament's next start; the definition keeps it.
void TTourneyRunner::SetNextStartTime() {
  if (def_.FRecurMinutes <= 0) return;
  const TDateTime at = ParseDateTime(def_.FStartTime);
  if (!at) return;
  const std::string next = FormatDateTime(16, at + static_cast<TDateTime>(def_.FRecurMinutes) * kMsPerMinute);
  // A start time the console set since is the newer one.
  if (next_.FStartTime == def_.FStartTime) next_.FStartTime = next;
  def_.FStartTime = next;
  if (options_.startTimeChanged) options_.startTimeChanged(next);
}

// Too few players at the start time: a recurring tournament gives every
// registration back (its next start is another run); a one-off keeps them.
void TTourneyRunner::CancelTimedStart(int waiting) {
  if (def_.FRecurMinutes > 0) {
    RefundAll();
    std::erase_if(entries_, [](const TTourneyEntry& e) { return e.noShow; });
    current_.clear();
    for (std::size_t k = 0; k < entries_.size(); ++k) current_[AsciiLower(entries_[k].player)] = k;
    entriesDirty_ = true;
  }
  const std::string players = std::to_string(waiting) + "/" + std::to_string(def_.FMinPlayers);
  LogData().AddEvent("Table", name_ + " did not meet min player requirement (" + players + ")");
  Raise("TourneyCancel", {{"Players", players}});
}

void TTourneyRunner::RefundAll() {
  std::string players, amounts;
  for (auto& e : entries_)
    if (!e.noShow && bank_.Refund(e.player, e.paid, name_)) {
      e.noShow = true;
      players += (players.empty() ? "" : ",") + e.player;
      amounts += (amounts.empty() ? "" : ",") + PaidText(e.paid);
    }
  if (!players.empty()) Raise("TourneyUnregister", {{"Player", players}, {"Amount", amounts}});
}

void TTourneyRunner::Start(std::uint64_t now) {
  status_ = tsPlaying;
  CarryOverflow();
  startNow_ = timerStart_ = false;
  startedAt_ = now;
  number_ = options_.nextNumber ? options_.nextNumber() : run_ + 1;
  startedText_ = FormatDateTime(19, NowLocal());
  level_ = 1;
  levelEndsAt_ = now + Minutes(def_.FLevelDuration);
  lastBreakAt_ = now;
  rebuyOpen_ = !def_.FShootout && def_.FRebuyLevels > 0;
  // A shootout's tables play down to one player each: nobody joins late.
  lateEndsAt_ = def_.FLateRegMinutes > 0 && !def_.FShootout ? now + Minutes(def_.FLateRegMinutes) : 0;
  noShowAt_ = def_.FNoShowMinutes > 0 ? now + Minutes(def_.FNoShowMinutes) : 0;
  const int seats = std::clamp(def_.FSeatsPerTable, 2, 10);
  const int n = Counted();
  const int count = (n + seats - 1) / seats;
  for (int k = 0; k < count; ++k) OpenTable();
  // Dealt round the tables in order, so they start within one seat.
  int k = 0;
  std::vector<TTourneyTable*> open;
  for (auto& [number, t] : tables_) open.push_back(t.get());
  for (auto& e : entries_) {
    TTourneyTable& t = *open[static_cast<std::size_t>(k++ % count)];
    if (!t.Seat(e.player, def_.FStartingChips, false).Ok()) throw std::runtime_error("no seat for " + e.player);
    e.table = t.Number();
    seatedAt_.emplace_back(t.Name(), e.player);
    chipsIssued_ += def_.FStartingChips;
  }
  entriesDirty_ = true;
  Raise("TourneyStart", {{"Number", std::to_string(number_)}});
}

TTourneyTable& TTourneyRunner::OpenTable() {
  const int number = nextTable_++;
  TTourneyTableOptions o;
  o.game = def_.FGameType;
  o.seats = std::clamp(def_.FSeatsPerTable, 2, 10);
  o.turnClock = def_.FTurnClock;
  o.turnWarning = def_.FTurnWarning;
  o.bringInPercent = def_.FBringInPercent;
  o.handGapMs = options_.handGapMs;
  o.deal = options_.deal;
  o.decision = options_.decision;
  o.password = !def_.FPassword.empty();
  o.marks = [this](const std::string& player, TTableSeatState& seat) { MarkSeat(player, seat); };
  auto t = std::make_unique<TTourneyTable>(number, name_ + " - Table " + std::to_string(number), std::move(o),
                                           outbox_, history_, static_cast<ITourneyTableHost&>(*this));
  t->SetLevel(BlindsAtLevel(blinds_, level_));
  t->Hold(onBreak_ || syncing_);
  if (status_ == tsPaused) t->Pause(TickCount());
  return *tables_.emplace(number, std::move(t)).first->second;
}

void TTourneyRunner::SeatSomewhere(TTourneyEntry& e, std::int64_t chips, bool away) {
  TTourneyTable* best = nullptr;
  for (auto& [n, t] : tables_)
    if (!t->Failed() && t->Count() < std::clamp(def_.FSeatsPerTable, 2, 10) &&
        (!best || t->Count() < best->Count()))
      best = t.get();
  if (!best) best = &OpenTable();
  if (!best->Seat(e.player, chips, away).Ok()) throw std::runtime_error("no seat for " + e.player);
  e.table = best->Number();
  seatedAt_.emplace_back(best->Name(), e.player);
}

bool TTourneyRunner::RemoveNoShows() {
  bool waiting = false;
  for (auto& e : entries_) {
    if (e.seen || e.out || e.noShow || e.rebuyOfferUntil) continue;
    auto it = tables_.find(e.table);
    if (it == tables_.end()) continue;
    const auto chips = it->second->Remove(e.player);
    if (!chips) {
      waiting = true;
      continue;
    }
    if (!bank_.Refund(e.player, e.paid, name_)) {
      (void)it->second->Seat(e.player, *chips, true);
      continue;
    }
    chipsIssued_ -= *chips;
    e.noShow = true;
    e.table = 0;
    e.ko = "[removed]";
    e.removedAt = static_cast<int>(busts_.size());
    current_.erase(AsciiLower(e.player));
    entriesDirty_ = true;
    ++noShows_;
  }
  if (!waiting && noShows_ > 0)
    Raise("TourneyTimer",
          {{"Number", std::to_string(number_)}, {"Timer", "NoShowsRemoved"}, {"Count", std::to_string(noShows_)}});
  return waiting;
}

// ---------------------------------------------------------------- play

void TTourneyRunner::NextLevel(std::uint64_t now) {
  ++level_;
  for (auto& [n, t] : tables_) t->SetLevel(BlindsAtLevel(blinds_, level_));
  bannersDue_ = true;
  levelEndsAt_ = now + Minutes(def_.FLevelDuration);
  SendLevelTimer(now);
}

// The level and its clock, to one player at one table or to every table:
// seconds left in the level, whether the clock stands (a break or a pause),
// and the seconds left of a break under way.
void TTourneyRunner::SendLevelTimer(std::uint64_t now, const TTourneyTable* only, const std::string& player) {
  if (level_ <= 0) return;
  const bool stands = onBreak_ || status_ == tsPaused;
  const std::uint64_t endsAt = status_ == tsPaused ? levelEndsAt_ + (now - std::min(now, pausedAt_)) : levelEndsAt_;
  const std::uint64_t left = onBreak_ ? levelLeft_ : endsAt > now ? endsAt - now : 0;
  const std::uint64_t breakLeft = onBreak_ && breakEndsAt_ > now ? breakEndsAt_ - now : 0;
  TTableMsg m;
  m.command = "LevelTimer";
  m.AddNumber("Level", level_)
      .AddNumber("Timer", static_cast<std::int64_t>(left / kMsPerSecond))
      .AddNumber("Pause", stands ? 1 : 0, TFieldKind::fkYesNo)
      .AddNumber("Break", static_cast<std::int64_t>(breakLeft / kMsPerSecond));
  // This level's and the next level's blinds and ante, as "small/big/ante".
  const auto blinds = [&](int level) {
    const TBlindLevel b = BlindsAtLevel(blinds_, level);
    return std::to_string(b.smallBlind) + "/" + std::to_string(b.bigBlind) + "/" + std::to_string(b.ante);
  };
  m.AddText("Blinds", blinds(level_)).AddText("Next", blinds(level_ + 1));
  // Whether the table's Chips button may ask for a rebuy or the add-on now;
  // a player who took his one add-on keeps no button.
  const std::size_t chips = m.fields.size();
  m.AddNumber("Chips", RebuysOpen() || AddOnOpen() ? 1 : 0, TFieldKind::fkYesNo);
  const bool addOnOnly = !RebuysOpen() && AddOnOpen();
  if (only) {
    if (addOnOnly && TookAddOn(player)) m.fields[chips].number = 0;
    outbox_.PlayerMessage(only->Name(), m, player);
    return;
  }
  for (auto& [n, t] : tables_) outbox_.Message(t->Name(), m);
  if (!addOnOnly) return;
  m.fields[chips].number = 0;
  for (auto& [n, t] : tables_)
    for (const auto& p : t->Players())
      if (TookAddOn(p)) outbox_.PlayerMessage(t->Name(), m, p);
}

bool TTourneyRunner::TookAddOn(const std::string& player) const {
  const auto it = current_.find(AsciiLower(player));
  return it != current_.end() && entries_[it->second].addOn;
}

// By levels: after every BreakInterval levels. On the clock face: in minute
// BreakInterval of each hour, not while a level is about to end (under 30
// seconds left) unless it ends now, and never within a minute of the last.
bool TTourneyRunner::BreakDue(std::uint64_t now, bool levelUp) const {
  if (def_.FBreakTime <= 0) return false;
  if (def_.FBreakSync) {
    if (!levelUp && levelEndsAt_ < now + 30 * kMsPerSecond) return false;
    if (DecodeDateTime(NowLocal()).minute != def_.FBreakInterval) return false;
    return now - lastBreakAt_ > static_cast<std::uint64_t>(kMsPerMinute);
  }
  return levelUp && def_.FBreakInterval > 0 && (level_ - 1) % def_.FBreakInterval == 0;
}

void TTourneyRunner::TableChat(const std::string& key, const std::vector<std::string>& args) {
  for (auto& [n, t] : tables_) t->SystemChat(key, args);
}

void TTourneyRunner::HoldAll(bool held) {
  for (auto& [n, t] : tables_) t->Hold(held);
}

bool TTourneyRunner::AllTablesWaiting() const {
  for (const auto& [n, t] : tables_)
    if (!t->Failed() && (t->InHand() || t->Keeping())) return false;
  return true;
}

void TTourneyRunner::CallBreak(std::uint64_t now, bool endsRebuys) {
  onBreak_ = true;
  bannersDue_ = true;
  status_ = tsBreak;
  breakEndsAt_ = breakChatAt_ = 0;
  breakEndsRebuys_ = endsRebuys;
  // The level's clock stands from now until the break is over.
  levelLeft_ = levelEndsAt_ > now ? levelEndsAt_ - now : 0;
  HoldAll(true);
  SendLevelTimer(now);
  if (endsRebuys) TableChat("DealerRebuyEnding");
  TableChat(tables_.size() > 1 ? "DealerBreakBeginAll" : "DealerBreakBegin", {std::to_string(def_.FBreakTime)});
}

void TTourneyRunner::BreakBegins(std::uint64_t now) {
  breakEndsAt_ = now + Minutes(def_.FBreakTime);
  SendLevelTimer(now);
  if (breakEndsRebuys_) {
    breakEndsRebuys_ = false;
    EndRebuys();
    if (def_.FAddOnChips > 0) {
      addOnOpen_ = true;
      TableChat("DealerAddOnBegin");
      SendAddOnMessages();
    }
  }
  breakMinutesLeft_ = def_.FBreakTime;
  TableChat("DealerBreakMinutes", {std::to_string(breakMinutesLeft_)});
  breakChatAt_ = breakMinutesLeft_ > 1 ? now + kMsPerMinute : 0;
  entriesDirty_ = true;
}

void TTourneyRunner::CallSync() {
  syncing_ = true;
  bannersDue_ = true;
  status_ = tsSync;
  HoldAll(true);
  TableChat("DealerRebuyEnding");
  if (tables_.size() > 1) TableChat("DealerRebuySync");
}

// Every table has finished its hand. With more than one table the rebuy
// period ends a second later, so that the last tables' players, who saw
// their hands end just now, may still rebuy.
void TTourneyRunner::SyncSettled(std::uint64_t now) {
  if (tables_.size() > 1) {
    if (!syncSettledAt_) syncSettledAt_ = now + kMsPerSecond;
    if (now < syncSettledAt_) return;
  }
  syncSettledAt_ = 0;
  SyncReached(now);
}

void TTourneyRunner::SyncReached(std::uint64_t now) {
  syncing_ = false;
  bannersDue_ = true;
  EndRebuys();
  // Places paid since the sync was called ended the add-on with the rebuys.
  if (def_.FAddOnChips > 0 && !moneyPaid_) {
    // The add-on's minute; the level's clock runs on through it.
    addOnOpen_ = addOnBreak_ = onBreak_ = true;
    bannersDue_ = true;
    status_ = tsBreak;
    breakEndsAt_ = now + kMsPerMinute;
    breakChatAt_ = 0;
    TableChat("DealerAddOnBeginMin");
    SendAddOnMessages();
    return;
  }
  status_ = tsPlaying;
  HoldAll(false);
  UpdateHandForHand();
}

void TTourneyRunner::EndRebuys() {
  if (!rebuyOpen_) return;
  rebuyOpen_ = false;
  TableChat("DealerRebuyEnded");
  Raise("TourneyTimer", {{"Number", std::to_string(number_)}, {"Timer", "RebuyEnds"}, {"Count", std::to_string(rebuys_)}});
  // The tables' Chips buttons go (the add-on's message box brings them back).
  SendLevelTimer(TickCount());
}

void TTourneyRunner::EndBreak(std::uint64_t now) {
  const bool addOnWas = addOnOpen_;
  onBreak_ = addOnOpen_ = false;
  bannersDue_ = true;
  status_ = tsPlaying;
  if (!addOnBreak_) levelEndsAt_ = now + levelLeft_;
  addOnBreak_ = false;
  lastBreakAt_ = now;
  breakChatAt_ = 0;
  HoldAll(false);
  SendLevelTimer(now);
  TableChat("DealerTourneyResume");
  if (addOnWas)
    Raise("TourneyTimer",
          {{"Number", std::to_string(number_)}, {"Timer", "AddOnEnds"}, {"Count", std::to_string(addOns_)}});
  UpdateHandForHand();
}

bool TTourneyRunner::RebuysOpen() const { return rebuyOpen_ && def_.FMaxRebuys != 0; }

// From the end of the rebuy period to the end of the break that follows.
bool TTourneyRunner::AddOnOpen() const { return addOnOpen_; }

void TTourneyRunner::DoRebuy(TTourneyEntry& e, bool busted) {
  // A negative maximum allows any number.
  if (!RebuysOpen() || (def_.FMaxRebuys > 0 && e.rebuys >= def_.FMaxRebuys) || !tables_.contains(e.table)) return;
  TTourneyTable& t = *tables_[e.table];
  const std::int64_t stack = t.Stack(e.player);
  if (stack < 0 || (!busted && stack > def_.FRebuyThreshold)) return;
  if (!bank_.Rebuy(e.player, def_.FRebuyCost, def_.FRebuyFee, name_)) {
    outbox_.Notice(t.Name(), TTableNotice{e.player, "TourneyFunds", {}});
    return;
  }
  t.AddChips(e.player, def_.FStartingChips);
  ++e.rebuys;
  ++rebuys_;
  chipsIssued_ += def_.FStartingChips;
  entriesDirty_ = true;
  // The offer taken: he keeps his seat and the table deals on.
  if (offers_.erase(AsciiLower(e.player))) {
    e.rebuyOfferUntil = 0;
    t.KeepSeat(e.player, false);
    EndOfferTurn(t);
    if (!t.InHand() && !t.Keeping()) BetweenHands(t);
  }
}

void TTourneyRunner::DoAddOn(TTourneyEntry& e) {
  if (!AddOnOpen() || e.addOn || !tables_.contains(e.table)) return;
  if (!bank_.AddOn(e.player, def_.FRebuyCost, def_.FRebuyFee, name_)) return;
  tables_[e.table]->AddChips(e.player, def_.FAddOnChips);
  e.addOn = true;
  ++addOns_;
  chipsIssued_ += def_.FAddOnChips;
  entriesDirty_ = true;
  // His one add-on is taken: his Chips button goes.
  SendLevelTimer(TickCount(), tables_[e.table].get(), e.player);
}

void TTourneyRunner::HandEnded(TTourneyTable& table, const std::vector<TTableBust>& busts) {
  const std::uint64_t now = TickCount();
  std::vector<TTableBust> out;
  for (const auto& b : busts) {
    TTourneyEntry* e = Current(b.player);
    if (!e) continue;
    if (e->autoRebuy) DoRebuy(*e, true);
    if (table.Stack(b.player) > 0 || OfferRebuy(*e, table, b, now)) continue;
    out.push_back(b);
  }
  EliminateBusts(table, out);
}

// During the rebuy period a busted player who is there (not sitting out)
// and may still rebuy keeps his seat for the turn clock's seconds.
bool TTourneyRunner::OfferRebuy(TTourneyEntry& e, TTourneyTable& table, const TTableBust& bust,
                                std::uint64_t now) {
  if (!RebuysOpen() || (def_.FMaxRebuys > 0 && e.rebuys >= def_.FMaxRebuys) || table.Away(e.player)) return false;
  const int seconds = std::max(def_.FTurnClock, 1);
  TRebuyOffer& o = offers_[AsciiLower(e.player)];
  o = TRebuyOffer{table.Number(), now + static_cast<std::uint64_t>(seconds) * kMsPerSecond, bust};
  e.rebuyOfferUntil = o.until;
  table.KeepSeat(e.player, true);
  const std::vector<std::string> args{e.player, std::to_string(seconds)};
  table.SystemChat("DealerSecondsRebuy", args);
  outbox_.Notice(table.Name(), TTableNotice{e.player, "DealerSecondsRebuy", args});
  SendOfferTurn(table, e.player);
  entriesDirty_ = true;
  return true;
}

void TTourneyRunner::SendOfferTurn(const TTourneyTable& table, const std::string& player) {
  const int seat = table.SeatNumber(player);
  if (seat <= 0) return;
  if (auto t = tables_.find(table.Number()); t != tables_.end()) t->second->SetOfferTurn(seat);
  TTableMsg hot;
  hot.command = "HotSeat";
  hot.AddNumber("Seat", seat);
  outbox_.Message(table.Name(), hot);
  // Doubling takes two rebuys at once, so it needs a second one allowed and
  // a full stack still at the threshold.
  const bool doubled = def_.FRebuyThreshold >= def_.FStartingChips && def_.FMaxRebuys != 1;
  const std::array<std::string_view, 4> buttons =
      doubled ? std::array<std::string_view, 4>{"Double Rebuy", "Rebuy", "Leave", ""}
              : std::array<std::string_view, 4>{"Rebuy", "Leave", "", ""};
  TTableMsg m;
  m.command = "Buttons";
  m.seat = seat;
  m.AddText("Button1", buttons[0]).AddText("Button2", buttons[1]).AddText("Button3", buttons[2]);
  m.AddText("Button4", buttons[3]).AddNumber("Preflop", 0, TFieldKind::fkYesNo);
  for (std::string_view f : {"BringIn", "Call", "MinRaise", "MaxRaise", "IncRaise", "Multiple", "BB", "Bet", "Pot"})
    m.AddNumber(f, 0, TFieldKind::fkAmount);
  m.AddNumber("TimeBank", 0);
  outbox_.PlayerMessage(table.Name(), m, player);
}

void TTourneyRunner::EndOfferTurn(const TTourneyTable& table) {
  for (const auto& [k, o] : offers_)
    if (o.table == table.Number() && table.SeatNumber(o.bust.player) > 0) return SendOfferTurn(table, o.bust.player);
  if (auto t = tables_.find(table.Number()); t != tables_.end()) t->second->SetOfferTurn(0);
  TTableMsg hot;
  hot.command = "HotSeat";
  hot.AddNumber("Seat", 0);
  outbox_.Message(table.Name(), hot);
}

bool TTourneyRunner::AnswerOffer(TTourneyEntry& e, TTableButton button) {
  if (!offers_.contains(AsciiLower(e.player))) return false;
  if (!e.seen) {
    e.seen = true;
    entriesDirty_ = true;
  }
  if (button == TTableButton::tbRebuy || button == TTableButton::tbDoubleRebuy) {
    const int before = e.rebuys;
    DoRebuy(e, true);
    // The second of a double only when the first went through; it is
    // checked against the threshold as any rebuy of a player with chips.
    if (button == TTableButton::tbDoubleRebuy && e.rebuys > before && !e.out) DoRebuy(e, false);
    // The click ended his turn: a rebuy he could not pay leaves him out.
    EndOffer(e.player);
  } else if (button == TTableButton::tbLeave) {
    EndOffer(e.player);
  }
  return true;
}

void TTourneyRunner::SendAddOnMessages() {
  std::array<TLangText, 2> texts;  // the title, the text
  for (int lang = 0; lang < kEngineLanguages; ++lang) {
    texts[0][static_cast<std::size_t>(lang)] = LangText("DialogMessage", lang);
    texts[1][static_cast<std::size_t>(lang)] =
        ReplaceVars(LangText("MessageAddOn", lang), {std::to_string(def_.FAddOnChips)});
  }
  for (const auto& [n, t] : tables_) {
    if (t->Failed()) continue;
    for (const auto& player : t->Players()) {
      TTableMsg m;
      m.command = "MessageAddon";
      m.seat = t->SeatNumber(player);
      m.fields.push_back(TMsgField{"Title", TFieldKind::fkLang, 0, 0, 0, 0, 0});
      m.fields.push_back(TMsgField{"Text", TFieldKind::fkLang, 1, 0, 0, 0, 0});
      m.texts = {&texts[0], &texts[1]};
      outbox_.PlayerMessage(t->Name(), m, player);
    }
  }
}

void TTourneyRunner::EndOffer(const std::string& player) {
  auto it = offers_.find(AsciiLower(player));
  if (it == offers_.end()) return;
  const TRebuyOffer o = it->second;
  offers_.erase(it);
  if (auto* e = Current(player)) e->rebuyOfferUntil = 0;
  entriesDirty_ = true;
  auto t = tables_.find(o.table);
  if (t == tables_.end()) return;
  TTourneyTable& table = *t->second;
  EliminateBusts(table, {o.bust});
  (void)table.Remove(o.bust.player);
  EndOfferTurn(table);
  if (!table.InHand() && !table.Keeping()) BetweenHands(table);
}

void TTourneyRunner::EliminateBusts(TTourneyTable& table, const std::vector<TTableBust>& busts) {
  std::vector<std::pair<TTourneyTable*, TTableBust>> together;
  for (const auto& b : busts) together.emplace_back(&table, b);
  EliminateTogether(together);
}

void TTourneyRunner::EliminateTogether(const std::vector<std::pair<TTourneyTable*, TTableBust>>& given) {
  std::vector<std::pair<TTourneyTable*, TTableBust>> busts = given;
  // A paid place ends the rebuy period: a busted player still offered a
  // rebuy then goes out with these busts, ranked with them, rather than
  // later and above places already paid.
  std::vector<std::pair<TTourneyTable*, std::string>> lapsed;
  if (!moneyPaid_ && !offers_.empty()) {
    int n = 0;
    for (const auto& tb : busts)
      if (const auto* e = Current(tb.second.player); e && !e->out) ++n;
    std::vector<std::string> others;
    for (const auto& [k, o] : offers_)
      if (std::none_of(busts.begin(), busts.end(),
                       [&](const auto& tb) { return AsciiEqualsNoCase(tb.second.player, o.bust.player); }))
        others.push_back(o.bust.player);
    // The best place these busts take while the offered players are in.
    if (n > 0 && !others.empty() && PlacePays(Prizes(), Remaining() - n + 1))
      for (const auto& player : others) {
        auto it = offers_.find(AsciiLower(player));
        const TRebuyOffer o = it->second;
        offers_.erase(it);
        if (auto* e = Current(player)) e->rebuyOfferUntil = 0;
        const auto t = tables_.find(o.table);
        if (t == tables_.end()) continue;
        busts.emplace_back(t->second.get(), o.bust);
        lapsed.emplace_back(t->second.get(), o.bust.player);
        // Not kept any more: a table in the middle of ending its hand
        // empties the seat itself.
        t->second->KeepSeat(o.bust.player, false);
      }
  }
  std::vector<std::pair<std::size_t, TFinisher>> group;
  std::vector<const std::pair<TTourneyTable*, TTableBust>*> of;  // per group member: his bust
  std::vector<TTourneyEntry*> knockers;                            // whose bounties grew
  const TAmount minPrize = MinPrizeOf(def_.FPayoutFractions);
  for (const auto& tb : busts) {
    const TTableBust& b = tb.second;
    auto it = current_.find(AsciiLower(b.player));
    if (it == current_.end()) continue;
    TTourneyEntry& e = entries_[it->second];
    if (e.out || tb.first->Stack(b.player) > 0) continue;
    e.out = true;
    e.table = 0;
    e.ko = b.knocker.empty() ? e.player : b.knocker;
    group.emplace_back(it->second, TFinisher{b.handStart, b.position});
    of.push_back(&tb);
    // The knocker's bounty: his current entry, or the player himself when
    // nobody took his chips.
    TTourneyEntry* k = b.knocker.empty() ? nullptr : Current(b.knocker);
    const TKnockoutBounty kb = KnockoutBounty(e.bounty, k == nullptr, def_.FPKOBounty, minPrize);
    TTourneyEntry& winner = k ? *k : e;
    winner.bountyWon += kb.paid;
    if (k) k->bounty += kb.addedToKnocker;
    if (def_.FBounty > 0 && kb.paid > 0) {
      const std::vector<std::string> args{winner.player, FormatAmount(kb.paid),
                                          k ? e.player : LangText("DealerOwn", 0)};
      const std::string key = def_.FPrimaryCurrency ? "DealerWinsBountyCurrency" : "DealerWinsBountyChips";
      TableChat(tb.first->Name(), key, args);
      history_.Text(tb.first->Name(), ReplaceVars(LangText(key, 0), args));
    }
    e.bounty = 0;
    if (std::find(knockers.begin(), knockers.end(), &winner) == knockers.end()) knockers.push_back(&winner);
  }
  for (const auto& [table, player] : lapsed) {
    (void)table->Remove(player);
    EndOfferTurn(*table);
  }
  if (group.empty()) return;
  const auto places = PlacesOf(group, Remaining() + static_cast<int>(group.size()));
  const TPrizeTable prizes = Prizes();
  for (std::size_t k = 0; k < group.size(); ++k) {
    const TTourneyTable& table = *of[k]->first;
    TTourneyEntry& e = entries_[group[k].first];
    e.place = places[k];
    Raise("TourneyKnockout", {{"Table", std::to_string(table.Number())},
                              {"Player", e.player},
                              {"Place", std::to_string(places[k])},
                              {"Bounty", of[k]->second.knocker},
                              {"Hand", table.HandNumber()}});
    PayPlace(e, table.Name(), prizes);
    if (e.prizePaid) MoneyPaid();
  }
  for (TTourneyEntry* k : knockers) PayBounties(*k);
  busts_.push_back(std::move(group));
  entriesDirty_ = true;
  SaveCrashLists();
}

bool TTourneyRunner::PlacePays(const TPrizeTable& prizes, int place) const {
  if (place < 1) return false;
  const TPlacePayout p = PayoutOfPlace(prizes, TicketList(def_.FPayoutTickets), place);
  return p.amount > 0 || !p.ticket.empty();
}

void TTourneyRunner::PayPlace(TTourneyEntry& e, const std::string& table, const TPrizeTable& prizes) {
  const TPlacePayout p = PayoutOfPlace(prizes, TicketList(def_.FPayoutTickets), e.place);
  e.prize = p.amount;
  e.prizeTicket = p.ticket;
  if (!e.prizePaid && (p.amount > 0 || !p.ticket.empty())) {
    if (!bank_.PayPrize(e.player, p.amount, p.ticket, name_)) {
      // Owed still: the end of the run tries again. He hears his place.
      e.prize = 0;
      e.prizeTicket.clear();
      TellPrize(e, table);
      return;
    }
    e.prizePaid = true;
    prizesPaid_ += p.amount;
  }
  TellPrize(e, table);
}

void TTourneyRunner::PayBounties(TTourneyEntry& e) {
  const TAmount owed = e.bountyWon - e.bountyPaid;
  if (owed <= 0 || !bank_.PayBounty(e.player, owed, name_)) return;
  e.bountyPaid = e.bountyWon;
  bountiesPaid_ += owed;
}

void TTourneyRunner::MoneyPaid() {
  if (moneyPaid_) return;
  moneyPaid_ = true;
  // Nobody is removed as a no-show once places are paid.
  noShowAt_ = 0;
  bool chips = false;
  if (rebuyOpen_) {
    rebuyOpen_ = false;
    chips = true;
    TableChat("DealerRebuyTerminated");
    Raise("TourneyTimer", {{"Number", std::to_string(number_)}, {"Timer", "RebuyEnds"}, {"Count", std::to_string(rebuys_)}});
  }
  if (addOnOpen_) {
    addOnOpen_ = false;
    chips = true;
    Raise("TourneyTimer",
          {{"Number", std::to_string(number_)}, {"Timer", "AddOnEnds"}, {"Count", std::to_string(addOns_)}});
  }
  // A break called to end the rebuy period has nothing left to end.
  breakEndsRebuys_ = false;
  if (lateEndsAt_) {
    EndLateRegistration();
    TableChat("DealerLateRegMoney");
  }
  // The tables' Chips buttons go.
  if (chips) SendLevelTimer(TickCount());
  bannersDue_ = true;
}

void TTourneyRunner::EndLateRegistration() {
  lateEndsAt_ = 0;
  imageDue_ = imageDue_ || tables_.size() == 1;  // the one table left becomes the final table
  entriesDirty_ = true;
  int late = 0;
  for (const auto& e : entries_) late += e.entry > 1 || e.late;
  Raise("TourneyTimer", {{"Number", std::to_string(number_)}, {"Timer", "LateRegEnds"}, {"Count", std::to_string(late)}});
}

void TTourneyRunner::EndOffers(const std::vector<std::string>& players) {
  std::vector<std::pair<TTourneyTable*, TTableBust>> out;
  for (const auto& player : players) {
    auto it = offers_.find(AsciiLower(player));
    if (it == offers_.end()) continue;
    const TRebuyOffer o = it->second;
    offers_.erase(it);
    if (auto* e = Current(player)) e->rebuyOfferUntil = 0;
    entriesDirty_ = true;
    if (auto t = tables_.find(o.table); t != tables_.end()) out.emplace_back(t->second.get(), o.bust);
  }
  EliminateTogether(out);
  std::vector<TTourneyTable*> touched;
  for (const auto& [table, bust] : out) {
    (void)table->Remove(bust.player);
    if (std::find(touched.begin(), touched.end(), table) == touched.end()) touched.push_back(table);
  }
  for (TTourneyTable* table : touched) {
    EndOfferTurn(*table);
    if (!table->InHand() && !table->Keeping()) BetweenHands(*table);
  }
}

void TTourneyRunner::BetweenHands(TTourneyTable& table) {
  tableErrors_ = 0;
  // A busted player waits on his rebuy offer here: nobody moves from this
  // table until it is answered (EndOffer, DoRebuy call in again).
  if (table.Keeping()) return;
  if (def_.FShootout) return ShootoutBetweenHands(table);
  std::vector<TBalanceTable> active;
  for (auto& [n, t] : tables_)
    if (!t->Failed() && std::find(dropped_.begin(), dropped_.end(), n) == dropped_.end())
      active.push_back(TBalanceTable{n, t->Players()});
  const int seats = std::clamp(def_.FSeatsPerTable, 2, 10);
  const TBalanceResult r = BalanceTables(active, table.Number(), seats);
  for (const auto& m : r.moves) {
    TTourneyTable& from = *tables_.at(m.from);
    TTourneyTable& to = *tables_.at(m.to);
    const auto chips = from.Remove(m.player);
    if (!chips) throw std::runtime_error("cannot move " + m.player);
    if (!to.Seat(m.player, *chips, false).Ok()) throw std::runtime_error("no seat for " + m.player);
    if (auto* e = Current(m.player)) e->table = m.to;
    seatedAt_.emplace_back(to.Name(), m.player);
  }
  if (r.tableBroken) dropped_.push_back(table.Number());
  if (r.finalTable) ++finalTables_, imageDue_ = true;
  if (!r.moves.empty()) entriesDirty_ = true;
  if (onBreak_ || handForHand_) table.Hold(true);
  if (options_.balanced) {
    TBalanceReport rep;
    rep.callingTable = table.Number();
    rep.finalTable = r.finalTable;
    for (const auto& [n, t] : tables_)
      if (std::find(dropped_.begin(), dropped_.end(), n) == dropped_.end()) rep.counts[n] = t->Count();
    rep.chipsInPlay = ChipsInPlay();
    rep.chipsIssued = chipsIssued_;
    options_.balanced(rep);
  }
}

void TTourneyRunner::TableError(TTourneyTable& table, const std::string& what) {
  Raise("TourneyError", {{"Table", std::to_string(table.Number())}, {"Error", what}});
  failed_.push_back(table.Number());
}

// A failed table's players, with their stacks from before the failed hand,
// go to the other tables (or a fresh one); too many failures in a row stop
// the run.
void TTourneyRunner::Reseat(int failedTable) {
  auto it = tables_.find(failedTable);
  if (it == tables_.end()) return;
  std::unique_ptr<TTourneyTable> broken = std::move(it->second);
  tables_.erase(it);
  if (++tableErrors_ > options_.maxTableErrors) {
    Stop("table errors", TickCount());
    return;
  }
  // Its players offered a rebuy are out together.
  std::vector<TTableBust> offered;
  for (const auto& player : broken->Players()) {
    if (auto o = offers_.find(AsciiLower(player)); o != offers_.end()) {
      offered.push_back(o->second.bust);
      offers_.erase(o);
      if (auto* e = Current(player)) e->rebuyOfferUntil = 0;
      continue;
    }
    const auto chips = broken->Remove(player);
    TTourneyEntry* e = Current(player);
    if (!chips || !e) continue;
    SeatSomewhere(*e, *chips, false);
  }
  EliminateBusts(*broken, offered);
  entriesDirty_ = true;
}

void TTourneyRunner::UpdateHandForHand() {
  if (status_ != tsPlaying) return;
  // A satellite's ticket places are paid places too.
  const int paid = std::max(Prizes().prizePlaces, static_cast<int>(TicketList(def_.FPayoutTickets).size()));
  const int remaining = Remaining();
  const bool hfh = !def_.FShootout && tables_.size() > 1 && remaining > paid &&
                   remaining <= paid + static_cast<int>(tables_.size());
  if (hfh != handForHand_) {
    handForHand_ = hfh;
    if (!hfh)
      for (auto& [n, t] : tables_) t->Hold(false);
  }
  if (!handForHand_) return;
  // Every table waits for the others' hands; then all deal together.
  for (const auto& [n, t] : tables_)
    if (!t->Held() && !t->Failed() && t->Count() >= 2) return;
  for (auto& [n, t] : tables_) t->Hold(false);
}

std::int64_t TTourneyRunner::ChipsInPlay() const {
  std::int64_t total = 0;
  for (const auto& [n, t] : tables_) total += t->ChipsInPlay();
  return total;
}

// ---------------------------------------------------------------- the end

TPrizeTable TTourneyRunner::Prizes() const {
  TPrizeInputs in;
  int noShows = 0, tickets = 0, noShowTickets = 0;
  for (const auto& e : entries_) {
    noShows += e.noShow;
    tickets += !e.paid.ticket.empty();
    noShowTickets += e.noShow && !e.paid.ticket.empty();
  }
  in.buyIn = def_.FBuyIn;
  in.bounty = def_.FBounty;
  in.entrants = static_cast<int>(entries_.size());
  in.noShowCount = noShows;
  in.freeTickets = FreeTicketEntries(def_.FTicketRequired, def_.FTicketFunded, tickets, 0, noShowTickets);
  in.rebuys = rebuys_;
  in.addOns = addOns_;
  in.rebuyCost = def_.FRebuyCost;
  in.prizeBonus = def_.FPrizeBonus;
  in.bonusMode = BonusModeOf(def_.FMultiplyBonus);
  in.minPrize = MinPrizeOf(def_.FPayoutFractions);
  in.payout = ParsePayoutStructure(def_.FPayout);
  in.autoChop = AutoChopOf(def_.FAutoChop);
  in.ticketPrizes = TicketList(def_.FPayoutTickets);
  return ComputePrizes(in);
}

void TTourneyRunner::TellPrize(const TTourneyEntry& e, const std::string& table) {
  const bool money = e.prize > 0;
  std::vector<std::string> args{e.player, std::to_string(e.place)};
  std::string key = "DealerFinishes";
  if (!e.prizeTicket.empty()) {
    args.push_back(e.prizeTicket);
    key = !money ? "DealerWinsTicket" : def_.FPrimaryCurrency ? "DealerWinsTicketCurrency" : "DealerWinsTicketChips";
  } else if (money) {
    key = def_.FPrimaryCurrency ? "DealerWinsCurrency" : "DealerWinsChips";
  }
  if (money) args.push_back(FormatAmount(e.prize));
  if (!table.empty()) {
    TableChat(table, key, args);
    history_.Text(table, ReplaceVars(LangText(key, 0), args));
  }
  outbox_.Notice(table.empty() ? name_ : table, TTableNotice{e.player, key, std::move(args)});
}

void TTourneyRunner::Finish(std::uint64_t now) {
  auto results = std::make_shared<TTourneyResults>();
  results->prizes = Prizes();
  const TAmount minPrize = MinPrizeOf(def_.FPayoutFractions);
  // Places: each hand's eliminations from the bottom up; the last one in wins.
  SettlePlaces();
  std::string winnersTable;
  for (auto& e : entries_)
    if (!e.noShow && !e.out) {
      if (const auto t = tables_.find(e.table); t != tables_.end()) winnersTable = t->second->Name();
      e.place = 1;
      e.out = true;
      e.ko = e.player;
      const TKnockoutBounty own = KnockoutBounty(e.bounty, true, def_.FPKOBounty, minPrize);
      e.bountyWon += own.paid;
      e.bounty = 0;
    }
  for (auto& e : entries_) {
    if (e.noShow) continue;
    results->bountiesTaken += def_.FBounty * (e.paid.ticket.empty() ? 1 : 0);
    // The winner went out at no hand: his place is told here. A place
    // still owed (its payment refused when he went out) is paid now.
    if (e.place == 1) PayPlace(e, winnersTable, results->prizes);
    else if (!e.prizePaid && PlacePays(results->prizes, e.place)) PayPlace(e, "", results->prizes);
    PayBounties(e);
  }
  results->prizesPaid = prizesPaid_;
  results->bountiesPaid = bountiesPaid_;
  std::vector<TTourneyEntry> ordered = entries_;
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    return (a.noShow ? 1 << 30 : a.place) < (b.noShow ? 1 << 30 : b.place);
  });
  results->entries = std::move(ordered);
  results->run = ++run_;
  results->record = ResultsRecord(results->prizes, false);
  tables_.clear();
  status_ = tsResetting;
  resetAt_ = now + static_cast<std::uint64_t>(std::max(def_.FResetSeconds, 0)) * kMsPerSecond;
  entriesDirty_ = true;
  // The results are kept before the site hears of the finish, so that it
  // finds them by the number the event gives.
  Publish(std::move(results));
  Raise("TourneyFinish", {{"Number", std::to_string(number_)}});
}

void TTourneyRunner::Stop(const std::string& why, std::uint64_t now) {
  error_ = why;
  auto results = std::make_shared<TTourneyResults>();
  results->aborted = true;
  if (status_ == tsRegistering || status_ == tsClosed) {
    RefundAll();
  } else if (status_ == tsPlaying || status_ == tsBreak || status_ == tsSync || status_ == tsPaused) {
    // Paused is a run in play: its players' money is in the pool. A busted
    // player still offered a rebuy is out first.
    std::vector<std::string> offered;
    for (const auto& [k, o] : offers_) offered.push_back(o.bust.player);
    EndOffers(offered);
    results->prizes = Prizes();
    const TAmount minPrize = MinPrizeOf(def_.FPayoutFractions);
    // The players out so far keep their places and what they won; those
    // still in share the top places and their bounties equally.
    SettlePlaces();
    std::vector<std::size_t> in;
    std::vector<TAbortEntrant> shares;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      auto& e = entries_[i];
      if (e.noShow) continue;
      results->bountiesTaken += e.paid.ticket.empty() ? def_.FBounty : 0;
      if (e.out) {
        // A place still owed (its payment refused when he went out), its
        // ticket too.
        if (!e.prizePaid && PlacePays(results->prizes, e.place)) PayPlace(e, "", results->prizes);
      } else {
        in.push_back(i);
        shares.push_back(TAbortEntrant{e.bounty, FeesPaid(e)});
      }
      PayBounties(e);
    }
    const auto pay = AbortDistribution(shares, results->prizes, minPrize);
    for (std::size_t k = 0; k < in.size(); ++k) {
      TTourneyEntry& e = entries_[in[k]];
      e.out = true;
      e.place = 1;
      e.prize = pay[k].share;
      if (pay[k].share > 0 && bank_.PayPrize(e.player, pay[k].share, "", name_)) {
        e.prizePaid = true;
        prizesPaid_ += pay[k].share;
      }
      if (pay[k].feeRefund > 0 && bank_.Refund(e.player, TEntryPayment{0, pay[k].feeRefund, ""}, name_)) {
        results->feesRefunded += pay[k].feeRefund;
        e.refunded = pay[k].feeRefund;
      }
      e.bounty = 0;
    }
    results->prizesPaid = prizesPaid_;
    results->bountiesPaid = bountiesPaid_;
  }
  results->entries = entries_;
  results->run = ++run_;
  if (!startedText_.empty()) results->record = ResultsRecord(results->prizes, true);
  tables_.clear();
  failed_.clear();
  chopVote_.reset();
  entriesDirty_ = true;
  status_ = tsResetting;
  resetAt_ = now + static_cast<std::uint64_t>(std::max(def_.FResetSeconds, 0)) * kMsPerSecond;
  Publish(std::move(results));
}

void TTourneyRunner::Publish(std::shared_ptr<TTourneyResults> results) {
  std::shared_ptr<const TTourneyResults> view = std::move(results);
  {
    std::lock_guard g(lock_);
    results_ = view;
  }
  if (view->record && options_.results) options_.results(*view->record);
}

TTourneyResultsRecord TTourneyRunner::ResultsRecord(const TPrizeTable& prizes, bool aborted) const {
  TTourneyResultsRecord r;
  r.name = name_;
  r.number = number_;
  r.primary = def_.FPrimaryCurrency;
  r.buyIn = def_.FBuyIn;
  r.entryFee = def_.FEntryFee;
  r.bounty = def_.FBounty;
  r.pko = def_.FPKOBounty;
  r.prizeBonus = def_.FPrizeBonus;
  r.multiplyBonus = def_.FMultiplyBonus;
  r.rebuyCost = def_.FRebuyCost;
  r.rebuyFee = def_.FRebuyFee;
  r.netBonus = prizes.netBonus;
  r.autoChop = def_.FAutoChop;
  r.rebuysOffered = def_.FMaxRebuys != 0;
  r.addOnOffered = def_.FAddOnChips > 0;
  r.entrants = static_cast<int>(entries_.size());
  std::set<std::string> players;
  for (const auto& e : entries_) {
    players.insert(AsciiLower(e.player));
    r.late += e.late || e.entry > 1;
    r.tickets += !e.paid.ticket.empty();
  }
  r.uniques = static_cast<int>(players.size());
  r.removed = noShows_;
  r.rebuys = rebuys_;
  r.addOns = addOns_;
  r.start = startedText_;
  r.stop = FormatDateTime(19, NowLocal());
  r.aborted = aborted;
  // In the order they went out: each hand's busts from the worst place up,
  // no-shows where they were removed (below everyone who played), and
  // those left at the end last.
  std::vector<std::size_t> order;
  std::vector<bool> listed(entries_.size(), false);
  const auto noShowsAt = [&](std::size_t busts) {
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].noShow && static_cast<std::size_t>(entries_[i].removedAt) == busts && !listed[i])
        order.push_back(i), listed[i] = true;
  };
  const auto byPlace = [&](std::vector<std::size_t> group) {
    std::stable_sort(group.begin(), group.end(),
                     [&](std::size_t a, std::size_t b) { return entries_[a].place > entries_[b].place; });
    for (const std::size_t i : group)
      if (!listed[i]) order.push_back(i), listed[i] = true;
  };
  for (std::size_t k = 0; k < busts_.size(); ++k) {
    noShowsAt(k);
    std::vector<std::size_t> group;
    for (const auto& [i, f] : busts_[k]) group.push_back(i);
    byPlace(std::move(group));
  }
  noShowsAt(busts_.size());
  std::vector<std::size_t> rest;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (!listed[i]) rest.push_back(i);
  byPlace(std::move(rest));
  int noShowPlace = static_cast<int>(entries_.size());
  const TAmount extra = def_.FRebuyCost + def_.FRebuyFee;
  for (const std::size_t i : order) {
    const TTourneyEntry& e = entries_[i];
    TResultsFinisher f;
    f.place = e.noShow ? noShowPlace-- : e.place;
    f.player = e.player;
    f.winnings = e.prize + e.refunded;
    f.bounties = e.bountyWon;
    f.ticketWon = e.prizeTicket;
    f.paid = (e.noShow ? 0 : e.paid.buyIn + e.paid.fee) + extra * (e.rebuys + (e.addOn ? 1 : 0));
    f.ticket = e.paid.ticket;
    f.rebuys = e.rebuys;
    f.addOn = e.addOn;
    f.ko = e.ko;
    r.finishers.push_back(std::move(f));
  }
  return r;
}

// The entry fee (none for a ticket) and the fee of every rebuy and add-on.
TAmount TTourneyRunner::FeesPaid(const TTourneyEntry& e) const {
  return e.paid.fee + def_.FRebuyFee * (e.rebuys + (e.addOn ? 1 : 0));
}

void TTourneyRunner::Reset() {
  def_ = next_;
  blinds_ = ParseBlindsSchedule(def_.FBlinds);
  status_ = tsRegistering;
  pauseAfterHand_ = false;
  awayFrom_.clear();
  entries_.clear();
  current_.clear();
  tables_.clear();
  busts_.clear();
  failed_.clear();
  nextTable_ = 1;
  level_ = 0;
  onBreak_ = handForHand_ = startNow_ = false;
  rebuyOpen_ = addOnOpen_ = syncing_ = breakEndsRebuys_ = addOnBreak_ = false;
  syncSettledAt_ = 0;
  levelLeft_ = lastBreakAt_ = breakChatAt_ = 0;
  breakMinutesLeft_ = 0;
  offers_.clear();
  startedAt_ = levelEndsAt_ = breakEndsAt_ = lateEndsAt_ = noShowAt_ = resetAt_ = 0;
  rebuys_ = addOns_ = finalTables_ = tableErrors_ = noShows_ = 0;
  number_ = 0;
  startedText_.clear();
  timerStart_ = false;
  preReg_ = PreRegistration();
  chipsIssued_ = 0;
  moneyPaid_ = false;
  prizesPaid_ = bountiesPaid_ = 0;
  entriesDirty_ = true;
  chopVote_.reset();
  chopTicked_.clear();
  chopShown_.clear();
  endBreakTicked_.clear();
  endBreakOf_ = 0;
  endBreakShown_.clear();
  roundWinners_.clear();
  bannersDue_ = imageDue_ = false;
  shootoutRoundDue_ = false;
  round_ = 1;
  TakeCarried();
}

// ---------------------------------------------------------------- shootout rounds

// No balancing: a table plays down to one player, who waits there for the
// other tables' winners.
void TTourneyRunner::ShootoutBetweenHands(TTourneyTable& table) {
  if (onBreak_) table.Hold(true);
  if (tables_.size() < 2) return;
  if (table.Count() == 1) {
    const std::string winner = table.Players().front();
    if (roundWinners_.emplace(table.Number(), winner).second) {
      TableChat(table.Name(), "DealerWinsRound", {winner});
      history_.Text(table.Name(), ReplaceVars(LangText("DealerWinsRound", 0), {winner}));
      history_.Text(table.Name(), "");
    }
    table.Hold(true);
  }
  // A table left empty (its last player resigned or removed) has no winner to wait for.
  for (const auto& [n, t] : tables_)
    if (!t->Failed() && t->Count() > 0 && !roundWinners_.contains(n)) return;
  if (roundWinners_.empty()) return;
  // Reseated once no table's code runs (after the step's ticks).
  shootoutRoundDue_ = true;
}

// Every table has its winner: they are dealt new seats as at the start,
// each with the starting stack again, and the blinds start over.
void TTourneyRunner::NextShootoutRound(std::uint64_t now) {
  shootoutRoundDue_ = false;
  for (auto& [n, t] : tables_)
    for (const auto& player : t->Players()) {
      const auto chips = t->Remove(player);
      if (!chips) throw std::runtime_error("cannot move " + player + " to the next round");
      chipsIssued_ -= *chips;
    }
  tables_.clear();
  roundWinners_.clear();
  nextTable_ = 1;
  level_ = 1;
  levelEndsAt_ = now + Minutes(def_.FLevelDuration);
  ++round_;
  std::vector<TTourneyEntry*> in;
  for (auto& e : entries_)
    if (!e.out && !e.noShow) in.push_back(&e);
  // Dealt at random, as at the start of a round: nobody keeps his seat
  // order from the last one.
  for (std::size_t i = in.size(); i > 1; --i)
    std::swap(in[i - 1], in[static_cast<std::size_t>(RandomInt(static_cast<int>(i)))]);
  const int seats = std::clamp(def_.FSeatsPerTable, 2, 10);
  const int count = (static_cast<int>(in.size()) + seats - 1) / seats;
  std::vector<TTourneyTable*> open;
  for (int k = 0; k < count; ++k) open.push_back(&OpenTable());
  int k = 0;
  for (TTourneyEntry* e : in) {
    TTourneyTable& t = *open[static_cast<std::size_t>(k++ % count)];
    if (!t.Seat(e->player, def_.FStartingChips, false).Ok()) throw std::runtime_error("no seat for " + e->player);
    e->table = t.Number();
    seatedAt_.emplace_back(t.Name(), e->player);
    chipsIssued_ += def_.FStartingChips;
  }
  if (count == 1) ++finalTables_, imageDue_ = true;
  entriesDirty_ = true;
  bannersDue_ = true;
  TableChat("DealerNewShootout");
  SendLevelTimer(now);
}

// ---------------------------------------------------------------- the overflow

bool TTourneyRunner::Carried(const std::string& player) const {
  return std::any_of(carried_.begin(), carried_.end(),
                     [&](const TTourneyEntry& e) { return AsciiEqualsNoCase(e.player, player); });
}

void TTourneyRunner::CarryOverflow() {
  std::vector<TTourneyEntry> over;
  int kept = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!it->noShow && ++kept > def_.FMaxEntrants) {
      over.push_back(std::move(*it));
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  if (over.empty()) return;
  current_.clear();
  for (std::size_t k = 0; k < entries_.size(); ++k) current_[AsciiLower(entries_[k].player)] = k;
  entriesDirty_ = true;
  carried_.insert(carried_.end(), std::make_move_iterator(over.begin()), std::make_move_iterator(over.end()));
  // Kept only while registration stays open for the next run.
  const bool last = lastRun_ || (def_.FMaxRuns > 0 && run_ + 1 >= def_.FMaxRuns);
  if (last || PreRegistration()) RefundCarried();
}

void TTourneyRunner::RefundCarried() {
  std::string players, amounts;
  std::erase_if(carried_, [&](const TTourneyEntry& e) {
    if (!bank_.Refund(e.player, e.paid, name_)) return false;
    players += (players.empty() ? "" : ",") + e.player;
    amounts += (amounts.empty() ? "" : ",") + PaidText(e.paid);
    return true;
  });
  if (!players.empty()) Raise("TourneyUnregister", {{"Player", players}, {"Amount", amounts}});
}

bool TTourneyRunner::UnregisterCarried(const std::string& player) {
  const auto it = std::find_if(carried_.begin(), carried_.end(),
                               [&](const TTourneyEntry& e) { return AsciiEqualsNoCase(e.player, player); });
  if (it == carried_.end() || !bank_.Refund(it->player, it->paid, name_)) return false;
  Raise("TourneyUnregister", {{"Player", it->player}, {"Amount", PaidText(it->paid)}});
  carried_.erase(it);
  return true;
}

// The overflow of the last run heads the new one's registrations, as it
// paid; an entry the new definition would price otherwise is given back.
void TTourneyRunner::TakeCarried() {
  std::vector<TTourneyEntry> carried = std::move(carried_);
  carried_.clear();
  for (auto& c : carried) {
    const bool same = c.paid.ticket.empty()
                          ? c.paid.buyIn == def_.FBuyIn && c.paid.fee == def_.FEntryFee
                          : c.paid.ticket == def_.FTicket && !def_.FTicket.empty();
    if (!same || current_.contains(AsciiLower(c.player))) {
      carried_.push_back(std::move(c));
      continue;
    }
    TTourneyEntry entry;
    entry.player = c.player;
    entry.paid = c.paid;
    entry.bounty = c.paid.ticket.empty() ? def_.FBounty : 0;
    entries_.push_back(std::move(entry));
    current_[AsciiLower(c.player)] = entries_.size() - 1;
  }
  RefundCarried();
  entriesDirty_ = true;
}

}  // namespace vl

namespace vl {

// ---------------------------------------------------------------- crash lists and callbacks

std::vector<int> TTourneyRunner::FinalPlaces() const {
  std::vector<int> place(entries_.size(), 0);
  int left = Counted();
  for (const auto& group : busts_) {
    const auto places = PlacesOf(group, left);
    for (std::size_t k = 0; k < group.size(); ++k) {
      const TTourneyEntry& e = entries_[group[k].first];
      place[group[k].first] = e.prizePaid ? e.place : places[k];
    }
    left -= static_cast<int>(group.size());
  }
  return place;
}

void TTourneyRunner::SettlePlaces() {
  const std::vector<int> place = FinalPlaces();
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (place[i] > 0) entries_[i].place = place[i];
}

std::vector<int> TTourneyRunner::PlacesOf(const std::vector<std::pair<std::size_t, TFinisher>>& group,
                                          int left) const {
  std::vector<TFinisher> f;
  for (const auto& [i, finisher] : group) f.push_back(finisher);
  return FinishingPlaces(f, left);
}

void TTourneyRunner::Raise(const std::string& event, std::vector<std::pair<std::string, std::string>> fields) {
  fields.insert(fields.begin(), {"Name", name_});
  outbox_.Callback(event, fields);
}

std::vector<std::string> TTourneyRunner::RegistrationLines() const {
  std::vector<std::string> lines;
  // During a run, the overflow kept for the next one.
  for (const auto& e : status_ == tsRegistering ? entries_ : carried_) {
    if (e.noShow) continue;
    const TEntryPayment& p = e.paid;
    lines.push_back(e.player + "=" + FormatAmount(p.buyIn) + "+" + FormatAmount(p.fee) +
                    (p.ticket.empty() ? "" : "|" + p.ticket));
  }
  return lines;
}

// The same sums as Stop pays: the players out keep their places' prizes
// and the bounties they won; those still in share the top places and their
// bounties, and get back every fee they paid.
std::vector<std::string> TTourneyRunner::RunLines() const {
  std::vector<std::string> lines;
  if (status_ != tsPlaying && status_ != tsBreak && status_ != tsSync && status_ != tsPaused) return lines;
  const TPrizeTable prizes = Prizes();
  const TAmount minPrize = MinPrizeOf(def_.FPayoutFractions);
  const std::vector<int> place = FinalPlaces();
  std::vector<std::size_t> in;
  std::vector<TAbortEntrant> shares;
  std::vector<TAmount> pool(entries_.size(), 0), fees(entries_.size(), 0);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const auto& e = entries_[i];
    if (e.noShow) continue;
    // What is paid already is not owed.
    pool[i] = e.bountyWon - e.bountyPaid;
    if (e.out) {
      if (!e.prizePaid) pool[i] += PayoutOfPlace(prizes, {}, place[i]).amount;
    } else {
      in.push_back(i);
      shares.push_back(TAbortEntrant{e.bounty, FeesPaid(e)});
    }
  }
  const auto pay = AbortDistribution(shares, prizes, minPrize);
  for (std::size_t k = 0; k < in.size(); ++k) {
    pool[in[k]] += pay[k].share;
    fees[in[k]] += pay[k].feeRefund;
  }
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (pool[i] > 0 || fees[i] > 0)
      lines.push_back(entries_[i].player + "=" + FormatAmount(pool[i]) + "+" + FormatAmount(fees[i]));
  return lines;
}

void TTourneyRunner::SaveCrashLists() {
  if (options_.crashFolder.empty()) return;
  const auto save = [&](std::string_view kind, std::vector<std::string> lines, std::vector<std::string>& saved) {
    if (lines == saved) return;
    const std::filesystem::path file = options_.crashFolder / CrashFileName(kind, options_.primary, name_);
    try {
      WriteCrashLines(file, lines);
      saved = std::move(lines);
    } catch (const std::exception& e) {
      LogData().AddError("Error (" + std::string(e.what()) + ") saving crash list: " + file.string());
    }
  };
  save("TReg", RegistrationLines(), regSaved_);
  save("TRun", RunLines(), runSaved_);
}

}  // namespace vl

namespace vl {

// ---------------------------------------------------------------- chop, resign, end of break

void TTourneyRunner::TableChat(const std::string& table, const std::string& key, const std::vector<std::string>& args) {
  TChatLine line{TChatKind::ckSystem, {}};
  for (int lang = 0; lang < kEngineLanguages; ++lang)
    line.text[static_cast<std::size_t>(lang)] = ReplaceVars(LangText(key, lang), args);
  outbox_.Chat(table, line);
}

bool TTourneyRunner::ChopAllowed(const TTourneyTable& table) const {
  // A break keeps the boxes; the vote itself waits for play.
  if ((status_ != tsPlaying && status_ != tsPaused && status_ != tsBreak) || table.Failed()) return false;
  // What the table alone decides first: a chop needs every player left at
  // this table and no more than PlayerChopMax of them, and every table of a
  // big field asks at every step, so counting the field (O(entries)) comes
  // only when this table could pass.
  if (lateEndsAt_ != 0 || table.Count() < 2 || table.Count() > def_.FPlayerChopMax) return false;
  TChopCheck c;
  c.lateRegistration = lateEndsAt_ != 0;
  c.playerChopMax = def_.FPlayerChopMax;
  c.playersRemaining = Remaining();
  c.seatedAtTable = table.Count();
  // The pool last: it is the dear part, and most tables fail before it.
  c.prizePool = 1;
  if (!IcmChopAllowed(c)) return false;
  c.prizePool = Prizes().prizePool;
  return IcmChopAllowed(c);
}

void TTourneyRunner::ShowChopBoxes() {
  bool anywhere = false;
  for (auto& [n, t] : tables_) {
    const bool allowed = ChopAllowed(*t);
    anywhere = anywhere || allowed;
    if (const auto it = chopShown_.find(n); !allowed && (it == chopShown_.end() || it->second.empty())) continue;
    TLangText caption;
    std::string shown;
    const TTableMsg m = ChopBoxMessage(*t, allowed, caption, shown);
    auto& last = chopShown_[n];
    if (last == shown) continue;
    last = shown;
    outbox_.Message(t->Name(), m);
    t->Republish();
  }
  std::erase_if(chopShown_, [&](const auto& kv) { return !tables_.contains(kv.first); });
  if (!anywhere) chopTicked_.clear();
}

TTableMsg TTourneyRunner::ChopBoxMessage(const TTourneyTable& t, bool allowed, TLangText& caption,
                                         std::string& shown) const {
  std::vector<std::string> seats(static_cast<std::size_t>(std::clamp(def_.FSeatsPerTable, 2, 10)), "No");
  int ticked = 0;
  for (const auto& p : t.Players()) {
    const int seat = t.SeatNumber(p);
    if (!allowed || !chopTicked_.contains(AsciiLower(p)) || seat < 1 || seat > static_cast<int>(seats.size()))
      continue;
    seats[static_cast<std::size_t>(seat - 1)] = "Yes";
    ++ticked;
  }
  const std::string json = JsonArray(seats, true);
  // "" stands for the cleared box a new table starts with.
  shown = allowed ? json + std::to_string(ticked) + "/" + std::to_string(t.Count()) : "";
  for (int lang = 0; lang < kEngineLanguages; ++lang)
    if (allowed)
      caption[static_cast<std::size_t>(lang)] =
          ReplaceVars(LangText("TableCaptionChop", lang), {std::to_string(ticked), std::to_string(t.Count())});
  TTableMsg m;
  m.command = "ICMChop";
  m.AddText("Seats", json, TFieldKind::fkRaw);
  m.fields.push_back(TMsgField{"Caption", TFieldKind::fkLang, 0, 0, 0, 0, 0});
  m.texts.push_back(&caption);
  return m;
}

void TTourneyRunner::ShowChopBoxTo(const TTourneyTable& t, const std::string& player) {
  const auto it = chopShown_.find(t.Number());
  if (it == chopShown_.end() || it->second.empty()) return;
  TLangText caption;
  std::string shown;
  outbox_.PlayerMessage(t.Name(), ChopBoxMessage(t, true, caption, shown), player);
}

void TTourneyRunner::CheckChop(std::uint64_t now) {
  if (chopVote_ || status_ != tsPlaying || pauseAfterHand_ || tables_.size() != 1) return;
  TTourneyTable& t = *tables_.begin()->second;
  if (t.InHand() || !ChopAllowed(t)) return;
  std::vector<TChopPlayer> seated;
  for (const auto& p : t.Players()) {
    if (!chopTicked_.contains(AsciiLower(p))) return;
    seated.push_back(TChopPlayer{p, t.Stack(p)});
  }
  const TPrizeTable prizes = Prizes();
  auto offer = IcmChopOffer(std::move(seated), prizes.prizes, prizes.prizePlaces, MinPrizeOf(def_.FPayoutFractions));
  if (!offer) {
    // Play goes on; the boxes are cleared so that the same offer is not
    // tried again at every step.
    LogData().AddError("ICM Chop error for " + name_);
    chopTicked_.clear();
    return;
  }
  const int seconds = options_.chopSeconds ? options_.chopSeconds() : 30;
  TChopVote vote;
  vote.table = t.Number();
  vote.answers.assign(offer->players.size(), 0);
  vote.endsAt = now + static_cast<std::uint64_t>(std::clamp(seconds, 1, 3600)) * kMsPerSecond;
  vote.offer = std::move(*offer);
  status_ = tsPaused;
  pausedAt_ = now;
  t.Pause(now);
  TableChat(t.Name(), "DealerChopPause", {});
  TChopOfferValues v;
  v.table = t.Name();
  v.payouts = vote.offer.payouts;
  v.chops = vote.offer.shares;
  for (const auto& p : vote.offer.players) {
    v.players.push_back(p.name);
    v.stacks.push_back(p.chips);
  }
  const std::string text = ChopOfferMessage(v);
  for (const auto& p : vote.offer.players) outbox_.Packet(t.Name(), p.name, text);
  chopVote_ = std::move(vote);
}

// The first answer counts: a player who left (resigned, or unticked his
// box) cannot say yes afterwards.
void TTourneyRunner::DoChopAnswer(const std::string& player, int answer) {
  if (!chopVote_) return;
  auto& v = *chopVote_;
  for (std::size_t i = 0; i < v.offer.players.size(); ++i)
    if (AsciiEqualsNoCase(v.offer.players[i].name, player) && v.answers[i] == 0) v.answers[i] = answer;
}

void TTourneyRunner::CountChopVote(std::uint64_t now) {
  const TChopVote& v = *chopVote_;
  int accepted = 0, answered = 0;
  for (const int a : v.answers) accepted += a > 0, answered += a != 0;
  // A decline does not end the vote: it ends when all have answered or
  // the time is up, and anything but a yes from everyone is a no.
  if (answered < static_cast<int>(v.answers.size()) && now < v.endsAt) return;
  auto it = tables_.find(v.table);
  if (accepted == static_cast<int>(v.answers.size()) && it != tables_.end()) {
    TableChat(it->second->Name(), "DealerChopAccepted", {});
    history_.Text(it->second->Name(), LangText("DealerChopAccepted", 0));
    FinishByChop(now);
    return;
  }
  if (it != tables_.end()) {
    TChopOfferValues withdrawn;
    withdrawn.table = it->second->Name();
    withdrawn.show = false;
    const std::string text = ChopOfferMessage(withdrawn);
    for (const auto& p : v.offer.players) outbox_.Packet(withdrawn.table, p.name, text);
    TableChat(withdrawn.table, "DealerChopDeclined", {});
  }
  chopVote_.reset();
  // The boxes start again empty, or the same vote would follow every hand.
  chopTicked_.clear();
  if (status_ != tsPaused) return;
  const std::uint64_t stood = now > pausedAt_ ? now - pausedAt_ : 0;
  for (std::uint64_t* t : {&levelEndsAt_, &breakEndsAt_, &lateEndsAt_, &noShowAt_})
    if (*t) *t += stood;
  status_ = tsPlaying;
  for (auto& [n, t] : tables_) t->Resume(now);
}

// Everyone left finishes at once: places by chips (the chip leader 1st),
// each paid his share of the offer.
void TTourneyRunner::FinishByChop(std::uint64_t now) {
  const TChopOffer offer = std::move(chopVote_->offer);
  chopVote_.reset();
  FinishWithShares(offer.players, offer.shares, true, now);
}

bool TTourneyRunner::AutoChopDue() const {
  if (AutoChopOf(def_.FAutoChop) == acNone || lateEndsAt_ != 0 || chopVote_ || !offers_.empty()) return false;
  const int left = Remaining();
  return left >= 2 && left <= Prizes().chopCount;
}

// The players left split the prizes of their places: "Equal" in equal
// units (the leftover units one each from the chip leader down), "50/50"
// half equally and half by chips (the chip leader takes the rounding).
// Tables still in a hand finish it first; none deals another.
void TTourneyRunner::FinishByAutoChop(std::uint64_t now) {
  HoldAll(true);
  for (const auto& [n, t] : tables_)
    if (!t->Failed() && t->InHand()) return;
  std::vector<TChopPlayer> left;
  for (const auto& e : entries_)
    if (!e.noShow && !e.out) {
      const auto it = tables_.find(e.table);
      left.push_back({e.player, it == tables_.end() ? 0 : std::max<std::int64_t>(it->second->Stack(e.player), 0)});
    }
  std::stable_sort(left.begin(), left.end(), [](const auto& a, const auto& b) { return a.chips > b.chips; });
  const TPrizeTable prizes = Prizes();
  const TAmount minPrize = MinPrizeOf(def_.FPayoutFractions);
  const int n = static_cast<int>(left.size());
  std::vector<TAmount> shares(left.size(), 0);
  if (AutoChopOf(def_.FAutoChop) == acFiftyFifty) {
    // Handed over fewest chips first, so that the chip leader comes last.
    std::vector<TFiftyFiftySeat> seats;
    for (int k = n; k >= 1; --k) seats.push_back(TFiftyFiftySeat{left[static_cast<std::size_t>(k - 1)].chips, k});
    std::vector<TAmount> top;
    for (int k = 1; k <= n; ++k) top.push_back(prizes.PrizeOf(k));
    const auto won = FiftyFiftyWinnings(seats, top, minPrize);
    for (std::size_t i = 0; i < seats.size(); ++i) shares[static_cast<std::size_t>(seats[i].place - 1)] = won[i];
  } else {
    const auto pay = AbortDistribution(std::vector<TAbortEntrant>(left.size()), prizes, minPrize);
    for (std::size_t k = 0; k < pay.size(); ++k) shares[k] = pay[k].share;
  }
  FinishWithShares(left, shares, false, now);
}

void TTourneyRunner::FinishWithShares(const std::vector<TChopPlayer>& players, const std::vector<TAmount>& shares,
                                      bool byVote, std::uint64_t now) {
  chopTicked_.clear();
  auto results = std::make_shared<TTourneyResults>();
  results->prizes = Prizes();
  results->chopped = true;
  SettlePlaces();
  std::map<std::size_t, TAmount> share;  // entry -> his share
  std::map<std::size_t, std::string> chopTable;  // entry -> the table he chopped at
  std::vector<int> tableOf;               // per player: where he sat
  for (std::size_t k = 0; k < players.size(); ++k) {
    const auto it = current_.find(AsciiLower(players[k].name));
    if (it == current_.end()) throw std::runtime_error("chop for a player not in: " + players[k].name);
    TTourneyEntry& e = entries_[it->second];
    tableOf.push_back(e.table);
    if (const auto t = tables_.find(e.table); t != tables_.end()) chopTable[it->second] = t->second->Name();
    e.place = static_cast<int>(k) + 1;
    e.chips = players[k].chips;
    e.out = true;
    e.table = 0;
    e.ko = e.player;
    e.bountyWon += e.bounty;  // nobody knocked him out: his own bounty is his
    e.bounty = 0;
    share[it->second] = shares[k];
  }
  const std::vector<std::string> tickets = TicketList(def_.FPayoutTickets);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    TTourneyEntry& e = entries_[i];
    if (e.noShow) continue;
    results->bountiesTaken += def_.FBounty * (e.paid.ticket.empty() ? 1 : 0);
    const auto chopped = share.find(i);
    if (chopped == share.end()) {
      // Out before: a place still owed (its payment refused) is paid now.
      if (!e.prizePaid && PlacePays(results->prizes, e.place)) PayPlace(e, "", results->prizes);
    } else {
      // His share of the chop, and his place's ticket. He went out at no
      // hand: his place is told here.
      const TPlacePayout p = PayoutOfPlace(results->prizes, tickets, e.place);
      e.prize = chopped->second;
      e.prizeTicket = p.ticket;
      if ((e.prize > 0 || !e.prizeTicket.empty()) && bank_.PayPrize(e.player, e.prize, e.prizeTicket, name_)) {
        e.prizePaid = true;
        prizesPaid_ += e.prize;
      } else {
        e.prize = 0;
        e.prizeTicket.clear();
      }
      TellPrize(e, chopTable[i]);
    }
    PayBounties(e);
  }
  results->prizesPaid = prizesPaid_;
  results->bountiesPaid = bountiesPaid_;
  for (std::size_t k = 0; k < players.size(); ++k)
    Raise("TourneyKnockout", {{"Table", std::to_string(tableOf[k])},
                              {"Player", players[k].name},
                              {"Place", std::to_string(k + 1)},
                              {"Bounty", players[k].name},
                              {"Hand", ""}});
  std::vector<TTourneyEntry> ordered = entries_;
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    return (a.noShow ? 1 << 30 : a.place) < (b.noShow ? 1 << 30 : b.place);
  });
  results->entries = std::move(ordered);
  results->run = ++run_;
  results->record = ResultsRecord(results->prizes, false);
  results->record->playerChop = byVote;
  tables_.clear();
  status_ = tsResetting;
  resetAt_ = now + static_cast<std::uint64_t>(std::max(def_.FResetSeconds, 0)) * kMsPerSecond;
  entriesDirty_ = true;
  // As at a finish: the results are kept before the site hears of it.
  Publish(std::move(results));
  Raise("TourneyFinish", {{"Number", std::to_string(number_)}});
}

void TTourneyRunner::DoResign(const std::string& player) {
  TTourneyEntry* e = Current(player);
  if (!def_.FCanResign || !e || e->out || e->resigned || !tables_.contains(e->table)) return;
  e->resigned = true;
  entriesDirty_ = true;
  tables_[e->table]->SetResigned(e->player);
  DoChopAnswer(e->player, -1);
}

void TTourneyRunner::ProcessResigns() {
  std::vector<std::pair<std::size_t, TFinisher>> group;
  std::vector<std::string> tableOf, tableNames;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    TTourneyEntry& e = entries_[i];
    if (!e.resigned || e.out || e.noShow) continue;
    auto it = tables_.find(e.table);
    if (it == tables_.end()) continue;
    const auto chips = it->second->Remove(e.player);
    if (!chips) continue;  // still in the hand: after it
    // His chips leave play; nobody won them.
    chipsIssued_ -= *chips;
    TableChat(it->second->Name(), "DealerResigned", {e.player});
    tableOf.push_back(std::to_string(e.table));
    tableNames.push_back(it->second->Name());
    e.out = true;
    e.table = 0;
    // Nobody knocked him out: his own bounty goes back to him rather than
    // stay behind in the tournament account.
    e.bountyWon += e.bounty;
    e.bounty = 0;
    group.emplace_back(i, TFinisher{*chips, 0});
  }
  if (group.empty()) return;
  const auto places = PlacesOf(group, Remaining() + static_cast<int>(group.size()));
  const TPrizeTable prizes = Prizes();
  for (std::size_t k = 0; k < group.size(); ++k) {
    TTourneyEntry& e = entries_[group[k].first];
    e.place = places[k];
    Raise("TourneyKnockout", {{"Table", tableOf[k]},
                              {"Player", e.player},
                              {"Place", std::to_string(places[k])},
                              {"Bounty", "[resigned]"},
                              {"Hand", ""}});
    // He is paid and told his place as a player knocked out is.
    PayPlace(e, tableNames[k], prizes);
    if (e.prizePaid) MoneyPaid();
    PayBounties(e);
  }
  busts_.push_back(std::move(group));
  entriesDirty_ = true;
  SaveCrashLists();
}

void TTourneyRunner::SendEndBreak(const TTourneyTable& table, int ticked, const std::string& player) {
  TLangText caption;
  for (int lang = 0; lang < kEngineLanguages; ++lang)
    if (ticked >= 0)
      caption[static_cast<std::size_t>(lang)] =
          ReplaceVars(LangText("TableCaptionEndBreak", lang), {std::to_string(ticked), std::to_string(Remaining())});
  TTableMsg m;
  m.command = "EndBreak";
  m.fields.push_back(TMsgField{"Caption", TFieldKind::fkLang, 0, 0, 0, 0, 0});
  m.texts.push_back(&caption);
  if (!player.empty()) return outbox_.PlayerMessage(table.Name(), m, player);
  outbox_.Message(table.Name(), m);
  if (ticked >= 0) endBreakShown_.insert(table.Number());
  else endBreakShown_.erase(table.Number());
}

int TTourneyRunner::EndBreakTicks(const TTourneyTable& table) const {
  int count = 0;
  for (const auto& p : table.Players()) count += endBreakTicked_.contains(AsciiLower(p));
  return count;
}

void TTourneyRunner::ShowEndBreakTo(const TTourneyTable& table, const std::string& player) {
  if (!onBreak_ || !endBreakShown_.contains(table.Number())) return;
  SendEndBreak(table, EndBreakTicks(table), player);
}

void TTourneyRunner::ClearEndBreak() {
  if (onBreak_ || endBreakShown_.empty()) return;
  endBreakTicked_.clear();
  for (const int n : std::set<int>(endBreakShown_))
    if (auto it = tables_.find(n); it != tables_.end()) SendEndBreak(*it->second, -1);
  endBreakShown_.clear();
}

void TTourneyRunner::DoEndBreakBox(const std::string& player, bool ticked, std::uint64_t now) {
  TTourneyEntry* e = Current(player);
  if (!e || e->out || !tables_.contains(e->table)) return;
  const TTourneyTable& t = *tables_[e->table];
  // Ticks count for one break only.
  if (endBreakOf_ != breakEndsAt_) {
    endBreakTicked_.clear();
    endBreakOf_ = breakEndsAt_;
  }
  if (status_ != tsBreak || !onBreak_ || t.Count() != Remaining()) {
    endBreakTicked_.clear();
    SendEndBreak(t, -1);
    return;
  }
  if (ticked) endBreakTicked_.insert(AsciiLower(e->player));
  else endBreakTicked_.erase(AsciiLower(e->player));
  const int count = EndBreakTicks(t);
  if (count < Remaining()) return SendEndBreak(t, count);
  TableChat(t.Name(), "DealerEndBreak", {});
  endBreakTicked_.clear();
  SendEndBreak(t, -1);
  EndBreak(now);
}

}  // namespace vl
