/*
 * Implements the process-wide pointer to the current manager and the manager's queue. Raisers
 * stamp and queue events under the exclusive lock. The poster waits on the single condition
 * variable, which is notified on a new event, a reset, termination and the end of a post. Size and
 * reset reads take only the shared lock. QueueNext sets inFlight_ and EventDone clears it, so
 * WaitIdle counts an event as pending until the poster reports it dealt with, not merely taken
 * from the queue.
 */
#include "integration/callbacks/callback_manager.h"

#include <mutex>
#include <utility>

#include "core/helpers/datetime.h"
#include "core/logs/log_data.h"
#include "core/settings/settings_table.h"
#include "core/helpers/strings.h"
#include "integration/callbacks/regex.h"
#include "platform/clock.h"

namespace vl {

namespace {

// Guards g_manager; callers get a shared_ptr copy, so a manager stays alive while in use even if
// SetCallbackManager replaces it meanwhile.
std::mutex g_managerLock;
std::shared_ptr<TCallbackManager> g_manager;

}  // namespace

std::shared_ptr<TCallbackManager> CallbackManager() {
  std::lock_guard lock(g_managerLock);
  return g_manager;
}

void SetCallbackManager(std::shared_ptr<TCallbackManager> manager) {
  std::shared_ptr<TCallbackManager> old;
  {
    std::lock_guard lock(g_managerLock);
    old = std::exchange(g_manager, std::move(manager));
  }
  // The old manager may be freed here, outside the lock.
}

TCallbackManager::TCallbackManager(TLogData& log) : log_(log) {}

TCallbackManager::~TCallbackManager() = default;

void TCallbackManager::QueueAdd(TNameValues event) {
  // Settings are read before the lock; the settings table may log while it
  // holds its own lock.
  const bool fileSave = SysVar(vtCallbackFileSave).GetbValue();
  // With a blank CallbackURL the event is still stamped and filed, just not queued.
  const bool post = !Trim(SysVar(vtCallbackURL).GetsValue()).empty();
  std::unique_lock lock(lock_);
  // One reading of the clock under the lock, so that the order of the file,
  // the Index values and the queue agree with the times.
  const TDateTime now = NowLocal();
  event.Add("Time", FormatDateTime(19, now));
  if (fileSave) {
    // Index is appended only after this call, so it is not among the fields handed to the log.
    const int index = log_.AddCallback(FormatDateTime(10, now), event);
    event.Add("Index", std::to_string(index));
  }
  // When kMaxQueue events already wait, the new one is dropped without a log line, though it was
  // already filed; this bounds memory while posting stalls.
  if (!post || queue_.size() >= kMaxQueue) return;
  queue_.push_back(std::move(event));
  // Unlocked before notifying, so the woken poster does not block straight away on the lock held
  // here.
  lock.unlock();
  changed_.notify_all();
}

bool TCallbackManager::QueueReady() const {
  std::shared_lock lock(lock_);
  return !queue_.empty();
}

std::optional<TNameValues> TCallbackManager::QueueNext() {
  std::unique_lock lock(lock_);
  if (queue_.empty()) return std::nullopt;
  TNameValues event = std::move(queue_.front());
  queue_.pop_front();
  // Set in the same critical section as the pop, so WaitIdle never sees an empty queue and no
  // event in flight while one is being handed over.
  inFlight_ = true;
  return event;
}

std::size_t TCallbackManager::QueueSize() const {
  std::shared_lock lock(lock_);
  return queue_.size();
}

bool TCallbackManager::Reset() const {
  std::shared_lock lock(lock_);
  return reset_;
}

void TCallbackManager::SetReset(bool reset) {
  {
    std::unique_lock lock(lock_);
    reset_ = reset;
  }
  changed_.notify_all();
}

bool TCallbackManager::LobbyChatMatch(std::string_view chat) {
  const std::string pattern = SysVar(vtCallbackLobbyChatRegEx).GetsValue();
  // An empty pattern matches everything without taking the lock or compiling anything.
  if (pattern.empty()) return true;
  // Exclusive, because regExText_ and regEx_ may be replaced, and TRegEx::Search reuses its match
  // data, so two searches must not overlap.
  std::unique_lock lock(lock_);
  // A failing pattern is stored in regExText_ as well, so it is not recompiled for every chat line
  // until the setting changes.
  if (pattern != regExText_) {
    regExText_ = pattern;
    regEx_.reset();
    try {
      regEx_ = std::make_unique<TRegEx>(pattern);
    } catch (const std::exception&) {
      // Stays null: no LobbyChat events until the setting compiles.
    }
  }
  return regEx_ && regEx_->Search(chat);
}

bool TCallbackManager::WaitForWork() {
  std::unique_lock lock(lock_);
  // The predicate covers spurious wakeups; a pending reset wakes the poster even with an empty
  // queue, so it can rebuild its client.
  changed_.wait(lock, [this] { return terminated_ || reset_ || !queue_.empty(); });
  return !terminated_;
}

bool TCallbackManager::Pause(std::chrono::milliseconds time) {
  std::unique_lock lock(lock_);
  // New events do not end this wait; only termination does, so a failure pause always runs its
  // full time otherwise.
  changed_.wait_for(lock, time, [this] { return terminated_; });
  return !terminated_;
}

void TCallbackManager::Terminate() {
  {
    std::unique_lock lock(lock_);
    terminated_ = true;
  }
  changed_.notify_all();
}

void TCallbackManager::EventDone() {
  {
    std::unique_lock lock(lock_);
    inFlight_ = false;
  }
  changed_.notify_all();
}

bool TCallbackManager::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(lock_);
  // Returns the predicate's value at the end: true when idle was reached before the timeout.
  return changed_.wait_for(lock, timeout, [this] { return queue_.empty() && !inFlight_; });
}

}  // namespace vl
