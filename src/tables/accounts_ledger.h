#pragma once
// The chip ledger of the server's tables over the player accounts and the
// house accounts: a buy-in or added chips move from the player's balance of
// the table's currency into the house ring account, a payout back, and a
// hand's rake from the ring account to the rake account. Each is one booking
// of the accounts manager (both sides, the rows, the transaction record).
//
// A debit never overdraws a balance (all or nothing for a buy-in, at most
// what is there for added chips). A booking the accounts refuse (deleted
// account, Accounts.db not loaded) changes nothing and returns false / 0;
// a refused payout is logged as an error so the operator can settle it.
//
// Threading: safe from any table thread; the manager serialises bookings.

#include "accounts/accounts_manager.h"
#include "tables/table_ports.h"

namespace vl {

class TAccountsLedger final : public ITableLedger {
 public:
  TAccountsLedger(TAccountsManager& accounts, TCurrency currency) : accounts_(accounts), currency_(currency) {}

  TAmount Available(const std::string& player) override;
  bool TakeBuyIn(const std::string& player, TAmount amount, const std::string& table) override;
  TAmount TakeAddChips(const std::string& player, TAmount amount, TAmount smallestChip,
                       const std::string& table) override;
  bool PayOut(const std::string& player, TAmount amount, const std::string& table) override;
  void Rake(TAmount amount, const std::string& table) override;
  // An unknown or deleted player's statistics are skipped.
  void CreditRake(const std::string& player, TAmount equal, TAmount proportional) override;
  void MakeDurable() override { accounts_.Flush(); }

 private:
  TAccountsManager& accounts_;
  TCurrency currency_;
};

}  // namespace vl
