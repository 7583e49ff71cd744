/*
 * Maps callback event names to the setting for each event, and builds the URL-encoded form body
 * posted for an event.
 */
#include "integration/callbacks/callback_event.h"

#include "core/helpers/escape.h"

namespace vl {

namespace {

struct TEventSetting {
  std::string_view event;
  TVarType setting;
};

// Looked up by exact, case-sensitive name.
constexpr TEventSetting kEvents[] = {
    {"Login", vtCallbackLogin},
    {"Logout", vtCallbackLogout},
    {"NewAccount", vtCallbackNewAccount},
    {"Balance", vtCallbackBalance},
    {"Balance2", vtCallbackBalance2},
    {"LobbyChat", vtCallbackLobbyChat},
    {"Hand", vtCallbackHand},
    {"RingGameStart", vtCallbackRingGameStart},
    {"RingGameStop", vtCallbackRingGameStop},
    {"RingGameJoin", vtCallbackRingGameJoin},
    {"RingGameLeave", vtCallbackRingGameLeave},
    {"RingGameWait", vtCallbackRingGameWait},
    {"RingGameError", vtCallbackRingGameError},
    {"TourneyRegister", vtCallbackTourneyRegister},
    {"TourneyUnregister", vtCallbackTourneyUnregister},
    {"TourneyStart", vtCallbackTourneyStart},
    {"TourneyFinish", vtCallbackTourneyFinish},
    {"TourneyCancel", vtCallbackTourneyCancel},
    {"TourneyKnockout", vtCallbackTourneyKnockout},
    {"TourneyTimer", vtCallbackTourneyTimer},
    {"TourneyError", vtCallbackTourneyError},
    {"Timer", vtCallbackTimer},
};

}  // namespace

// A linear scan of kEvents; a name not listed gives nullopt.
std::optional<TVarType> CallbackEventSetting(std::string_view event) {
  for (const auto& e : kEvents) {
    if (e.event == event) return e.setting;
  }
  return std::nullopt;
}

// Fields are joined in their given order as name=value pairs separated by '&', each side
// URL-encoded; an empty list gives an empty body.
std::string CallbackFormBody(const TNameValues& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += UrlEncode(name);
    body += '=';
    body += UrlEncode(value);
  }
  return body;
}

}  // namespace vl
