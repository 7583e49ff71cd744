#include "service/system.h"

#include "accounts/accounts_manager.h"

namespace vl {

TSystem::TSystem() : ringTables(ringGames, AccountsManager()) {}

TSystem::~TSystem() {
  // The tables deliver to the sessions' outbox until they are closed.
  ringTables.CloseAll(true, "*System*");
  ringTables.SetDelivery(nullptr);
}

}  // namespace vl
