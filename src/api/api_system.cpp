// The API's system commands.

#include "api/api_commands.h"

namespace vl {

void RegisterSystemCommands(TApiCommands& /*commands*/, TApiContext& /*context*/) {}

}  // namespace vl
