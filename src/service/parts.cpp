#include "service/parts.h"

#include "service/server.h"

namespace vl {

std::vector<std::shared_ptr<IServerPart>> MakeServerParts() {
  std::vector<std::shared_ptr<IServerPart>> parts;
  // Ring games, then tournaments, then sessions and the lobby: the order in
  // which StartServer validates and starts them.
  return parts;
}

}  // namespace vl
