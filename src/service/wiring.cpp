#include "service/wiring.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "accounts/accounts_manager.h"
#include "accounts/accounts_part.h"
#include "admin/admin_commands.h"
#include "api/api_server.h"
#include "admin/admin_data.h"
#include "admin/admin_links.h"
#include "core/helpers/strings.h"
#include "admin/admin_rights.h"
#include "admin/admin_session.h"
#include "admin/admin_status.h"
#include "admin/admin_tourney.h"
#include "core/db/per_operation_store.h"
#include "core/helpers/escape.h"
#include "core/logs/log_data.h"
#include "core/settings/settings_table.h"
#include "integration/callbacks/callbacks_part.h"
#include "integration/mail/email_lists.h"
#include "lang/lang_list.h"
#include "protocol/table_messages.h"
#include "ring/ring_part.h"
#include "tourney/tournaments.h"
#include "rules/hand_text.h"
#include "rules/random.h"
#include "service/registry_file.h"
#include "service/server.h"
#include "service/stores.h"
#include "service/system.h"
#include "service/web_front.h"
#include "sessions/account_requests.h"
#include "sessions/account_services.h"
#include "sessions/console_messages.h"
#include "sessions/lobby_lists.h"
#include "sessions/login.h"
#include "sessions/player_session.h"
#include "sessions/player_sessions.h"
#include "sessions/session_hooks.h"
#include "sessions/session_links.h"
#include "sessions/session_work.h"
#include "sessions/sessions_part.h"
#include "sessions/table_directory.h"
#include "sessions/table_lobby.h"
#include "sessions/table_outbox.h"
#include "sessions/tourney_outbox.h"
#include "sessions/table_requests.h"
#include "sessions/table_watchers.h"
#include "sessions/test_control.h"
#include "tables/ring_tables.h"
#include "tables/tourney_runners.h"
#include "web/connect/blacklist.h"
#include "web/http/mem_files.h"
#include "web/ws/ws_session.h"

