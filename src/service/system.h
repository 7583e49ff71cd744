#pragma once
// The server's object graph, built once. TSystem owns the subsystems' long-
// lived objects (registries, stores, runners) and is the only place they are
// created; every other piece of the server is handed the objects it uses
// (constructor parameters, the parameters of the function that binds its
// handlers, or one small context struct per subsystem) instead of reaching
// for a process-wide accessor.
//
// Use: TVelloran7 builds one TSystem before it wires the parts and keeps it
// until after the service has stopped; members are declared in the order
// they may refer to each other (a member may hold references to the ones
// above it only), so destruction runs from the users to what they use.
//
// Exceptions to that order, kept harmless: the tournament runners tell the
// lobby book (below them) of their steps, and the ring tables and the book
// tell the lobby's game list (below them) of changed rows, through the
// listeners the wiring gives them; every runner and table is closed when the
// service stops (and again, should one be left, before any member is
// destroyed). Likewise the console's links reach the delayed-answer work
// below them and the service itself; they are called only by the consoles'
// commands and threads and by the API, all stopped when the service stops.
//
// Threading: built and torn down on the thread that owns TVelloran7, while
// nothing runs; the objects' own contracts hold once the service runs.

#include "accounts/accounts_manager.h"
#include "admin/admin_data.h"
#include "admin/admin_links.h"
#include "admin/admin_rights.h"
#include "admin/admin_shared.h"
#include "admin/admin_tourney.h"
#include "integration/mail/email_lists.h"
#include "integration/mail/send_mail.h"
#include "lang/language_db.h"
#include "ring/ring_games.h"
#include "service/stores.h"
#include "sessions/game_list.h"
#include "sessions/lobby_lists.h"
#include "sessions/login.h"
#include "sessions/logins.h"
#include "sessions/session_work.h"
#include "sessions/table_directory.h"
#include "sessions/table_outbox.h"
#include "sessions/table_watchers.h"
#include "sessions/tourney_lobby_book.h"
#include "sessions/tourney_outbox.h"
#include "tables/ring_tables.h"
#include "tables/tourney_runners.h"
#include "tourney/tournaments.h"
#include "tourney/tourney_results.h"
#include "web/connect/blacklist.h"
#include "web/connect/connect_data.h"
#include "web/connect/invalid_logins.h"
#include "web/http/http_hooks.h"
#include "web/http/mem_files.h"
#include "web/http/routes.h"
#include "web/ws/ws_server.h"

namespace vl {

class TSystem {
 public:
  TSystem();
  ~TSystem();
  TSystem(const TSystem&) = delete;
  TSystem& operator=(const TSystem&) = delete;

  // ---- Runtime: Language.db, the operator's translations (opened at
  // service start, read into the language strings, saved by the console).
  TLanguageDB languageStore;

  // The database files the service opens at start, with their owners'
  // openers (which capture the members below; they run only while the
  // service starts).
  TServiceStores stores;

  // ---- Connections and logins.
  // The raw HTTP and WS connections: admission, counts and sweeps.
  TConnectData connects;
  // The bad-password block and the pacing of password checks by address.
  TInvalidLogins invalidLogins;
  TPasswordPacing passwordPacing;
  // Blacklist.db and EMailLists.db, loaded at service start.
  TBlacklist blacklist;
  TEMailLists emailLists;

  // The web front: the servable files and the hooks of the routes that other
  // subsystems answer.
  TWebFiles webFiles;
  THttpHooks httpHooks;
  THttpFront HttpFront() { return {webFiles, httpHooks}; }
  // The WebSocket transport's session registries and session carriers.
  TWsFront wsFront;

  // Ring games: the registry, RingGames.db over it and the running tables;
  // then the tables as the sessions see them: who watches each table, the
  // directory over the games and tables, and the tables' delivery to the
  // watching sessions. The tables deliver to the outbox declared after them:
  // ~TSystem closes any table left open before the outbox goes, so that no
  // table thread reaches it afterwards.
  // The last finished hands of every table, ring or tournament.
  THandCache handCache;
  TRingGameList ringGames;
  TRingGamesStore ringGamesStore{ringGames};
  TRingTables ringTables;
  TTableWatchers tableWatchers;
  TTableDirectory tableDirectory{ringGames, ringTables};
  TSessionOutbox sessionOutbox{TSessionTables{tableDirectory, tableWatchers, webFiles}};
  TSessionTables SessionTables() { return {tableDirectory, tableWatchers, webFiles}; }
  TRingAdminContext RingAdmin() { return {ringGames, ringGamesStore, ringTables}; }

  // ---- Tournaments: the definitions and Tournaments.db, the last runs'
  // results, the runs themselves (delivering to the player sessions), the
  // lobby's texts, and what the consoles' and the API's commands work on.
  TTournamentList tournaments;
  TTournamentsStore tournamentsStore{tournaments};
  TTourneyResultsCache tourneyResults;
  TTourneySessionOutbox tourneyOutbox;
  TTourneyRunners tourneyRunners{tournaments, tournamentsStore, tourneyResults, AccountsManager(), handCache};
  TTourneyLobbyBook tourneyLobby{tournaments, &tourneyRunners};
  const TTourneyAdminContext tourneyAdmin{tournaments, tournamentsStore, tourneyRunners, tourneyResults};

  // ---- The lobby's game lists (building from the games, tables and book
  // above, delivering to the player sessions; the tournament work and the
  // ring builder come at wiring) and its list of logged-in players.
  TGameListManager gameList{TGameListWork{nullptr, nullptr, DeliverLobbyVariants}};
  TLoginsManager logins;
  TLobbyLists LobbyLists() { return {gameList, logins}; }

  // The outgoing mail of the sessions and the consoles.
  TMailSender mailSender;

  // ---- The admin consoles: the operators' rights profiles, their console
  // preferences (AdminData.db) and the console's links to the rest of the
  // server (filled by the wiring; see the exception above).
  TAdminRights adminRights;
  TAdminData adminData;
  TAdminLinks adminLinks;

  // The sessions' delayed answers and their mail queue. Their calls use
  // the objects above, so they stop (dropping what still waits) first.
  TSessionWork delayWork{"VL_Delay"};
  TSessionWork mailWork{"VL_SessionMail"};
  TSessionMail SessionMail() { return {mailWork, mailSender}; }

  TLoginGuards LoginGuards() { return {invalidLogins, passwordPacing}; }
};

}  // namespace vl
