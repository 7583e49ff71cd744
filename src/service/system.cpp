#include "service/system.h"

#include "accounts/accounts_manager.h"
#include "core/logs/log_data.h"
#include "core/settings/global_var.h"

namespace vl {

TSystem::TSystem()
    : blacklist(GlobalVar(), LogData()), emailLists(LogData()), ringTables(ringGames, AccountsManager(), handCache) {}

TSystem::~TSystem() {
  // Normally closed by the service's stop already. A runner still open would
  // tell the lobby book of its close, so it goes while the book is there; the
  // ring tables deliver to the sessions' outbox until they are closed.
  tourneyRunners.CloseAll("*System*");
  ringTables.CloseAll(true, "*System*");
  ringTables.SetDelivery(nullptr);
}

}  // namespace vl