namespace vl {

void WireBasics() {
  InitRandom();
  SetLanguageLookup(&LangLookup);
  Settings().SetSaltMaker([] { return RandomHex(4); });
}

std::vector<std::shared_ptr<IServerPart>> WireSystem(TSystem& system) {
  std::vector<std::shared_ptr<IServerPart>> parts;

  // Files opened at service start; each keeps its place in the opening order
  // of the service's stores whatever the order they are registered in.
  system.stores.Register(TEMailLists::kFileName,
                         [&lists = system.emailLists](const std::string& dataFolder) { return lists.Load(dataFolder); });
  system.stores.Register(TBlacklist::kFileName,
                         [&blacklist = system.blacklist](const std::string& dataFolder) { return blacklist.Load(dataFolder); });
  system.stores.Register("Accounts.db", [](const std::string& dataFolder) {
    std::string message = OpenAccountsStore(dataFolder);
    // The shuffles number their hands from the stored count once it is loaded.
    if (message.empty()) SetHandNumberSource(&AccountsManager().House());
    return message;
  });
  system.stores.Register("PlayerData.db", OpenPlayerDataStore);
  system.stores.Register("RingGames.db", [&system](const std::string& dataFolder) {
    return OpenRingGames(system.ringGames, system.ringGamesStore, dataFolder);
  });
  system.stores.Register("Tournaments.db", [&system](const std::string& dataFolder) {
    return OpenTournaments(system.tournaments, system.tournamentsStore, dataFolder);
  });
  system.stores.Register(kAdminDataFile,
                         [&data = system.adminData](const std::string& dataFolder) { return data.Open(dataFolder); });

  // Accounts first: every later part books through them.
  parts.push_back(MakeAccountsPart());
  // Ring games, then their tables, then sessions and the lobby: the order in
  // which StartServer validates and starts them.
  parts.push_back(MakeRingGamesPart(system.ringGames));
  parts.push_back(MakeRingTablesPart(system.ringTables, system.ringGames));
  parts.push_back(std::make_shared<TTourneyRunnersPart>(system.tourneyRunners, system.tournaments));

  // Player sessions: the test control (only when its environment asks for
  // it), the client commands, the accounts' links to sessions and callbacks,
  // and the registry the WebSocket transport hands player connections to.
  InstallTestControlFromEnvironment();
  BindSessionHandlers(system.blacklist);
  BindLoginHandlers({system.blacklist, system.LoginGuards(), system.delayWork, system.SessionMail()});
  BindAccountRequests();
  BindAccountServices(system.SessionMail());
  // Tables: their messages reach the watching sessions; the sessions find
  // tables through one directory and play through the table requests.
  system.ringTables.SetDelivery(&system.sessionOutbox);
  system.ringTables.SetGraphicResolver(
      [&files = system.webFiles](const std::string& path) { return files.TableImageFor(path); });
  InstallTableDirectory(system.tableDirectory);
  BindTableRequests(system.SessionTables());
  // Tournaments: the runners' tables reach the watching sessions, the
  // directory finds their tables, the lobby requests and lists read the book.
  system.tourneyOutbox.Attach(system.SessionTables());
  system.tourneyRunners.SetDelivery(&system.tourneyOutbox);
  system.tableDirectory.SetTourneys(system.tournaments, system.tourneyRunners);
  BindTableLobby(system.tourneyLobby, system.tableDirectory);
  InstallSessionLinks(system.httpHooks, AccountsManager());
  system.wsFront.Hosts().SetPlayerSessions(SessionsPtr());
  parts.push_back(MakeSessionsPart(system.delayWork, system.mailWork));
  // The lobby's game lists and logins list follow the tables and sessions.
  InstallLobbyLists(system.LobbyLists(), system.tourneyLobby, system.tourneyRunners, system.ringTables, system.ringGames,
                    system.tableWatchers);
  parts.push_back(MakeLobbyPart(system.LobbyLists()));

  // The callback poster starts after the logins broadcaster.
  parts.push_back(MakeCallbacksPart());
  // Client files load at each start; the listeners get the web front as
  // their handler when the service opens them (TVelloran7::ServiceStart).
  parts.push_back(MakeWebFilesPart(system.webFiles));
  // Last: the consoles' status once everything else is online or offline.
  parts.push_back(std::make_shared<TAdminStatusPart>(system.adminLinks));
  return parts;
}

void WireAdmin(TVelloran7& server, const std::string& registryPath) {
  TSystem& system = server.System();
  TAdminLinks links;
  links.postDelayed = [&delayWork = system.delayWork](std::function<void()> call, std::uint64_t delayMs) {
    delayWork.Post(std::move(call), delayMs);
  };
  links.saveAdminHash = [registryPath](const std::string& hash) {
    TRegistryFile registry(registryPath);
    registry.Load();
    registry.Set("AdminHash", hash);
    registry.Save();
  };
  links.startServer = [&server] { return server.StartServer(); };
  links.stopServer = [&server](bool force) { return server.StopServer(force); };
  links.onlineSinceUtc = [&server] { return server.Running() ? server.OnlineSinceUtc() : TDateTime{0}; };
  links.loginCount = [] { return Sessions().LoggedInCount(); };
  const TRingTables& ringTables = server.System().ringTables;
  links.filledSeats = [&ringTables] {
    int seated = 0;
    for (const auto& table : ringTables.All()) seated += table->Counts().seated;
    return seated;
  };
  links.tourneyFigures = [&server] { return TourneyFigures(server.System().tourneyAdmin); };
  links.runningRing = [&ringTables] {
    auto tables = ringTables.All();
    return static_cast<int>(std::count_if(tables.begin(), tables.end(), [](const auto& table) {
      return table->Status() == rsRunning || table->Status() == rsCloseHand;
    }));
  };
  auto values = [](const TPlayerSession& session) {
    TConnSessionValues v;
    v.sessionID = session.GetID();
    const TSessionIdentity identity = session.Identity();
    v.status = identity.status;
    v.player = identity.player;
    v.language = identity.language;
    v.pc = identity.pc;
    v.ip = session.GetIP();
    v.proxy = session.GetProxyIP();
    v.created = session.GetCreated();
    v.loggedIn = identity.loggedIn;
    v.lastAction = identity.lastAction;
    v.packetsIn = session.GetPacketsIn();
    v.packetsOut = session.Outbox().PacketsOut();
    return v;
  };
  links.connections = [values] {
    std::vector<TConnSessionValues> out;
    for (const auto& session : Sessions().Snapshot()) out.push_back(values(*session));
    return out;
  };
  links.connectionValues = [values](const std::string& id) -> std::optional<TConnSessionValues> {
    auto session = Sessions().Get(id);
    if (!session) return std::nullopt;
    return values(*session);
  };
  links.messageConnection = MessageSession;
  links.terminateConnection = [](const std::string& id) { return Sessions().Terminate(id); };
  links.debugConnection = DebugSession;
  links.searchPlayer = [](const std::string& player) { return PlayerSearchText("Administrator", player, 0); };
  links.permissionsChanged = [&server](const std::string& player) {
    if (server.Running()) TellPermissions(player);
  };
  links.lobbyChat = OperatorLobbyChat;
  links.tableChat = [tables = server.System().SessionTables()](const std::string& kind, const std::string& table,
                                                               const std::string& message) {
    OperatorTableChat(tables, kind, table, message);
  };
  system.adminLinks = std::move(links);
  UpdateSessionHooks([](TSessionHooks& hooks) { hooks.debugToAdmin = SendConnectionDebug; });

  system.adminRights.InitKeys();
  system.adminRights.LoadProfiles();
  InstallAdminSessions({system.blacklist, system.emailLists, system.mailSender, system.LoginGuards(),
                        system.adminRights, system.adminData, system.adminLinks, system.languageStore},
                       system.tourneyAdmin, system.RingAdmin());
  system.wsFront.Hosts().SetAdminSessions(AdminSessionsPtr());
  system.httpHooks.SetAdminDownloads(MakeConsoleDownloads());
  InstallLogFeed();
  StartAdminThreads(system.adminLinks);
  RefreshStatus(system.adminLinks);
}

namespace {

// Starts the operator's command through the shell in a session of its own,
// so that it outlives the server it may stop; "" or why it did not start.
std::string RunDetached(const std::string& command) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, "/bin/sh", nullptr, &attr, const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::string("Could not run the restart command: ") + std::strerror(rc);
  // Reaped when it ends, so that no zombie is left behind.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace

void WireApi(TVelloran7& server, const std::string& registryPath) {
  TSystem& system = server.System();
  TRegistryFile registry(registryPath);
  try {
    registry.Load();
  } catch (const std::exception& e) {
    LogData().AddError(std::string("API: registry file not read: ") + e.what());
  }
  // Only the operator's registry file names the command: the API itself
  // can never choose what the machine runs.
  const std::string command(Trim(registry.GetOr("RebootCommand", "")));
  TApiContext context{
      .reboot = [command]() -> std::string {
        if (command.empty()) return "No restart command configured (RebootCommand in the registry file)";
        return RunDetached(command);
      },
      .tourneys = system.tourneyAdmin,
      .blacklist = system.blacklist,
      .guards = system.LoginGuards(),
      .ring = system.RingAdmin(),
      .tables = system.SessionTables(),
      .hands = system.handCache,
      .links = system.adminLinks,
  };
  InstallHttpApi(system.httpHooks, std::move(context));
}

}  // namespace vl
