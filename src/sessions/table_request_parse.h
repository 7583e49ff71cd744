#pragma once
// The client's table messages read into typed table requests: every value
// once and strictly (a seat within the table, an amount as a player types
// it, a known button or box, a flag as "Yes"/"No"), so that no client text
// travels inside the server. A message with a malformed or out-of-range
// value gives nothing and never reaches the table.

#include <optional>
#include <string_view>

#include "core/helpers/json.h"
#include "tables/table_request.h"

namespace vl {

// The request of the message named `message` ("RequestSeat", "RSVP",
// "LeaveSeat", "AddChips", "Button", "SitOut", "Straddle", "RunItTwice",
// "MixedChoice", "Register", "Unregister") at a table of `seats` seats,
// without the player's identity and profile, which the session adds;
// nullopt when the message is refused or is none of these.
std::optional<TTableRequest> ParseTableRequest(std::string_view message, const TNameValues& packet, int seats);

}  // namespace vl
