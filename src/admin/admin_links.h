#pragma once
// What the admin console needs from the layers beside and above it: the
// service's start and stop, the player sessions' figures, the table
// runtime's and the tournaments' counts, the delayed-answer queue and the
// registry file.
//
// Use: the composition root (TSystem) holds the one set; the service's
// wiring fills it before the listeners open and hands it to the console's
// commands, its status and the API. A link left empty makes its feature
// answer that it is not available (tests fill only what they use).
//
// Threading: filled before any console connects, then read from any
// thread without a lock.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "web/connect/conn_settings.h"

namespace vl {

struct TTourneyFigures;

struct TAdminLinks {
  // Runs call on a worker thread after delayMs (a wrong password's pause).
  std::function<void(std::function<void()> call, std::uint64_t delayMs)> postDelayed;
  // Mirrors a new administrator verifier into the registry file.
  std::function<void(const std::string& adminHash)> saveAdminHash;
  // Puts the game server online / offline; "" or the reason it did not.
  std::function<std::string()> startServer;
  std::function<std::string(bool force)> stopServer;
  // When the game server went online (UTC); 0 when offline.
  std::function<TDateTime()> onlineSinceUtc;
  // Player sessions with a logged-in player.
  std::function<int()> loginCount;
  // Seated players of every ring table, and ring tables in play.
  std::function<int()> filledSeats;
  std::function<int()> runningRing;
  // Tournaments in play and the players still in them (admin_tourney.h).
  std::function<TTourneyFigures()> tourneyFigures;
  // The player sessions as the connections grid shows them, and one of them.
  std::function<std::vector<TConnSessionValues>()> connections;
  std::function<std::optional<TConnSessionValues>(const std::string& id)> connectionValues;
  // Shows the administrator's message to the session's player (in his
  // language); false when there is no such session.
  std::function<bool(const std::string& id, const std::string& message)> messageConnection;
  // Ends the session as a logout would (a player's waiting lists and
  // tournament registrations withdrawn); false when there is no such session.
  std::function<bool(const std::string& id)> terminateConnection;
  // Asks the session's client for its debug state, answered to the admin
  // session adminID; false when there is no such session.
  std::function<bool(const std::string& id, const std::string& adminID)> debugConnection;
  // The player activity search as the administrator sees it (lines joined
  // by "<br>").
  std::function<std::string(const std::string& player)> searchPlayer;
  // The administrator's chat line at a table (kind letter "R" or "T") to
  // its watchers, and to its hand history as the settings allow.
  std::function<void(const std::string& kind, const std::string& table, const std::string& message)> tableChat;
  // Broadcasts the administrator's line to the lobby chat of every player.
  std::function<void(const std::string& message)> lobbyChat;
  // The player's permissions changed: while the game server runs, its
  // sessions get the new permissions and both lobby lists again (the games
  // it may see can have changed).
  std::function<void(const std::string& player)> permissionsChanged;
};

}  // namespace vl
