#include "service/parts.h"

#include "accounts/accounts_part.h"
#include "integration/callbacks/callbacks_part.h"
#include "integration/mail/email_lists.h"
#include "ring/ring_part.h"
#include "tables/ring_tables.h"
#include "service/server.h"
#include "service/stores.h"
#include "sessions/sessions_part.h"
#include "web/connect/blacklist.h"
#include "service/web_front.h"

namespace vl {

std::vector<std::shared_ptr<IServerPart>> MakeServerParts() {
  std::vector<std::shared_ptr<IServerPart>> parts;
  RegisterStoreOpener(TEMailLists::kFileName, OpenEMailListsStore);
  RegisterStoreOpener(TBlacklist::kFileName, OpenBlacklistStore);
  RegisterStoreOpener("Accounts.db", OpenAccountsStore);
  RegisterStoreOpener("PlayerData.db", OpenPlayerDataStore);
  parts.push_back(MakeAccountsPart());
  // Ring games, then tournaments, then sessions and the lobby: the order in
  // which StartServer validates and starts them.
  RegisterStoreOpener("RingGames.db", OpenRingGames);
  parts.push_back(MakeRingGamesPart());
  parts.push_back(MakeRingTablesPart());
  parts.push_back(MakeSessionsPart());
  // The callback poster starts after the logins broadcaster.
  parts.push_back(MakeCallbacksPart());
  parts.push_back(MakeWebFilesPart());
  return parts;
}

}  // namespace vl
