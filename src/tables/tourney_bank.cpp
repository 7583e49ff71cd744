/*
 * Books tournament money and tickets against player accounts. Entry, rebuy and add-on money goes
 * from the player into the house tournament account, with the fee moved on to the fee account;
 * refunds, prizes and bounties come back out of it. A ticket stands in for money at registration
 * and refund, and a prize can add one. Take and Pay are the money steps the other methods call,
 * each naming both sides with the texts Sources builds.
 */
#include "tables/tourney_bank.h"

namespace vl {

bool TAccountsTourneyBank::HasTicket(const std::string& player, const std::string& ticket) {
  auto acct = accounts_.Accounts().GetKeyObject(player);
  return acct && !acct->Deleted() && acct->HasTicket(ticket) > 0;
}

// The texts each side of a booking is named by: the account's "<tourney>
// <what>", the house accounts' "<player> <what> <tourney>".
TAccountsTourneyBank::TSources TAccountsTourneyBank::Sources(const std::string& player, std::string_view what,
                                                             const std::string& tourney) {
  // For player P, action "reg" and tourney T this gives "T reg" on the account side and "P reg T"
  // on the house side.
  return {tourney + " " + std::string(what), player + " " + std::string(what) + " " + tourney};
}

bool TAccountsTourneyBank::Take(const std::string& player, TAmount cost, TAmount fee, const TSources& sources) {
  auto acct = accounts_.Accounts().GetKeyObject(player);
  // Negative parts are refused; a zero total succeeds without booking, so a free entry leaves no
  // transaction line.
  if (!acct || acct->Deleted() || cost < 0 || fee < 0) return false;
  const TAmount total = cost + fee;
  if (total == 0) return true;
  // Short of it: refused here, without a transaction line of nothing taken.
  // The booking below stays the guard against a balance that changed since.
  if (acct->Balance(currency_) < total) return false;
  // negSkip: the whole amount or nothing, never what happens to be there.
  const TBookingResult taken = accounts_.Book(
      {TLedgerSide(*acct, sources.account), TLedgerSide(hkTourney, sources.house), currency_, total, "", negSkip});
  // A booking that moved only part is undone by moving that part back, so the player ends with
  // either all or none of the total taken.
  if (!taken.Booked() || taken.moved != total) {
    if (taken.Booked() && taken.moved > 0)
      (void)accounts_.Book({TLedgerSide(hkTourney, sources.house), TLedgerSide(*acct, sources.account), currency_,
                            taken.moved, ""});
    return false;
  }
  // The fee goes on from the tournament account to the fee account, leaving only the cost there;
  // the result of this booking is ignored.
  if (fee > 0) (void)accounts_.Book({hkTourney, hkFee, currency_, fee, sources.house});
  return true;
}

bool TAccountsTourneyBank::Pay(const std::string& player, TAmount amount, const TSources& sources) {
  // Nothing to pay counts as success.
  if (amount <= 0) return true;
  auto acct = accounts_.Accounts().GetKeyObject(player);
  const bool ok = acct && accounts_
                              .Book({TLedgerSide(hkTourney, sources.house), TLedgerSide(*acct, sources.account),
                                     currency_, amount, ""})
                              .Booked();
  // On refusal the amount remains in the house tournament account and only a log line records it.
  if (!ok)
    accounts_.Log().AddError("Tournament payment refused for " + player + " (" + sources.house + "): " +
                             FormatAmount(amount) + " stays in the tournament account");
  return ok;
}

bool TAccountsTourneyBank::Register(const std::string& player, const TEntryPayment& payment,
                                    const std::string& tourney) {
  // A ticket entry deletes the ticket instead of taking money; the account is saved only after the
  // deletion succeeded.
  if (!payment.ticket.empty()) {
    auto acct = accounts_.Accounts().GetKeyObject(player);
    if (!acct || acct->Deleted() || !acct->DeleteTicket(payment.ticket, tourney)) return false;
    acct->SaveAccount();
    return true;
  }
  return Take(player, payment.buyIn, payment.fee, Sources(player, "reg", tourney));
}

bool TAccountsTourneyBank::Refund(const std::string& player, const TEntryPayment& paid, const std::string& tourney) {
  if (!paid.ticket.empty()) {
    auto acct = accounts_.Accounts().GetKeyObject(player);
    if (!acct || !acct->AddTicket(paid.ticket, tourney)) {
      accounts_.Log().AddError("Ticket refund refused for " + player + " (" + tourney + "): " + paid.ticket);
      return false;
    }
    acct->SaveAccount();
    return true;
  }
  const TSources sources = Sources(player, "unreg", tourney);
  // The fee first returns from the fee account to the tournament account, so Pay can refund buy-in
  // plus fee from one account; e.g. buy-in 100 and fee 10 pay back 110.
  if (paid.fee > 0) (void)accounts_.Book({hkFee, hkTourney, currency_, paid.fee, sources.house});
  return Pay(player, paid.buyIn + paid.fee, sources);
}

bool TAccountsTourneyBank::Rebuy(const std::string& player, TAmount cost, TAmount fee, const std::string& tourney) {
  return Take(player, cost, fee, Sources(player, "rebuy", tourney));
}

bool TAccountsTourneyBank::AddOn(const std::string& player, TAmount cost, TAmount fee, const std::string& tourney) {
  return Take(player, cost, fee, Sources(player, "add-on", tourney));
}

bool TAccountsTourneyBank::PayPrize(const std::string& player, TAmount amount, const std::string& ticket,
                                    const std::string& tourney) {
  if (!ticket.empty()) {
    // A closed account takes neither part: refused whole, so that a payment
    // tried again later gives the ticket once.
    auto acct = accounts_.Accounts().GetKeyObject(player);
    if (!acct || acct->Deleted() || !acct->AddTicket(ticket, tourney)) return false;
    acct->SaveAccount();
  }
  // Prize labels are built here rather than by Sources: "<tourney> prize" on the account side and
  // "<player> prize from <tourney>" on the house side.
  return Pay(player, amount, {tourney + " prize", player + " prize from " + tourney});
}

// Bounties use the same label pattern as prizes, with "bounty" in place of "prize".
bool TAccountsTourneyBank::PayBounty(const std::string& player, TAmount amount, const std::string& tourney) {
  return Pay(player, amount, {tourney + " bounty", player + " bounty from " + tourney});
}

}  // namespace vl
