#pragma once
// The site's own chip accounts (master, ring, rake, tournament and entry fee,
// each in both currencies), the totals of all player balances, and the two
// running numbers for hands and tournaments. Owned by the accounts manager;
// every change queues its House row through the accounts writer.
//
// The balances here are one side of the manager's bookings (Book): a house
// account changes only together with its other side, in one booking. This
// class reads them and keeps the running numbers.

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

  TAmount Balance(THouseKind account, TCurrency currency) const;
  TAmount PlayerBalance(TCurrency currency) const;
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
