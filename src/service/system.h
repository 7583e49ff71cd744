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
// Threading: built and torn down on the thread that owns TVelloran7, while
// nothing runs; the objects' own contracts hold once the service runs.

#include "admin/admin_shared.h"
#include "ring/ring_games.h"
#include "sessions/table_directory.h"
#include "sessions/table_outbox.h"
#include "sessions/table_watchers.h"
#include "tables/ring_tables.h"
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
  TRingGameList ringGames;
  TRingGamesStore ringGamesStore{ringGames};
  TRingTables ringTables;
  TTableWatchers tableWatchers;
  TTableDirectory tableDirectory{ringGames, ringTables};
  TSessionOutbox sessionOutbox{TSessionTables{tableDirectory, tableWatchers}};
  TSessionTables SessionTables() { return {tableDirectory, tableWatchers}; }
  TRingAdminContext RingAdmin() { return {ringGames, ringGamesStore, ringTables}; }
};

}  // namespace vl
