#pragma once
// The operations on tournaments that the console's commands share with the
// HTTP API, so that both run one rule: a definition's creation, edit and
// deletion, the online/offline/start actions on its runner, and the
// registration and unregistration of a player. Refusals come back as codes,
// which each caller words in its own way.
//
// Use: every operation works on the objects of one TTourneyAdminContext,
// which the console's and the API's command tables capture when they are
// bound; the objects belong to the service's object graph and outlive them.
//
// Threading: any thread (the consoles' and the API's); the objects' own
// locks apply, none is held while a runner is waited for.

#include <string>
#include <vector>

#include "core/helpers/amount.h"
#include "tables/tourney_runner.h"
#include "tourney/tournament.h"
#include "tourney/tournaments.h"

namespace vl {

class TTrnySettings;
class TGUIUpdate;
class TTourneyResultsCache;
class TTourneyRunners;
class TTournamentsStore;

// The tournament objects the operations below (and the commands built on
// them) work on.
struct TTourneyAdminContext {
  TTournamentList& tournaments;
  TTournamentsStore& store;
  TTourneyRunners& runners;
  TTourneyResultsCache& results;
};

// The consoles' tournaments grid queue ("TournamentsUpdate"). Creation,
// edit and deletion below queue their own lines; a command changing several
// tournaments holds the grid around them ("Pause" ... "Resume").
TGUIUpdate& TrnyGridUpdate();

// The state of the tournament as its runner has it now (tsClosed while no
// runner is online).
TTrnyStatus TourneyStatus(const TTourneyAdminContext& trny, const std::string& name);
// The console's status text of the tournament.
std::string TourneyStatusText(const TTourneyAdminContext& trny, const std::string& name);

enum class TTrnyAction { taOnline, taOfflineNow, taOfflineAfter, taStart };

enum class TTrnyRefusal {
  trNone,
  trSecondaryCurrency,  // a secondary-currency tournament while SecondaryCurrency is off
  trPaused,             // closing or paused
  trRunning,            // already registering, starting or playing
  trNotStarted,         // the runner could not be opened
  trOffline,            // already offline
  trNotOnline,
  trClosing,
  trTooFew,             // fewer than 2 registered
  trResetting,
};

// Runs the action on the tournament's runner; source names who asked (the
// operator, "*API*"). Offline after the run toggles: a second request takes
// it back.
[[nodiscard]] TTrnyRefusal TourneyAction(const TTourneyAdminContext& trny, const TTournament& tourney,
                                         TTrnyAction action, const std::string& source);

// Registers a new tournament from a validated form, closed, saves it and
// logs the event. Refused, with nothing changed, when the name is taken or
// the row cannot be written.
[[nodiscard]] TDefinitionSave CreateTourney(const TTourneyAdminContext& trny, const TTrnySettings& form,
                                            const std::string& user);
// Writes a validated form into its closed tournament and saves it; a new
// name moves the registry entry and the stored row. Refused, with nothing
// changed, when another tournament has the name or the row cannot be
// written.
[[nodiscard]] TDefinitionSave SaveTourneyEdit(const TTourneyAdminContext& trny, const TTrnySettings& form,
                                              TTournament& tourney, const std::string& user);

enum class TTrnyDelete { tdDeleted, tdOnline, tdNotRemoved };
// Removes a closed tournament from the registry and its file.
[[nodiscard]] TTrnyDelete DeleteTourney(const TTourneyAdminContext& trny, const TTournament& tourney,
                                        const std::string& user);

enum class TTrnyRegister { tgQueued, tgOffline, tgNoAccount, tgRegistered, tgCannotBuyIn };
// How a registration may take the balance below zero: "allow", "skip" or
// anything else for the currency's BalanceNegative setting.
// Checks what can be checked here, then queues the registration to the
// runner, which takes the money (or refuses) on its own strand.
[[nodiscard]] TTrnyRegister RegisterTourneyPlayer(const TTourneyAdminContext& trny, const TTournament& tourney,
                                                  const std::string& player, const std::string& negative);
// Queues the unregistration (with its refund); false when the player is
// not on the waiting list.
[[nodiscard]] bool UnregisterTourneyPlayer(const TTourneyAdminContext& trny, const TTournament& tourney,
                                           const std::string& player);

// The registered players waiting for the start, in order of registration.
std::vector<std::string> TourneyWaiting(const TTourneyAdminContext& trny, const std::string& name);

// Where a player stands in the online tournaments, in registry order:
// registered and waiting for the start (with what the entry paid in money:
// buy-in + fee, 0 for a ticket entry), or still in a run (with his table).
struct TPlayerInTourney {
  std::string name;
  TAmount paid = 0;
  int table = 0;
};
struct TPlayerTourneys {
  std::vector<TPlayerInTourney> registered, seated;
};
TPlayerTourneys PlayerTourneys(const TTourneyAdminContext& trny, const std::string& player);

// Withdraws the player from every tournament he is registered for and
// waits until each refund is booked, so that an account about to be closed
// gets its money back first. True when he is left in no tournament (false:
// a run started meanwhile and seated him, or a withdrawal did not go
// through).
[[nodiscard]] bool WithdrawFromTourneys(const TTourneyAdminContext& trny, const std::string& player);

// The status figures of the tournaments: those in play (starting, playing,
// on a break or hand for hand; a paused one does not count) and the players
// still in them.
struct TTourneyFigures {
  int running = 0;
  int players = 0;
};
TTourneyFigures TourneyFigures(const TTourneyAdminContext& trny);

}  // namespace vl
