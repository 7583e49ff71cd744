#pragma once
// The site's own chip accounts (master, ring, rake, tournament and entry fee,
// each in both currencies), the totals of all player balances, and the two
// running numbers for hands and tournaments. Owned by the accounts manager;
// every change queues its House row through the accounts writer.
//
// Money between a player and a house account moves through the account's
// balance operations, which change both sides in one booking. The Inc and Set
// operations here change one house account alone (an operator's adjustment);
// Transfer moves chips between two house accounts.

#include <array>
#include <cstdint>
#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

#include "accounts/money.h"
#include "core/db/queued_store.h"
#include "rules/random.h"

namespace vl {

class TAccountsManager;

// All six balances of one currency, read together.
struct THouseTotals {
  TAmount master = 0;
  TAmount ring = 0;
  TAmount rake = 0;
  TAmount tourney = 0;
  TAmount fee = 0;
  TAmount player = 0;
  bool operator==(const THouseTotals&) const = default;
};

// The shuffles draw their hand numbers from here (IHandNumberSource).
class THouseAccounts final : public IHandNumberSource {
 public:
  explicit THouseAccounts(TAccountsManager& owner);
  THouseAccounts(const THouseAccounts&) = delete;
  THouseAccounts& operator=(const THouseAccounts&) = delete;

  // Adds Amount; returns the new balance.
  TAmount Inc(THouseKind account, TCurrency currency, TAmount Amount, const std::string& Source);
  // Sets the balance; returns the net change (new - old).
  TAmount Set(THouseKind account, TCurrency currency, TAmount Amount, const std::string& Source);
  // Moves Amount from one house account to another (the ring account's rake
  // to the rake account, say); both rows are queued together. Returns what
  // moved (0 when refused).
  TAmount Transfer(THouseKind from, THouseKind to, TCurrency currency, TAmount Amount, const std::string& Source);
  // Sets the account's balance by moving the difference from (or to) the
  // counter account in one booking; returns the net change of the account.
  TAmount SetFrom(THouseKind account, THouseKind counter, TCurrency currency, TAmount Amount,
                  const std::string& Source);

  TAmount IncMasterBalance(TAmount Amount, const std::string& Source) { return Inc(hkMaster, P, Amount, Source); }
  TAmount IncRingBalance(TAmount Amount, const std::string& Source) { return Inc(hkRing, P, Amount, Source); }
  TAmount IncRakeBalance(TAmount Amount, const std::string& Source) { return Inc(hkRake, P, Amount, Source); }
  TAmount IncTourneyBalance(TAmount Amount, const std::string& Source) { return Inc(hkTourney, P, Amount, Source); }
  TAmount IncFeeBalance(TAmount Amount, const std::string& Source) { return Inc(hkFee, P, Amount, Source); }
  TAmount IncMasterBalance2(TAmount Amount, const std::string& Source) { return Inc(hkMaster, S, Amount, Source); }
  TAmount IncRingBalance2(TAmount Amount, const std::string& Source) { return Inc(hkRing, S, Amount, Source); }
  TAmount IncRakeBalance2(TAmount Amount, const std::string& Source) { return Inc(hkRake, S, Amount, Source); }
  TAmount IncTourneyBalance2(TAmount Amount, const std::string& Source) { return Inc(hkTourney, S, Amount, Source); }
  TAmount IncFeeBalance2(TAmount Amount, const std::string& Source) { return Inc(hkFee, S, Amount, Source); }
  TAmount SetMasterBalance(TAmount Amount, const std::string& Source) { return Set(hkMaster, P, Amount, Source); }
  TAmount SetRingBalance(TAmount Amount, const std::string& Source) { return Set(hkRing, P, Amount, Source); }
  TAmount SetRakeBalance(TAmount Amount, const std::string& Source) { return Set(hkRake, P, Amount, Source); }
  TAmount SetTourneyBalance(TAmount Amount, const std::string& Source) { return Set(hkTourney, P, Amount, Source); }
  TAmount SetFeeBalance(TAmount Amount, const std::string& Source) { return Set(hkFee, P, Amount, Source); }
  TAmount SetMasterBalance2(TAmount Amount, const std::string& Source) { return Set(hkMaster, S, Amount, Source); }
  TAmount SetRingBalance2(TAmount Amount, const std::string& Source) { return Set(hkRing, S, Amount, Source); }
  TAmount SetRakeBalance2(TAmount Amount, const std::string& Source) { return Set(hkRake, S, Amount, Source); }
  TAmount SetTourneyBalance2(TAmount Amount, const std::string& Source) { return Set(hkTourney, S, Amount, Source); }
  TAmount SetFeeBalance2(TAmount Amount, const std::string& Source) { return Set(hkFee, S, Amount, Source); }

  TAmount Balance(THouseKind account, TCurrency currency) const;
  TAmount PlayerBalance(TCurrency currency) const;
  TAmount MasterBalance() const { return Balance(hkMaster, P); }
  TAmount RingBalance() const { return Balance(hkRing, P); }
  TAmount RakeBalance() const { return Balance(hkRake, P); }
  TAmount TourneyBalance() const { return Balance(hkTourney, P); }
  TAmount FeeBalance() const { return Balance(hkFee, P); }
  TAmount MasterBalance2() const { return Balance(hkMaster, S); }
  TAmount RingBalance2() const { return Balance(hkRing, S); }
  TAmount RakeBalance2() const { return Balance(hkRake, S); }
  TAmount TourneyBalance2() const { return Balance(hkTourney, S); }
  TAmount FeeBalance2() const { return Balance(hkFee, S); }
  THouseTotals GetAll() const { return Totals(P); }
  THouseTotals GetAll2() const { return Totals(S); }
  THouseTotals Totals(TCurrency currency) const;

  // Each adds 1, queues the new value and returns it.
  std::int64_t NextHandNumber() override;
  std::int32_t NextTourneyNumber();
  std::int64_t HandNumber() const;
  std::int32_t TourneyNumber() const;

  // "Master", "Ring", "Rake", "Tourney", "Entry Fee", with "2" appended for
  // the secondary currency.
  static std::string Label(THouseKind account, TCurrency currency);

 private:
  friend class TAccountsManager;
  static constexpr TCurrency P = TCurrency::Primary;
  static constexpr TCurrency S = TCurrency::Secondary;

  struct TRowChange {
    THouseKind account;
    TCurrency currency;
    TAmount amount;   // the change booked
    TAmount balance;  // after it
  };

  // Manager side: start every balance at 0, read the House rows.
  void Reset();
  void Load(const std::map<std::string, std::string>& rows);
  // One side of a player booking, under the house lock: the house account
  // changes by houseDelta and the player total by playersDelta; the House row
  // joins the group. Called with the manager's books lock held.
  TRowChange BookLocked(THouseKind account, TCurrency currency, TAmount houseDelta, TAmount playersDelta,
                        std::vector<TDbRequest>& group);
  void AddPlayersLocked(TCurrency currency, TAmount delta);
  static TDbRequest Row(std::string_view name, std::string value);
  void LogInc(const TRowChange& change, const std::string& source) const;

  TAccountsManager& owner_;
  mutable std::shared_mutex Lock;
  std::array<std::array<TAmount, kHouseKinds>, 2> FBalance{};
  std::array<TAmount, 2> FPlayerBalance{};
  std::int64_t FHandNumber = 0;
  std::int32_t FTourneyNumber = 0;
};

}  // namespace vl
