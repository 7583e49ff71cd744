#pragma once
// The lobby lists inside the game server: the session hooks and client
// commands that send the game lists and the logins list, the ring tables'
// notices of changed rows, and the server part that runs the two list
// threads ("VL_GameList" from the lobby's start, "VL_Logins" with the other
// online threads) while the game server is online.
//
// Threading: InstallLobbyLists at wiring, before the service starts.

#include <memory>

#include "ring/ring_games.h"

namespace vl {

class IServerPart;
class TRingTables;
class TTableWatchers;

// Points the session hooks, the client commands "RingGameLobby",
// "TournamentLobby", "Logins" and "RefreshLists", and the ring tables' lobby
// notices at GameList() and LoginsManager(), the ring lists built from the
// given games and tables (which outlive the sessions and the lists' thread); a tournament's changed
// information window goes to the watchers of its tables (which outlive the
// tournaments' lobby texts).
void InstallLobbyLists(TRingTables& ringTables, const TRingGameList& ringGames, TTableWatchers& watchers);

std::shared_ptr<IServerPart> MakeLobbyPart();

}  // namespace vl
