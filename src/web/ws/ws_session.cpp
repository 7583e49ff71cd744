/*
 * Builds the JSON kill message, quoting the caller's text as JSON.
 */
#include "web/ws/ws_session.h"

namespace vl {

std::string KillMessage(std::string_view text) {
  return "{\"Command\":\"Message\",\"Text\":" + JsonQuote(text) + ",\"Disconnect\":\"Yes\"}";
}

}  // namespace vl
