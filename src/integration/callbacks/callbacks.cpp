/*
 * Turns a raiser's call into a queued event. EventEnabled checks the name and the settings,
 * CallbackManager supplies the running manager, and WithEventName puts "Event" first. QueueAdd
 * then stamps and queues the event.
 */
#include "integration/callbacks/callbacks.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "core/settings/settings_table.h"
#include "integration/callbacks/callback_event.h"
#include "integration/callbacks/callback_manager.h"

namespace vl {

namespace {

bool EventEnabled(std::string_view event) {
  const auto setting = CallbackEventSetting(event);
  // The name is checked before CallbackEnable, so an unknown name throws even while callbacks are
  // off.
  if (!setting) throw std::invalid_argument("Unknown callback event: " + std::string(event));
  if (!SysVar(vtCallbackEnable).GetbValue()) return false;
  // Timer's setting is a number of seconds rather than a Yes/No flag.
  if (*setting == vtCallbackTimer) return SysVar(vtCallbackTimer).GetiValue() > 0;
  return SysVar(*setting).GetbValue();
}

TNameValues WithEventName(std::string_view event, TNameValues fields) {
  TNameValues out;
  out.reserve(fields.size() + 3);  // room for Time, Index and Password
  out.Add("Event", std::string(event));
  for (const auto& [name, value] : fields) out.Add(name, value);
  return out;
}

}  // namespace

// The manager can appear or vanish right after this check, so the answer holds only for that
// moment.
bool CallbackWanted(std::string_view event) { return EventEnabled(event) && CallbackManager() != nullptr; }

void RaiseCallback(std::string_view event, TNameValues fields) {
  if (!EventEnabled(event)) return;
  // Held in a local shared_ptr, so the manager outlives the QueueAdd call even if the poster stops
  // meanwhile.
  const std::shared_ptr<TCallbackManager> manager = CallbackManager();
  if (!manager) return;
  manager->QueueAdd(WithEventName(event, std::move(fields)));
}

void RaiseLobbyChatCallback(std::string_view player, std::string_view title, std::string_view chat) {
  if (!EventEnabled("LobbyChat")) return;
  const std::shared_ptr<TCallbackManager> manager = CallbackManager();
  // The pattern is consulted only after the settings and manager checks, so it is never compiled
  // while the event is off.
  if (!manager || !manager->LobbyChatMatch(chat)) return;
  manager->QueueAdd(WithEventName(
      "LobbyChat", {{"Player", std::string(player)}, {"Title", std::string(title)}, {"Chat", std::string(chat)}}));
}

}  // namespace vl
