#pragma once
// The lobby lists inside the game server: the session hooks and client
// commands that send the game lists and the logins list, the ring tables'
// notices of changed rows, and the server part that runs the two list
// threads ("VL_GameList" from the lobby's start, "VL_Logins" with the other
// online threads) while the game server is online.
//
// Use: the server owns one game list manager and one logins manager
// (service/system.h); the wiring installs the lists over them and adds the
// part. Threading: InstallLobbyLists at wiring, before the service starts.

#include <memory>

#include "ring/ring_games.h"

namespace vl {

class IServerPart;
class TGameListManager;
class TLoginsManager;
class TTourneyLobbyBook;
class TTourneyRunners;
class TRingTables;
class TTableWatchers;

// The two managers of the lobby's lists.
struct TLobbyLists {
  TGameListManager& games;
  TLoginsManager& logins;
};

// Points the session hooks, the client commands "RingGameLobby",
// "TournamentLobby", "Logins" and "RefreshLists", and the ring tables' lobby
// notices at the given managers, the ring lists built from the given games
// and tables; binds the game list's tournament work to the book, the book's
// changes to the game list and the runners' steps to the book; a
// tournament's changed information window goes to the watchers of its
// tables. Everything given must outlive the sessions, the lists' thread and
// the service's run.
void InstallLobbyLists(TLobbyLists lists, TTourneyLobbyBook& tourneyLobby, TTourneyRunners& tourneyRunners,
                       TRingTables& ringTables, const TRingGameList& ringGames, TTableWatchers& watchers);

// Starts and stops the managers' threads with the game server.
std::shared_ptr<IServerPart> MakeLobbyPart(TLobbyLists lists);

}  // namespace vl
