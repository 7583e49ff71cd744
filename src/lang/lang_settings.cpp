/*
 * Reads the Language1..Language5 flags afresh on every call with nothing cached, so a changed
 * setting shows at the next call.
 */
#include "lang/lang_settings.h"

#include "core/helpers/settings_view.h"
#include "lang/lang_var.h"

namespace vl {

namespace {
bool SettingOn(int n) { return SettingFlag("Language" + std::to_string(n), false); }
}  // namespace

bool LanguageEnabled(int n) {
  // Language 0 counts as enabled only when all five are off.
  if (n == 0) return EnabledLanguageCount() == 0;
  if (n < 1 || n > kLanguageCount) return false;
  return SettingOn(n);
}

int EnabledLanguageCount() {
  int count = 0;
  for (int n = 1; n <= kLanguageCount; ++n) count += SettingOn(n) ? 1 : 0;
  return count;
}

int DefaultLanguage() { return SettingOn(1) ? 1 : 0; }

int ResolveLanguage(int requested) {
  return LanguageEnabled(requested) ? requested : DefaultLanguage();
}

std::string LanguageChainError() {
  // Checks from the top down, so the refusal names the highest broken link.
  for (int n = kLanguageCount; n >= 2; --n) {
    if (SettingOn(n) && !SettingOn(n - 1)) {
      return "You cannot enable Language " + std::to_string(n) + " unless Language " +
             std::to_string(n - 1) + " is also enabled.";
    }
  }
  return {};
}

}  // namespace vl
