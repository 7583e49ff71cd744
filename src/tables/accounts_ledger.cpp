/*
 * Implements the table ledger over the accounts manager. Every money movement is one Book call in
 * the ledger's currency, between a player's account and the house ring account or from ring to
 * rake, and the player's account is saved after a booking.
 */
#include "tables/accounts_ledger.h"

namespace vl {

TAmount TAccountsLedger::Available(const std::string& player) {
  auto acct = accounts_.Accounts().GetKeyObject(player);
  // Returns -1 for an unknown or deleted player, which keeps them apart from a zero balance.
  if (!acct || acct->Deleted()) return -1;
  return acct->Balance(currency_);
}

bool TAccountsLedger::TakeBuyIn(const std::string& player, TAmount amount, const std::string& table) {
  auto acct = accounts_.Accounts().GetKeyObject(player);
  // A buy-in below the cent could never be taken exactly.
  if (!acct || amount <= 0 || RoundToCents(amount) != amount) return false;
  // negSkip takes all or nothing.
  const TBookingResult taken =
      accounts_.Book({*acct, TLedgerSide(hkRing, player + " joins " + table), currency_, amount, table, negSkip});
  // The account is saved whether or not the booking succeeded.
  acct->SaveAccount();
  // A buy-in counts only when it was booked and the full amount moved.
  return taken.Booked() && taken.moved == amount;
}

TAmount TAccountsLedger::TakeAddChips(const std::string& player, TAmount amount, TAmount smallestChip,
                                      const std::string& table) {
  auto acct = accounts_.Accounts().GetKeyObject(player);
  if (!acct || amount <= 0) return 0;
  // The request is capped at the balance and rounded down to the smallest chip: 2500 asked, 1730
  // held and a chip of 25 give 1725.
  TAmount want = std::min(amount, acct->Balance(currency_));
  if (smallestChip > 0) want -= want % smallestChip;
  if (want <= 0) return 0;
  // The house ring account receives exactly what the balance gave.
  const TBookingResult taken =
      accounts_.Book({*acct, TLedgerSide(hkRing, player + " adds chips at " + table), currency_, want, table, negSkip});
  acct->SaveAccount();
  // Returns what actually moved, which can be less than asked.
  return taken.Booked() ? taken.moved : 0;
}

bool TAccountsLedger::PayOut(const std::string& player, TAmount amount, const std::string& table) {
  auto acct = accounts_.Accounts().GetKeyObject(player);
  bool ok = false;
  if (acct) {
    // Without negSkip, any booking that is not refused counts as paid.
    ok = accounts_.Book({TLedgerSide(hkRing, player + " leaves " + table), *acct, currency_, amount, table})
             .NotRefused();
    if (ok) acct->SaveAccount();
  }
  // An unknown player or a refused booking logs the amount left in the ring account.
  if (!ok)
    accounts_.Log().AddError("Payout refused for " + player + " leaving " + table + ": " + FormatAmount(amount) +
                             " stays in the ring account");
  return ok;
}

void TAccountsLedger::Rake(TAmount amount, const std::string& table) {
  // Zero or negative rake books nothing.
  if (amount <= 0) return;
  // A refusal is logged by the books; the rake then stays in the ring account.
  (void)accounts_.Book({hkRing, hkRake, currency_, amount, "Rake from " + table});
}

void TAccountsLedger::CreditRake(const std::string& player, TAmount equal, TAmount proportional) {
  auto acct = accounts_.Accounts().GetKeyObject(player);
  if (!acct || acct->Deleted()) return;
  // Adds the equal and proportional rake shares to the player's statistics, with zero for the
  // third field.
  acct->AddStats(currency_, {equal, proportional, 0});
  acct->SaveAccount();
}

}  // namespace vl
