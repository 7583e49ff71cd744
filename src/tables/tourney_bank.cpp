#include "tables/tourney_bank.h"

namespace vl {

bool TAccountsTourneyBank::HasTicket(const std::string& player, const std::string& ticket) {
  auto acct = accounts_.Accounts().GetKeyObject(player);
  return acct && !acct->Deleted() && acct->HasTicket(ticket) > 0;
}

bool TAccountsTourneyBank::Take(const std::string& player, TAmount cost, TAmount fee, const std::string& source) {
  auto acct = accounts_.Accounts().GetKeyObject(player);
  if (!acct || acct->Deleted() || cost < 0 || fee < 0) return false;
  const TAmount total = cost + fee;
  if (total == 0) return true;
  // negSkip: the whole amount or nothing, never what happens to be there.
  const TBookingResult taken =
      accounts_.Book({*acct, TLedgerSide(hkTourney, player + " " + source), currency_, total, source, negSkip});
  if (!taken.Booked() || taken.moved != total) {
    if (taken.Booked() && taken.moved > 0)
      (void)accounts_.Book({hkTourney, *acct, currency_, taken.moved, source});
    return false;
  }
  if (fee > 0) (void)accounts_.Book({hkTourney, hkFee, currency_, fee, "Fee " + source});
  return true;
}

bool TAccountsTourneyBank::Pay(const std::string& player, TAmount amount, const std::string& source) {
  if (amount <= 0) return true;
  auto acct = accounts_.Accounts().GetKeyObject(player);
  const bool ok =
      acct && accounts_.Book({TLedgerSide(hkTourney, player + " " + source), *acct, currency_, amount, source}).Booked();
  if (!ok)
    accounts_.Log().AddError("Tournament payment refused for " + player + " (" + source + "): " +
                             FormatAmount(amount) + " stays in the tournament account");
  return ok;
}

bool TAccountsTourneyBank::Register(const std::string& player, const TEntryPayment& payment,
                                    const std::string& tourney) {
  if (!payment.ticket.empty()) {
    auto acct = accounts_.Accounts().GetKeyObject(player);
    if (!acct || acct->Deleted() || !acct->DeleteTicket(payment.ticket, "Register " + tourney)) return false;
    acct->SaveAccount();
    return true;
  }
  return Take(player, payment.buyIn, payment.fee, "registers for " + tourney);
}

bool TAccountsTourneyBank::Refund(const std::string& player, const TEntryPayment& paid, const std::string& tourney) {
  if (!paid.ticket.empty()) {
    auto acct = accounts_.Accounts().GetKeyObject(player);
    if (!acct || !acct->AddTicket(paid.ticket, "Refund " + tourney)) {
      accounts_.Log().AddError("Ticket refund refused for " + player + " (" + tourney + "): " + paid.ticket);
      return false;
    }
    acct->SaveAccount();
    return true;
  }
  if (paid.fee > 0) (void)accounts_.Book({hkFee, hkTourney, currency_, paid.fee, "Fee refund " + tourney});
  return Pay(player, paid.buyIn + paid.fee, "refund from " + tourney);
}

bool TAccountsTourneyBank::Rebuy(const std::string& player, TAmount cost, TAmount fee, const std::string& tourney) {
  return Take(player, cost, fee, "rebuys in " + tourney);
}

bool TAccountsTourneyBank::AddOn(const std::string& player, TAmount cost, TAmount fee, const std::string& tourney) {
  return Take(player, cost, fee, "adds on in " + tourney);
}

bool TAccountsTourneyBank::PayPrize(const std::string& player, TAmount amount, const std::string& ticket,
                                    const std::string& tourney) {
  if (!ticket.empty()) {
    // A closed account takes neither part: refused whole, so that a payment
    // tried again later gives the ticket once.
    auto acct = accounts_.Accounts().GetKeyObject(player);
    if (!acct || acct->Deleted() || !acct->AddTicket(ticket, "Prize " + tourney)) return false;
    acct->SaveAccount();
  }
  return Pay(player, amount, "prize from " + tourney);
}

bool TAccountsTourneyBank::PayBounty(const std::string& player, TAmount amount, const std::string& tourney) {
  return Pay(player, amount, "bounty from " + tourney);
}

}  // namespace vl
