/*
 * Holds finished hands' texts in a fixed-size ring, keyed by the identifier up to its first "-".
 * Store and Find each take the one mutex.
 */
#include "tables/hand_cache.h"

namespace vl {

std::string_view HandCacheKey(std::string_view handId) { return handId.substr(0, handId.find('-')); }

void THandCache::Store(std::string_view handId, std::string text) {
  TEntry entry{std::string(HandCacheKey(handId)), std::move(text)};
  std::lock_guard l(lock_);
  if (entries_.size() < kCapacity) {
    entries_.push_back(std::move(entry));
    // When the vector reaches capacity, the modulo gives 0, so the next Store overwrites slot 0,
    // the oldest entry.
    next_ = entries_.size() % kCapacity;
    return;
  }
  entries_[next_] = std::move(entry);
  next_ = (next_ + 1) % kCapacity;
}

std::string THandCache::Find(std::string_view handId) const {
  const std::string_view key = HandCacheKey(handId);
  std::lock_guard l(lock_);
  for (const auto& e : entries_)
    if (e.key == key) return e.text;
  return {};
}

}  // namespace vl
