#pragma once
// The player sessions inside the game server: the registry (installed into
// the WebSocket transport by the service's wiring) is emptied at each start
// and stop, and every player is logged out when the game server stops.

#include <memory>

#include "core/lifecycle/server_part.h"

namespace vl {

class TSessionsPart : public IServerPart {
 public:
  void LogoutAll() override;
  // Ends the sessions lost or idle too long.
  void EveryMinute() override;
  void EmptySessions() override;
};

std::shared_ptr<IServerPart> MakeSessionsPart();

}  // namespace vl
