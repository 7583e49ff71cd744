#include "tables/accounts_ledger.h"

namespace vl {

TAmount TAccountsLedger::Available(const std::string& player) {
  auto acct = accounts_.Accounts().GetKeyObject(player);
  if (!acct || acct->Deleted()) return -1;
  return acct->GetBalance(currency_);
}

bool TAccountsLedger::TakeBuyIn(const std::string& player, TAmount amount, const std::string& table) {
  auto acct = accounts_.Accounts().GetKeyObject(player);
  if (!acct || amount <= 0) return false;
  const THouseSide ring(hkRing, player + " joins " + table);
  const TAmount taken = currency_ == TCurrency::Primary ? acct->DecBalance(amount, table, negSkip, ring)
                                                        : acct->DecBalance2(amount, table, negSkip, ring);
  if (taken != amount && taken > 0) {
    // negSkip takes all or nothing; never keep a part.
    if (currency_ == TCurrency::Primary) acct->IncBalance(taken, table, THouseSide(hkRing));
    else acct->IncBalance2(taken, table, THouseSide(hkRing));
    return false;
  }
  acct->SaveAccount();
  return taken == amount;
}

TAmount TAccountsLedger::TakeAddChips(const std::string& player, TAmount amount, TAmount smallestChip,
                                      const std::string& table) {
  auto acct = accounts_.Accounts().GetKeyObject(player);
  if (!acct || amount <= 0) return 0;
  TAmount want = std::min(amount, acct->GetBalance(currency_));
  if (smallestChip > 0) want -= want % smallestChip;
  if (want <= 0) return 0;
  // The house ring account receives exactly what the balance gave.
  const THouseSide ring(hkRing, player + " adds chips at " + table);
  const TAmount taken = currency_ == TCurrency::Primary ? acct->DecBalance(want, table, negSkip, ring)
                                                        : acct->DecBalance2(want, table, negSkip, ring);
  acct->SaveAccount();
  return taken;
}

bool TAccountsLedger::PayOut(const std::string& player, TAmount amount, const std::string& table) {
  auto acct = accounts_.Accounts().GetKeyObject(player);
  bool ok = false;
  if (acct) {
    const THouseSide ring(hkRing, player + " leaves " + table);
    ok = currency_ == TCurrency::Primary ? acct->IncBalance(amount, table, ring)
                                         : acct->IncBalance2(amount, table, ring);
    if (ok) acct->SaveAccount();
  }
  if (!ok)
    accounts_.Log().AddError("Payout refused for " + player + " leaving " + table + ": " + FormatAmount(amount) +
                             " stays in the ring account");
  return ok;
}

void TAccountsLedger::Rake(TAmount amount, const std::string& table) {
  if (amount <= 0) return;
  accounts_.House().Transfer(hkRing, hkRake, currency_, amount, "Rake from " + table);
}

void TAccountsLedger::CreditRake(const std::string& player, TAmount equal, TAmount proportional) {
  auto acct = accounts_.Accounts().GetKeyObject(player);
  if (!acct || acct->Deleted()) return;
  if (currency_ == TCurrency::Primary) acct->IncRake(equal, proportional);
  else acct->IncRake2(equal, proportional);
  acct->SaveAccount();
}

}  // namespace vl
