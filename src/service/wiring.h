#pragma once
// The subsystems that make up the game server, in the order their hooks run.

#include <memory>
#include <vector>

namespace vl {

class IServerPart;

// Every server part, created once per service. Each subsystem adds its own
// line in parts.cpp.
std::vector<std::shared_ptr<IServerPart>> MakeServerParts();

}  // namespace vl
