#pragma once
// The server's cache of the last 1000 finished hands, so that a hand's
// text can be fetched by its number (the HTTP interface, support staff).
//
// An entry is keyed by the hand's global number: the hand identifier
// ("global-tableCounter") up to its first "-", or the whole identifier when
// it has none. So "12345" and "12345-17" find the same hand. The text is
// the hand's language-0 lines, each ending in CR LF.
//
// Bounded: entries are reused in ring order once 1000 are held, so the
// 1001st hand replaces the first. Nothing is written to disk; the cache is
// empty after a restart. Only finished hands are stored (a hand given up
// mid-way is not).
//
// Use: one per server (service/system.h), shared by the ring tables' and the
// tournaments' hand histories and read by the HTTP API.
//
// Threading: one plain mutex, held only for one store or one look-up; a
// look-up is a linear search over at most 1000 entries. Safe from any
// thread; callers must not hold a table lock while calling.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// The cache key of a hand identifier.
std::string_view HandCacheKey(std::string_view handId);

class THandCache {
 public:
  static constexpr std::size_t kCapacity = 1000;

  void Store(std::string_view handId, std::string text);
  // The cached text, or "" when the hand is not (or no longer) cached.
  std::string Find(std::string_view handId) const;

 private:
  struct TEntry {
    std::string key;
    std::string text;
  };
  mutable std::mutex lock_;
  std::vector<TEntry> entries_;
  std::size_t next_ = 0;  // write position once the cache is full
};

}  // namespace vl
