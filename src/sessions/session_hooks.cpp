/*
 * Keeps the hooks as one immutable shared object swapped under a mutex: readers keep the pointer
 * they got even after an update, and each update copies, edits and installs anew.
 */
#include "sessions/session_hooks.h"

#include <mutex>

namespace vl {

namespace {

struct THookStore {
  std::mutex lock;
  std::shared_ptr<const TSessionHooks> hooks = std::make_shared<TSessionHooks>();
};

THookStore& Store() {
  static THookStore store;
  return store;
}

}  // namespace

std::shared_ptr<const TSessionHooks> SessionHooks() {
  std::lock_guard lock(Store().lock);
  return Store().hooks;
}

void UpdateSessionHooks(const std::function<void(TSessionHooks&)>& edit) {
  std::lock_guard lock(Store().lock);
  auto copy = std::make_shared<TSessionHooks>(*Store().hooks);
  edit(*copy);
  Store().hooks = std::move(copy);
}

}  // namespace vl
