/*
 * Keeps each table's watchers as weak pointers under one mutex, keyed by the lower-cased table
 * key. Remove and Of also drop expired sessions, and a list that empties loses its key, so
 * TableCount counts only watched tables.
 */
#include "sessions/table_watchers.h"

#include <algorithm>

#include "core/helpers/strings.h"

namespace vl {

void TTableWatchers::Add(std::string_view key, const std::shared_ptr<TPlayerSession>& session) {
  if (!session) return;
  std::lock_guard l(lock_);
  auto& list = map_[AsciiLower(key)];
  for (const auto& w : list)
    if (w.lock() == session) return;
  list.push_back(session);
}

void TTableWatchers::Remove(std::string_view key, const TPlayerSession& session) {
  std::lock_guard l(lock_);
  auto it = map_.find(AsciiLower(key));
  if (it == map_.end()) return;
  auto& list = it->second;
  std::erase_if(list, [&](const std::weak_ptr<TPlayerSession>& w) {
    auto s = w.lock();
    return !s || s.get() == &session;
  });
  if (list.empty()) map_.erase(it);
}

std::vector<std::shared_ptr<TPlayerSession>> TTableWatchers::Of(std::string_view key) {
  std::vector<std::shared_ptr<TPlayerSession>> out;
  std::lock_guard l(lock_);
  auto it = map_.find(AsciiLower(key));
  if (it == map_.end()) return out;
  auto& list = it->second;
  out.reserve(list.size());
  // Strong pointers are returned so each session stays alive while it is delivered to after the
  // lock is released.
  std::erase_if(list, [&](const std::weak_ptr<TPlayerSession>& w) {
    auto s = w.lock();
    if (!s) return true;
    out.push_back(std::move(s));
    return false;
  });
  if (list.empty()) map_.erase(it);
  return out;
}

std::size_t TTableWatchers::TableCount() {
  std::lock_guard l(lock_);
  return map_.size();
}

}  // namespace vl
