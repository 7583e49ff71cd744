#pragma once
// The player sessions inside the game server: the registry is installed into
// the WebSocket transport, emptied at each start and stop, and every player
// is logged out when the game server stops.

#include <memory>

#include "core/lifecycle/server_part.h"

namespace vl {

class TSessionsPart : public IServerPart {
 public:
  // Installs the registry and binds this subsystem's handlers.
  TSessionsPart();
  void LogoutAll() override;
  // Ends the sessions lost or idle too long.
  void EveryMinute() override;
  void EmptySessions() override;
};

std::shared_ptr<IServerPart> MakeSessionsPart();

}  // namespace vl
