#pragma once
// Read access to the system settings for the layers below the settings table
// (helpers, logs, stores). The settings table installs itself as the view at
// process load; until then every read gives the caller's fallback.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

class ISettingsView {
 public:
  virtual ~ISettingsView() = default;
  // The current text of a setting, nullopt for an unknown key.
  virtual std::optional<std::string> SettingValue(std::string_view key) const = 0;
};

// Installs the view (nullptr removes it). The view must outlive its use.
void SetSettingsView(const ISettingsView* view);
const ISettingsView* SettingsView();

// Typed reads, falling back when there is no view or no such key.
std::string SettingText(std::string_view key, std::string_view fallback = {});
// "yes" in any letter case is true, "no" false, anything else the fallback.
bool SettingFlag(std::string_view key, bool fallback);
// A whole number; text that is not one gives the fallback.
std::int64_t SettingInt(std::string_view key, std::int64_t fallback);

}  // namespace vl
