/*
 * Holds one process-wide settings view behind an atomic pointer. The release store and acquire
 * load let a view installed on one thread be seen fully by readers on others. Each typed read
 * returns the caller's fallback when there is no view, no such key, or text that does not parse.
 */
#include "core/helpers/settings_view.h"

#include "core/helpers/number.h"
#include "core/helpers/strings.h"

#include <atomic>
#include <charconv>

namespace vl {

namespace {
// Null until installed, so early reads give fallbacks.
std::atomic<const ISettingsView*> g_view{nullptr};

}  // namespace

void SetSettingsView(const ISettingsView* view) { g_view.store(view, std::memory_order_release); }

const ISettingsView* SettingsView() { return g_view.load(std::memory_order_acquire); }

std::string SettingText(std::string_view key, std::string_view fallback) {
  if (const ISettingsView* v = SettingsView()) {
    if (auto value = v->SettingValue(key)) return *value;
  }
  return std::string(fallback);
}

bool SettingFlag(std::string_view key, bool fallback) {
  const ISettingsView* v = SettingsView();
  if (!v) return fallback;
  auto value = v->SettingValue(key);
  if (!value) return fallback;
  // "YES" and "Yes" count as true, but "true" or "1" give the fallback.
  if (AsciiEqualsNoCase(*value, "yes")) return true;
  if (AsciiEqualsNoCase(*value, "no")) return false;
  return fallback;
}

std::int64_t SettingInt(std::string_view key, std::int64_t fallback) {
  const ISettingsView* v = SettingsView();
  if (!v) return fallback;
  auto value = v->SettingValue(key);
  if (!value) return fallback;
  // Read as GetiValue reads it, so that a value the settings accept is the
  // value used here.
  return ParseWhole(*value, {.trim = true, .plus = true}).value_or(fallback);
}

}  // namespace vl
