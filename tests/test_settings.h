#pragma once
// A settings view for tests: a plain map installed for the life of a scope.

#include <map>
#include <mutex>
#include <string>

#include "core/helpers/settings_view.h"

namespace vl::testing {

class MapSettings final : public ISettingsView {
 public:
  MapSettings() { SetSettingsView(this); }
  ~MapSettings() override { SetSettingsView(nullptr); }
  MapSettings(const MapSettings&) = delete;
  MapSettings& operator=(const MapSettings&) = delete;

  void Set(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    values_[key] = value;
  }
  std::optional<std::string> SettingValue(std::string_view key) const override {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> values_;
};

}  // namespace vl::testing
