#pragma once
// The accounts' share of the service: Accounts.db and PlayerData.db opened in
// their place at service start, the game server kept offline while
// Accounts.db is not loaded, old transactions expired at each game-server
// start, every modified account saved when the service stops.

#include <memory>
#include <string>

#include "core/lifecycle/server_part.h"

namespace vl {

class TAccountsManager;
class TPlayerData;

class TAccountsPart final : public IServerPart {
 public:
  TAccountsPart(TAccountsManager& accounts, TPlayerData& playerData) : accounts_(accounts), playerData_(playerData) {}

  // "Accounts.db is not loaded (" + why + "): the game server cannot start".
  std::string StoresReady() override;
  void ExpireOld() override;
  void ServiceStopping() override;

 private:
  TAccountsManager& accounts_;
  TPlayerData& playerData_;
};

// Openers of Accounts.db and PlayerData.db for the service's opening order
// ("" or the version message; they raise when the file cannot be opened).
std::string OpenAccountsStore(const std::string& dataFolder);
std::string OpenPlayerDataStore(const std::string& dataFolder);

std::shared_ptr<IServerPart> MakeAccountsPart();

}  // namespace vl
