#pragma once
// A tournament played to its end on a manual clock by scripted players,
// through the real runner and tables on a pool of its own: a bank of plain
// balances that keeps the tournament and fee accounts, the players' script,
// and the loop that moves the clock to the runner's next deadline. Shared by
// the tournament tests and the benchmark. Must run with the ManualClock
// installed (ScopedClock).

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tables/tourney_ports.h"
#include "tables/tourney_runner.h"

namespace vl::testing {

// Balances per player, the house tournament and fee accounts, tickets; a
// debit is whole or nothing. Thread-safe.
class TFakeTourneyBank : public ITourneyBank {
 public:
  void Give(const std::string& p, TAmount a) {
    std::lock_guard l(m_);
    bal_[p] += a;
  }
  void GiveTicket(const std::string& p, const std::string& t) {
    std::lock_guard l(m_);
    tickets_[p].push_back(t);
  }
  TAmount Balance(const std::string& p) {
    std::lock_guard l(m_);
    return bal_[p];
  }
  int Tickets(const std::string& p, const std::string& t) {
    std::lock_guard l(m_);
    return static_cast<int>(std::count(tickets_[p].begin(), tickets_[p].end(), t));
  }
  TAmount Tourney() {
    std::lock_guard l(m_);
    return tourney_;
  }
  TAmount Fees() {
    std::lock_guard l(m_);
    return fees_;
  }
  TAmount Total() {
    std::lock_guard l(m_);
    TAmount t = tourney_ + fees_;
    for (const auto& [p, b] : bal_) t += b;
    return t;
  }
  TAmount bountiesPaid = 0, prizesPaid = 0;  // under m_
  // What prizes and bounties have been paid so far.
  std::pair<TAmount, TAmount> PaidSoFar() {
    std::lock_guard l(m_);
    return {prizesPaid, bountiesPaid};
  }

  bool HasTicket(const std::string& p, const std::string& t) override { return Tickets(p, t) > 0; }
  bool Register(const std::string& p, const TEntryPayment& pay, const std::string&) override {
    std::lock_guard l(m_);
    if (!pay.ticket.empty()) {
      auto& list = tickets_[p];
      auto it = std::find(list.begin(), list.end(), pay.ticket);
      if (it == list.end()) return false;
      list.erase(it);
      return true;
    }
    return TakeLocked(p, pay.buyIn, pay.fee);
  }
  bool Refund(const std::string& p, const TEntryPayment& paid, const std::string&) override {
    std::lock_guard l(m_);
    if (!paid.ticket.empty()) {
      tickets_[p].push_back(paid.ticket);
      return true;
    }
    tourney_ -= paid.buyIn, fees_ -= paid.fee;
    bal_[p] += paid.buyIn + paid.fee;
    return true;
  }
  bool Rebuy(const std::string& p, TAmount cost, TAmount fee, const std::string&) override {
    std::lock_guard l(m_);
    return TakeLocked(p, cost, fee);
  }
  bool AddOn(const std::string& p, TAmount cost, TAmount fee, const std::string&) override {
    std::lock_guard l(m_);
    return TakeLocked(p, cost, fee);
  }
  bool PayPrize(const std::string& p, TAmount a, const std::string& ticket, const std::string&) override {
    std::lock_guard l(m_);
    if (!ticket.empty()) tickets_[p].push_back(ticket);
    tourney_ -= a, bal_[p] += a, prizesPaid += a;
    return true;
  }
  bool PayBounty(const std::string& p, TAmount a, const std::string&) override {
    std::lock_guard l(m_);
    tourney_ -= a, bal_[p] += a, bountiesPaid += a;
    return true;
  }

