#include "service/wiring.h"

#include "accounts/accounts_manager.h"
#include "accounts/accounts_part.h"
#include "admin/admin_data.h"
#include "core/db/per_operation_store.h"
#include "core/settings/settings_table.h"
#include "integration/callbacks/callbacks_part.h"
#include "integration/mail/email_lists.h"
#include "lang/lang_list.h"
#include "ring/ring_part.h"
#include "rules/hand_text.h"
#include "rules/random.h"
#include "service/stores.h"
#include "service/web_front.h"
#include "sessions/account_requests.h"
#include "sessions/account_services.h"
#include "sessions/login.h"
#include "sessions/player_sessions.h"
#include "sessions/session_links.h"
#include "sessions/sessions_part.h"
#include "sessions/table_directory.h"
#include "sessions/table_lobby.h"
#include "sessions/table_outbox.h"
#include "sessions/table_requests.h"
#include "sessions/test_control.h"
#include "tables/ring_tables.h"
#include "web/connect/blacklist.h"
#include "web/ws/ws_session.h"

namespace vl {

void WireBasics() {
  InitRandom();
  SetLanguageLookup(&LangLookup);
  Settings().SetSaltMaker([] { return RandomHex(4); });
}

std::vector<std::shared_ptr<IServerPart>> WireSystem() {
  std::vector<std::shared_ptr<IServerPart>> parts;

  // Files opened at service start; each keeps its place in the opening order
  // of TServiceStores whatever the order they are registered in.
  RegisterStoreOpener(TEMailLists::kFileName, OpenEMailListsStore);
  RegisterStoreOpener(TBlacklist::kFileName, OpenBlacklistStore);
  RegisterStoreOpener("Accounts.db", [](const std::string& dataFolder) {
    std::string message = OpenAccountsStore(dataFolder);
    // The shuffles number their hands from the stored count once it is loaded.
    if (message.empty()) SetHandNumberSource(&AccountsManager().House());
    return message;
  });
  RegisterStoreOpener("PlayerData.db", OpenPlayerDataStore);
  RegisterStoreOpener("RingGames.db", OpenRingGames);
  // Tournaments keep the games store's form; until they own the file it is
  // only made and checked here.
  RegisterStoreOpener("Tournaments.db", [](const std::string& dataFolder) {
    return OpenOrCreateFile(dataFolder, "Tournaments.db", TDefinitionStore::Tables());
  });
  RegisterStoreOpener(kAdminDataFile, OpenAdminDataStore);

  // Accounts first: every later part books through them.
  parts.push_back(MakeAccountsPart());
  // Ring games, then their tables, then sessions and the lobby: the order in
  // which StartServer validates and starts them.
  parts.push_back(MakeRingGamesPart());
  parts.push_back(MakeRingTablesPart());

  // Player sessions: the test control (only when its environment asks for
  // it), the client commands, the accounts' links to sessions and callbacks,
  // and the registry the WebSocket transport hands player connections to.
  InstallTestControlFromEnvironment();
  BindSessionHandlers();
  BindLoginHandlers();
  BindAccountRequests();
  BindAccountServices();
  // Tables: their messages reach the watching sessions; the sessions find
  // tables through one directory and play through the table requests.
  RingTables().SetDelivery(&SessionOutbox());
  InstallTableDirectory();
  BindTableRequests();
  BindTableLobby();
  InstallSessionLinks();
  SetPlayerSessions(SessionsPtr());
  parts.push_back(MakeSessionsPart());

  // The callback poster starts after the logins broadcaster.
  parts.push_back(MakeCallbacksPart());
  // Client files load at each start; the listeners get the web front as
  // their handler when the service opens them (TVelloran7::ServiceStart).
  parts.push_back(MakeWebFilesPart());
  return parts;
}

}  // namespace vl
