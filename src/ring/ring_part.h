#pragma once
// The ring games' share of starting the game server.

#include <memory>
#include <string>

#include "ring/ring_games.h"
#include "core/lifecycle/server_part.h"

namespace vl {

class TRingGamesPart : public IServerPart {
 public:
  explicit TRingGamesPart(TRingGameList& registry) : registry_(registry) {}

  // Validates every game with automatic start on, in registry order (full
  // check); the first error refuses the start.
  std::string ValidateAutoStart() override;

 private:
  TRingGameList& registry_;
};

std::shared_ptr<IServerPart> MakeRingGamesPart(TRingGameList& registry);

}  // namespace vl
