#pragma once
// The operations the console's commands share with the HTTP API, so that
// both run one rule: a ring game's actions on its table, its creation,
// edit and deletion, the removal of a player from its table and its player
// lists; the blacklist's live update to the consoles. Refusals come back as
// codes, which each caller words in its own way.
//
// The ring operations work on the server's ring games, their store and
// tables, handed in as one TRingAdminContext (which outlives the console's
// and the API's handlers).

#include <string>
#include <vector>

#include "ring/ring_games.h"
#include "tables/ring_table.h"
#include "tables/table_request.h"

namespace vl {

class TBlacklist;
class TRingGame;
class TRingSettings;
class TRingTables;

// What the console's ring commands and the API's use.
struct TRingAdminContext {
  TRingGameList& games;
  TRingGamesStore& store;
  TRingTables& tables;
};

enum class TRingAction { raOnline, raOfflineNow, raOfflineAfter, raPauseNow, raPauseAfter, raResume, raStart };

enum class TRingRefusal {
  rrNone,
  rrSecondaryCurrency,  // a secondary-currency game while SecondaryCurrency is off
  rrClosing,            // closing now or after the hand
  rrPaused,
  rrRunning,            // already running or waiting
  rrNotStarted,         // the table could not be started
  rrOffline,            // already offline
  rrCloseNow,           // already closing now
  rrCloseHand,          // already closing after the current hand
  rrNotRunning,
  rrAlreadyPaused,
  rrNotPaused,
  rrNotWaiting,
};

// Runs the action on the game's table; source names who asked (the
// operator, "*API*"). A pause on a waiting table waits for the hand.
[[nodiscard]] TRingRefusal RingGameAction(const TRingAdminContext& ring, const TRingGame& game, TRingAction action,
                                          const std::string& source);

// The status of the game's table as the runtime has it now ("Closed",
// "Playing 3/9", ...).
std::string RingGameStatusText(const TRingAdminContext& ring, const TRingGame& game);
// True while the game's table is open (any status but closed).
bool RingGameOpen(const TRingAdminContext& ring, const std::string& name);

// Registers a new game from a validated form, closed, saves it, tells the
// grid ("Add") and logs the event. Refused, with nothing changed, when the
// name is taken or the row cannot be written.
[[nodiscard]] TDefinitionSave CreateRingGame(const TRingAdminContext& ring, const TRingSettings& form,
                                             const std::string& user);
// Writes a validated form into its closed game and saves it. A form whose
// name differs from the game's renames it: the registry entry moves, the row
// is saved under the new name and the old row deleted, the grid gets "Del"
// and "Add". Refused, with nothing changed, when another game has the name
// or the row cannot be written.
[[nodiscard]] TDefinitionSave SaveRingGameEdit(const TRingAdminContext& ring, const TRingSettings& form,
                                               TRingGame& game, const std::string& user);

enum class TRingDelete { rdDeleted, rdOnline, rdNotRemoved };
// Removes a closed game from the registry and its file, with "Del".
[[nodiscard]] TRingDelete DeleteRingGame(const TRingAdminContext& ring, const TRingGame& game, const std::string& user);

// The seated players of the game's table (a reserved seat is nobody's
// yet) in seat order; empty while the table is closed.
std::vector<TRingSeatView> RingGamePlayers(const TRingAdminContext& ring, const std::string& game);
std::vector<std::string> RingGameWaiting(const TRingAdminContext& ring, const std::string& game);
// Queues the removal (unseat or unregister) of the player at the game's
// running table; false when it is not running.
bool QueueRingRemoval(const TRingAdminContext& ring, const std::string& game, TTableCommand command,
                      const std::string& player);

// An entry of the blacklist was added, changed or removed ("Add", "Ref",
// "Del"): every console that shows the blacklist is told.
void SendBlacklistUpdate(const TBlacklist& blacklist, const std::string& id, const std::string& action);

}  // namespace vl
