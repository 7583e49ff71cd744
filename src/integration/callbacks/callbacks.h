#pragma once
// Raising callback events: what every subsystem calls. An event is its name
// and its own fields as ordered name/value pairs, values exactly as they are
// (amounts written with FormatAmount); "Event" goes first, and the manager
// appends "Time" and "Index". For example:
//
//   RaiseCallback("Login", {{"Player", name}, {"SessionID", id}});
//
// An event is raised only while the game server is online (the poster and
// its manager exist), CallbackEnable is "Yes" and the event's own setting is
// "Yes" ("Timer": CallbackTimer above 0); otherwise it is dropped. Further
// conditions of a raiser (such as the running flag for Balance events) stay
// with the raiser.

#include <string_view>

#include "core/helpers/json.h"

namespace vl {

// Whether RaiseCallback(event, ...) would keep the event now; lets a raiser
// skip building fields that would be dropped. Raises std::invalid_argument
// for a name that is no callback event.
bool CallbackWanted(std::string_view event);

// Queues "Event" = event, then fields in the order given. Raises
// std::invalid_argument for a name that is no callback event.
void RaiseCallback(std::string_view event, TNameValues fields = {});

// A line broadcast to the lobby chat: "LobbyChat" with Player, Title (""
// when none) and Chat, when wanted and the chat text passes
// CallbackLobbyChatRegEx.
void RaiseLobbyChatCallback(std::string_view player, std::string_view title, std::string_view chat);

}  // namespace vl
