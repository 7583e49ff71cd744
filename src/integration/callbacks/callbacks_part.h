#pragma once
// The callbacks' share of the game server: the poster runs while the game
// server is online, and turning CallbackEnable on while online makes it
// rebuild its HTTP client.

#include <memory>

#include "integration/callbacks/callback_client.h"
#include "core/lifecycle/server_part.h"

namespace vl {

class TLogData;

std::shared_ptr<IServerPart> MakeCallbacksPart();
// With a logbook and options of the caller's choosing (tests).
std::shared_ptr<IServerPart> MakeCallbacksPart(TLogData& log, const TCallbackOptions& options);

}  // namespace vl
