#pragma once
// The lobby's requests about the player's own account: Balance,
// PlayerSettings, News and FAQ.

#include <string>

#include "core/helpers/json.h"

namespace vl {

// The client's preferences as the stored JSON object text, in list order.
std::string ClientSettingsText(const TNameValues& settings);

// Binds the handlers into SessionHandlers(). Safe to call again.
void BindAccountRequests();

}  // namespace vl
