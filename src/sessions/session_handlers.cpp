/*
 * Builds the process's command table from a fixed list of every protocol command and lets
 * subsystems bind handlers into it. Keys are lower-cased names, so any ASCII letter case finds the
 * same entry, while the entry keeps the protocol's spelling. A shared_mutex lets Find and Names
 * run side by side while Bind and Add take it alone. Find returns a copy, so a handler runs
 * without the lock held and a later Bind leaves a call already under way untouched.
 */
#include "sessions/session_handlers.h"

#include "core/helpers/strings.h"

#include <mutex>
#include <stdexcept>

namespace vl {

namespace {

struct TListed {
  const char* name;
  TSessionNeed need;
  // vtHeader stands for no setting; only snLoginAndSetting rows name one.
  TVarType setting = vtHeader;
};

using enum TSessionNeed;

// Every command of the player protocol. ChangeAccount, NewAccount,
// ResendValCode and ResetPassword refuse with an answer of their own, so
// their handlers check their settings themselves.
const TListed kCommands[] = {
    {"AddChips", snLogin},
    {"Balance", snLogin},
    {"BalanceReset", snLogin},
    {"Button", snLogin},
    {"ChangeAccount", snLogin},
    {"Chat", snLogin},
    {"CloseTable", snNone},
    {"Debug", snNone},
    {"EndBreakRequest", snLogin},
    {"FAQ", snLoginOrLurkers},
    {"GameSelected", snNone},
    {"ICMChopRequest", snLogin},
    {"ICMChopSelect", snLogin},
    {"LeaveSeat", snLogin},
    {"LobbyChat", snLogin},
    {"Login", snNone},
    {"LoginRequest", snNone},
    {"Logins", snNone},
    {"Logout", snNone},
    {"LogoutRequest", snNone},
    {"MixedChoice", snLogin},
    {"NewAccount", snNone},
    {"News", snLoginOrLurkers},
    {"OpenTable", snNone},
    {"Permissions", snLoginAndSetting, vtPermissionsMenu},
    {"PlayerNote", snLogin},
    {"PlayerSearch", snNone},
    {"PlayerSettings", snLogin},
    {"Pong", snNone},
    {"Reconnect", snReconnect},
    {"RefreshLists", snNone},
    {"Register", snLogin},
    {"RegisterPay", snLogin},
    {"RegisterRequest", snLogin},
    {"RequestSeat", snLogin},
    {"ResendValCode", snNone},
    {"ResetPassword", snNone},
    {"ResignTournament", snLogin},
    {"RingGameLobby", snNone},
    {"RSVP", snLogin},
    {"RunItTwice", snLogin},
    {"Session", snFirstMessage},
    {"SitOut", snLogin},
    {"StartCode", snLogin},
    {"StartNow", snLogin},
    {"Straddle", snLogin},
    {"Suspend", snLoginAndSetting, vtAllowSuspend},
    {"TableInfo", snNone},
    {"TableSelect", snNone},
    {"Tickets", snLoginAndSetting, vtTicketsMenu},
    {"TournamentLobby", snNone},
    {"Transactions", snLogin},
    {"Transfer", snLogin},
    {"Unregister", snLogin},
};

}  // namespace

TSessionHandlers::TSessionHandlers() {
  for (const TListed& c : kCommands)
    commands_.emplace(AsciiLower(c.name), TSessionCommand{c.name, c.need, c.setting, {}});
}

void TSessionHandlers::Bind(std::string_view name, TSessionHandler handler) {
  std::unique_lock lock(lock_);
  auto it = commands_.find(AsciiLower(name));
  if (it == commands_.end()) throw std::invalid_argument("Unknown session command: " + std::string(name));
  // An earlier handler is replaced, not chained.
  it->second.handler = std::move(handler);
}

void TSessionHandlers::Add(std::string_view name, TSessionNeed need, TSessionHandler handler) {
  std::unique_lock lock(lock_);
  const auto [it, added] =
      commands_.emplace(AsciiLower(name), TSessionCommand{std::string(name), need, vtHeader, std::move(handler)});
  // emplace leaves the existing entry as it was; the new handler is discarded along with the
  // throw.
  if (!added) throw std::invalid_argument("Session command listed twice: " + std::string(name));
}

TSessionCommand TSessionHandlers::Find(std::string_view response) const {
  std::shared_lock lock(lock_);
  auto it = commands_.find(AsciiLower(response));
  return it == commands_.end() ? TSessionCommand{} : it->second;
}

std::vector<std::string> TSessionHandlers::Names() const {
  std::shared_lock lock(lock_);
  std::vector<std::string> names;
  names.reserve(commands_.size());
  // The map orders by the lower-case key, so "RSVP" comes out as "rsvp" does, before "RunItTwice".
  for (const auto& [key, command] : commands_) names.push_back(command.name);
  return names;
}

TSessionHandlers& SessionHandlers() {
  static TSessionHandlers handlers;
  return handlers;
}

}  // namespace vl
