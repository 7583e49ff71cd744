/*
 * Holds one language string's six text slots behind a reader-writer lock and counts every change
 * in a process-wide version number. Value reads under a shared lock; SetValue writes under an
 * exclusive lock and then raises the version.
 */
#include "lang/lang_var.h"

#include "core/helpers/strings.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace vl {

namespace {
constexpr std::string_view kBlankMarker = "%blank%";
std::atomic<std::uint64_t> gTextsVersion{0};
}  // namespace

std::uint64_t LanguageTextsVersion() { return gTextsVersion.load(std::memory_order_acquire); }

TLangVar::TLangVar(std::string key, bool send, std::string english, std::string desc,
                   std::string help)
    : key_(std::move(key)), desc_(std::move(desc)), help_(std::move(help)), send_(send) {
  value_[0] = std::move(english);
}

std::string TLangVar::Value(int language, bool exact) const {
  std::shared_lock guard(lock_);
  if (language < 1 || language > kLanguageCount) return value_[0];
  const std::string& text = value_[static_cast<std::size_t>(language)];
  if (exact) return text;
  std::string_view trimmed = Trim(text);
  // Example: slot 3 holding "  " gives the English default. "%blank%" gives the empty text, even
  // with spaces around it.
  if (trimmed.empty()) return value_[0];
  if (trimmed == kBlankMarker) return {};
  return text;
}

void TLangVar::SetValue(int language, std::string text) {
  // Slot 0 may be set here, although Value only returns it as the fallback.
  if (language < 0 || language > kLanguageCount)
    throw std::out_of_range("Language number out of range: " + std::to_string(language));
  {
    std::unique_lock guard(lock_);
    value_[static_cast<std::size_t>(language)] = std::move(text);
  }
  // After the text: a reader that saw the old number reads it again.
  gTextsVersion.fetch_add(1, std::memory_order_release);
}

}  // namespace vl
