/*
 * Ties Accounts.db and PlayerData.db to the service's life: opening each store, keeping the game
 * server offline until Accounts.db is loaded, expiring old transactions, and saving and flushing
 * accounts when the service stops.
 */
#include "accounts/accounts_part.h"

#include "accounts/accounts_manager.h"
#include "accounts/player_data.h"

namespace vl {

std::string TAccountsPart::StoresReady() {
  if (accounts_.DBReady()) return {};
  return "Accounts.db is not loaded (" + accounts_.LoadMessage() + "): the game server cannot start";
}

void TAccountsPart::ExpireOld() { playerData_.ExpireTransactions(); }

void TAccountsPart::ServiceStopping() {
  // Queues only the modified accounts' rows; the two flushes that follow put them and the queued
  // transaction lines on disk.
  accounts_.SaveAccounts(false);
  // On disk before the service reports it has stopped.
  accounts_.Flush();
  playerData_.Flush();
}

std::string OpenAccountsStore(const std::string& dataFolder) {
  return AccountsManager().LoadAccounts(dataFolder);
}

std::string OpenPlayerDataStore(const std::string& dataFolder) { return PlayerData().OpenDB(dataFolder); }

std::shared_ptr<IServerPart> MakeAccountsPart() {
  return std::make_shared<TAccountsPart>(AccountsManager(), PlayerData());
}

}  // namespace vl
