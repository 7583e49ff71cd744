#pragma once
// Who is behind a player session and how: the logged-in player (empty for a
// visitor), the facts the login brought (key, real name, location, time,
// the seed that masks the player's cards, the client's settings), the
// client's own facts (language, machine identifier), where the session
// stands (status, logins-list stage, last action) and what the client has
// selected in its lobby.
//
// Use: a plain value. A session keeps one, hands out copies
// (TPlayerSession::Identity) and changes it through one call that applies a
// change under the session's lock (TPlayerSession::UpdateIdentity), so that
// fields that belong together — a login's player, key, names and seed —
// change at once and are never seen half-changed.
//
// Failure: none; an empty player means nobody is logged in.
//
// Threading: no lock of its own; the owning session's Lock guards it. A
// copy is cheap: the client settings are shared, not copied, and are
// replaced whole (never changed in place).

#include <memory>
#include <string>

#include "core/helpers/json.h"
#include "platform/clock.h"

namespace vl {

struct TSessionIdentity {
  // ---- The login.
  std::string player;     // "" until a login succeeds
  std::string playerKey;  // fresh at each login, given to the client
  std::string realName;
  std::string location;
  TDateTime loggedIn = 0;
  std::string seed;  // masks the player's hole cards and hand values
  // The player's client preferences as read (JSON values with quotes for
  // texts); never null.
  std::shared_ptr<const TNameValues> clientSettings = std::make_shared<const TNameValues>();
  // A logout unregisters the player from the tournaments not yet started.
  bool unregOnLogout = true;

  // ---- The client.
  int language = 0;
  std::string pc;  // the client's machine identifier, cut short

  // ---- Where the session stands.
  std::string status = "Ok";  // "Ok", or "Discon" while disconnected
  // The logins list: 0 not sent, 1 to be sent whole, 2 kept up to date.
  int logStage = 0;
  TDateTime loginsRefresh = 0;  // when the whole logins list was last sent (UTC)
  TDateTime lastAction = 0;     // the last command handled, for idle expiry

  // ---- The lobby entries the client has selected (their news follow it).
  std::string currentRingGame;
  std::string currentTournament;
  std::string currentSitNGo;
};

}  // namespace vl
