#pragma once
// Changing a setting from outside (the admin console's edit and the API's set
// commands): the origin of a change, the access refusals, and the listeners
// that carry out what must happen after a change.

#include <optional>
#include <string>

namespace vl {

class TSysVar;

enum class TChangeSource {
  kConsole,  // the admin console's edit command
  kAPI,      // the API's set command
};

// The refusal for a change that the setting's access flags forbid, "" when
// allowed. Console: manager settings, and offline-only ones while the game
// server is online. API: read-only-from-API settings, then manager and
// offline-only ones.
std::string ChangeAccessMessage(const TSysVar& var, TChangeSource source, bool running);

// Subsystems that react to setting changes (listeners, callback poster,
// directory listing, admin consoles) register one of these with the settings
// table. Every hook runs on the thread making the change, after the new value
// is stored.
class ISettingListener {
 public:
  virtual ~ISettingListener() = default;
  // "KeepAlive" changed: apply it to the HTTP and HTTPS listeners.
  virtual void KeepAliveChanged(bool /*on*/) {}
  // "CallbackEnable" turned on while the game server is online.
  virtual void CallbackEnabled() {}
  // "AppendPort", "InternetURL" or "SitePassword" changed.
  virtual void SiteAddressChanged() {}
  // One of "Language1".."Language5" changed from the console.
  virtual void LanguageStatusChanged() {}
  // Every change, after the actions above (consoles get the display value;
  // the directory listing refreshes or unlists).
  virtual void SettingChanged(const TSysVar& /*var*/, TChangeSource /*source*/) {}
  // "InternetURL" set to "*Lookup*" from the console: the address found, or
  // nullopt when this listener cannot look it up.
  virtual std::optional<std::string> LookupInternetURL() { return std::nullopt; }
};

}  // namespace vl
