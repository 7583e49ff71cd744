#pragma once
// The tournaments' bank over the player accounts and the house accounts:
// an entry (buy-in with its bounty, and the fee), a rebuy or an add-on is
// one debit of the player's balance into the house tournament account,
// whole or nothing, the fee then moved on to the house fee account; a
// refund reverses exactly what the entry took; prizes and bounties go from
// the tournament account to the balance. Tickets are taken from and given
// back to the account's ticket list.
//
// Every movement is one booking of the accounts' single booking function
// (TAccountsManager::Book). The player's side is named "<tourney> reg"
// (unreg, rebuy, add-on, prize, bounty), the house side "<player> reg
// <tourney>" ("<player> prize from <tourney>", "... bounty from ..."); a
// ticket taken or given is named by the tournament.
//
// Threading: safe from any runner's strand; the manager serialises bookings.

#include <string>
#include <string_view>

#include "accounts/accounts_manager.h"
#include "tables/tourney_ports.h"

namespace vl {

class TAccountsTourneyBank final : public ITourneyBank {
 public:
  TAccountsTourneyBank(TAccountsManager& accounts, TCurrency currency) : accounts_(accounts), currency_(currency) {}

  bool HasTicket(const std::string& player, const std::string& ticket) override;
  bool Register(const std::string& player, const TEntryPayment& payment, const std::string& tourney) override;
  bool Refund(const std::string& player, const TEntryPayment& paid, const std::string& tourney) override;
  bool Rebuy(const std::string& player, TAmount cost, TAmount fee, const std::string& tourney) override;
  bool AddOn(const std::string& player, TAmount cost, TAmount fee, const std::string& tourney) override;
  bool PayPrize(const std::string& player, TAmount amount, const std::string& ticket,
                const std::string& tourney) override;
  bool PayBounty(const std::string& player, TAmount amount, const std::string& tourney) override;

 private:
  // What a booking's two sides are named by in the transactions: the
  // player's account, and the house accounts.
  struct TSources {
    std::string account, house;
  };
  static TSources Sources(const std::string& player, std::string_view what, const std::string& tourney);
  // Takes cost + fee whole into the tournament account, then the fee on to
  // the fee account.
  bool Take(const std::string& player, TAmount cost, TAmount fee, const TSources& sources);
  bool Pay(const std::string& player, TAmount amount, const TSources& sources);

  TAccountsManager& accounts_;
  TCurrency currency_;
};

}  // namespace vl
