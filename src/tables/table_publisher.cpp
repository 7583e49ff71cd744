/*
 * Keeps the table's three published texts behind one mutex. Readers copy a shared pointer under
 * it, and the table thread swaps in a fresh snapshot only when the text differs. TakeUnsentState
 * tracks what watchers last got, so it returns each new state once.
 */
#include "tables/table_publisher.h"

#include <utility>

namespace vl {

TTablePublisher::TText TTablePublisher::State() const {
  std::lock_guard l(lock_);
  return state_;
}

TTablePublisher::TText TTablePublisher::Players() const {
  std::lock_guard l(lock_);
  return players_;
}

TTablePublisher::TText TTablePublisher::Waiting() const {
  std::lock_guard l(lock_);
  return waiting_;
}

// Equal text gives null, so callers act on real changes only; the new snapshot is allocated before
// locking so the lock covers just the pointer swap.
TTablePublisher::TText TTablePublisher::Publish(TText TTablePublisher::*slot, std::string text) {
  // Only this thread swaps the slot: comparing outside the lock is safe.
  if (*((*this).*slot) == text) return nullptr;
  auto fresh = std::make_shared<const std::string>(std::move(text));
  std::lock_guard l(lock_);
  (*this).*slot = fresh;
  return fresh;
}

bool TTablePublisher::PublishState(std::string fields) {
  return Publish(&TTablePublisher::state_, std::move(fields)) != nullptr;
}

TTablePublisher::TText TTablePublisher::TakeUnsentState() {
  TText state = State();
  if (*state == *stateSent_) return nullptr;
  stateSent_ = state;
  return state;
}

TTablePublisher::TText TTablePublisher::PublishPlayers(std::string text) {
  return Publish(&TTablePublisher::players_, std::move(text));
}

TTablePublisher::TText TTablePublisher::PublishWaiting(std::string text) {
  return Publish(&TTablePublisher::waiting_, std::move(text));
}

}  // namespace vl
