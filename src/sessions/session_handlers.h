#pragma once
// The commands a player client may send, by their "Response" name, and the
// handler bound to each. Every command the protocol knows is listed once in
// session_handlers.cpp with what it needs (a login, a setting); the
// subsystem that implements a command binds its handler from its own file:
//
//     SessionHandlers().Bind("Chat", [](const TSessionCall& call) { ... });
//
// Names are matched without regard to ASCII letter case. A listed command
// whose handler is not bound yet is accepted and answers nothing; a name
// that is not listed is ignored by the session.

#include <functional>
#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/helpers/json.h"
#include "core/settings/settings_catalogue.h"
#include "web/ws/ws_session.h"

namespace vl {

class TPlayerSession;

// One incoming message on its way to a handler.
struct TSessionCall {
  TPlayerSession& session;
  const TNameValues& packet;    // control characters already removed
  const TWsConnectionPtr& via;  // the connection it came on
  std::string Arg(std::string_view name) const { return packet.Value(name); }
};
using TSessionHandler = std::function<void(const TSessionCall&)>;

// What a command needs before its handler runs; a command whose need is not
// met does nothing.
enum class TSessionNeed {
  snNone,
  snLogin,            // a logged-in player
  snLoginOrLurkers,   // a logged-in player, or AllowLurkers "Yes"
  snLoginAndSetting,  // a logged-in player and the setting "Yes"
  snFirstMessage,     // Session: only as the first message of a connection
  snReconnect,        // Reconnect: may arrive on another connection
};

struct TSessionCommand {
  std::string name;  // as the protocol spells it
  TSessionNeed need = TSessionNeed::snNone;
  TVarType setting = vtHeader;  // snLoginAndSetting only
  TSessionHandler handler;      // empty until its subsystem binds it
};

class TSessionHandlers {
 public:
  // The listed commands, no handlers bound.
  TSessionHandlers();
  TSessionHandlers(const TSessionHandlers&) = delete;
  TSessionHandlers& operator=(const TSessionHandlers&) = delete;

  // Binds (or replaces) the handler of a listed command; throws
  // std::invalid_argument for a name that is not listed.
  void Bind(std::string_view name, TSessionHandler handler);
  // Lists a command of its own (test controls); throws when the name is
  // taken.
  void Add(std::string_view name, TSessionNeed need, TSessionHandler handler);
  // A copy of the command's entry; empty name when it is not listed.
  TSessionCommand Find(std::string_view response) const;
  // Every listed name in the protocol's spelling, alphabetically.
  std::vector<std::string> Names() const;

 private:
  mutable std::shared_mutex lock_;
  std::map<std::string, TSessionCommand> commands_;  // keyed by the lower-case name
};

// The process's table. The session subsystem binds Session, Reconnect, Pong
// and Debug; the others come from their subsystems.
TSessionHandlers& SessionHandlers();

}  // namespace vl