 private:
  bool TakeLocked(const std::string& p, TAmount cost, TAmount fee) {
    if (cost < 0 || fee < 0 || bal_[p] < cost + fee) return false;
    bal_[p] -= cost + fee, tourney_ += cost, fees_ += fee;
    return true;
  }
  std::mutex m_;
  std::map<std::string, TAmount> bal_;
  std::map<std::string, std::vector<std::string>> tickets_;
  TAmount tourney_ = 0, fees_ = 0;
};

// Plays for everybody: mostly checks and calls, folds some, shoves some
// (seeded, so a run repeats). Called on the runner's strand.
class TScriptedPlayers {
 public:
  explicit TScriptedPlayers(std::uint32_t seed, int shovePercent = 1) : rng_(seed), shove_(shovePercent) {}
  void Attach(TTourneyRunner& runner) { runner_ = &runner; }
  void operator()(const std::string& player, const TDecision& d) {
    const auto has = [&](std::string_view b) { return std::find(d.buttons.begin(), d.buttons.end(), b) != d.buttons.end(); };
    const int roll = static_cast<int>(rng_() % 100);
    ++decisions;
    if (roll < shove_ && (has("Bet") || has("Raise")) && d.maxTo > 0) {
      runner_->Act(player, has("Bet") ? TTableButton::tbBet : TTableButton::tbRaise, d.maxTo / kChip);
    } else if (has("Check")) {
      runner_->Act(player, TTableButton::tbCheck, -1);
    } else if (roll < 40 && has("Call")) {
      runner_->Act(player, TTableButton::tbCall, -1);
    } else {
      runner_->Act(player, TTableButton::tbFold, -1);
    }
  }
  std::int64_t decisions = 0;

 private:
  TTourneyRunner* runner_ = nullptr;
  std::mt19937 rng_;
  int shove_;
};

// Moves the clock to the runner's next deadline until `done` says so or
// nothing is due; `each` runs at every quiet moment. False when the runner
// stopped answering or nothing was due before `done`.
template <class Done, class Each>
bool RunUntil(TTourneyRunner& runner, ManualClock& clock, Done done, Each each, int maxSteps = 50'000'000) {
  for (int i = 0; i < maxSteps; ++i) {
    if (!runner.WaitQuiet(60000)) return false;
    each();
    if (!runner.WaitQuiet(60000)) return false;
    if (done()) return true;
    const std::uint64_t next = runner.NextDeadline();
    if (!next) return false;
    const std::uint64_t now = clock.Ticks();
    if (next > now) clock.Advance(static_cast<std::int64_t>(next - now));
    runner.Nudge();
  }
  return false;
}

// The pause between its hands: the scripted players answer at once, so
// this stands for the time real players take over a hand. At two seconds a
// hand the field would reach the paid places inside the rebuy period, and
// the first paid place ends rebuys, the add-on and late registration.
inline constexpr std::int64_t kThousandHandGapMs = 30000;

// The 1,000-entrant no-limit hold'em tournament of the simulation: late
// registration, rebuys and an add-on, breaks, progressive bounties and 15%
// of the field paid.
inline TTrnyDefinition ThousandDefinition() {
  TTrnyDefinition d;
  d.FGameID = "Sunday Million";
  d.FSeatsPerTable = 9;
  d.FMaxEntrants = 1000;
  d.FStartMin = 2;
  d.FBuyIn = 11 * kChip;
  d.FBounty = 2 * kChip;
  d.FPKOBounty = true;
  d.FEntryFee = 1 * kChip;
  d.FStartingChips = 1500;
  d.FLevelDuration = 10;
  d.FLateRegMinutes = 40;
  d.FMaxReentries = 1;
  d.FRebuyLevels = 3;
  d.FMaxRebuys = 2;
  d.FRebuyThreshold = 1500;
  d.FRebuyCost = 10 * kChip;
  d.FRebuyFee = 1 * kChip;
  d.FAddOnChips = 1500;
  d.FBreakInterval = 3;
  d.FBreakTime = 5;
  d.FTurnClock = 15;
  d.FResetSeconds = 600;
  d.FMaxRuns = 1;
  // 150 places: 61.5% to the first nine, then 1.00 x10, 0.50 x20, 0.25 x40,
  // 0.12 x70 and 0.10 once.
  d.FPayout = "150-1000, 20, 12, 8, 6, 5, 4, 3, 2, 1.5, 1.00x10, 0.50x20, 0.25x40, 0.12x70, 0.10";
  return d;
}

}  // namespace vl::testing
