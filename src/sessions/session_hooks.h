#pragma once
// What the sessions ask of the subsystems built on top of them: the lobby
// lists and logins broadcasts, the ring games and tournaments, and the admin
// console. Each subsystem fills in its own members
// when it starts; an empty member does nothing (or answers "no"), so a
// session works before those subsystems exist.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/money.h"

namespace vl {

class TPlayerSession;

struct TChatPermissions {
  std::string player;    // needed to chat while seated
  std::string observer;  // needed to chat while watching
};

// One line of a player's activity, as the logout question lists it: the
// waiting list of a game or tournament, or a seat (for a tournament, the
// name of the table).
struct TTableActivity {
  std::string name;
  bool seated = false;
  // The permission an account needs to see the game in the lobby ("" for
  // everyone); the player search lists only the games the searcher sees.
  std::string visibility;
};

// What keeps a player from a chip request in a currency's tournaments: the
// first tournament of that currency with a buy-in above 0, in registry
// order, where the player is registered or seated.
enum class TTourneyHold { thNone, thRegistered, thSeated };

struct TSessionHooks {
  // Lobby lists and logins. The handshake queues the ring game list, the
  // tournament list and the full logins list, in that order; a reconnect
  // queues the logins refresh (at most once a minute per session) and the
  // two game lists.
  std::function<void(TPlayerSession&)> queueRingGameLobby;
  std::function<void(TPlayerSession&)> queueTournamentLobby;
  std::function<void(TPlayerSession&)> queueLoginsList;
  std::function<void(TPlayerSession&)> refreshLogins;
  // A player logged in on the session (after the lobby lists are queued).
  std::function<void(TPlayerSession&)> newLogin;
  // A logged-in player's session ended (before the sessions clear the
  // account's logged-in flag).
  std::function<void(const std::string& player)> newLogout;
  // At login: open every table where the player has a seat.
  std::function<void(TPlayerSession&)> loadSeated;

  // Withdrawal from waiting lists and tournaments at logout and expiry.
  std::function<void(const std::string& player)> unregisterRingGames;
  std::function<void(const std::string& player, bool force)> unregisterTournaments;

  // Where a player sits and waits: each appends table keys ("R" + game,
  // "T" + tournament).
  std::function<void(const std::string& player, std::vector<std::string>& sitting,
                     std::vector<std::string>& waiting)>
      ringSitWait;
  std::function<void(const std::string& player, std::vector<std::string>& sitting,
                     std::vector<std::string>& waiting)>
      tournamentSitWait;
  // Each appends, game by game, the waiting list entry before the seat.
  std::function<void(const std::string& player, std::vector<TTableActivity>&)> ringActivity;
  std::function<void(const std::string& player, std::vector<TTableActivity>&)> tournamentActivity;
  // Whether the player has a seat at any ring game of that currency,
  // running or not (a chip request must wait until he leaves).
  std::function<bool(const std::string& player, TCurrency)> ringSeatedInCurrency;
  std::function<TTourneyHold(const std::string& player, TCurrency)> tournamentHold;
  // The player's chips on open ring tables of that currency.
  std::function<TAmount(const std::string& player, TCurrency)> chipsInPlay;
  // Whether the player has a seat at the ring game, or at the tournament
  // table (its full name, "<tournament> - Table <n>").
  std::function<bool(const std::string& game, const std::string& player)> ringSeated;
  std::function<bool(const std::string& tournamentTable, const std::string& player)> tournamentSeated;
  // A ring game's chat permissions; nullopt when there is no such game.
  std::function<std::optional<TChatPermissions>(const std::string& game)> ringChat;
  // A tournament's chat permissions; nullopt when there is no such
  // tournament.
  std::function<std::optional<TChatPermissions>(const std::string& tournament)> tournamentChat;
  // The information window of a tournament table ("<tournament> - Table
  // <n>") in the language, Target "Table"; "" when there is no such
  // tournament.
  std::function<std::string(const std::string& tournament, const std::string& table, int language)>
      tournamentInfo;

  // A client's debug log for the admin session with that ID.
  std::function<void(const std::string& adminID, const std::string& sessionID, const std::string& info)>
      debugToAdmin;
};

// The hooks in force (never null).
std::shared_ptr<const TSessionHooks> SessionHooks();
// Changes the hooks: edit works on a copy that then replaces them, so
// readers never see a half-made change.
void UpdateSessionHooks(const std::function<void(TSessionHooks&)>& edit);

}  // namespace vl
