// The API's accounts commands.

#include "api/api_commands.h"

namespace vl {

void RegisterAccountCommands(TApiCommands& /*commands*/, TApiContext& /*context*/) {}

}  // namespace vl
