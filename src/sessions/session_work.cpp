/*
 * Runs posted calls on one worker thread that starts with the first Post. Calls are ordered by due
 * time on a steady millisecond clock and, within one tick, by posting order. Post, Drain, Stop and
 * the worker's Run share one mutex and one condition variable. posted_ and done_ count calls so
 * that Drain can wait for everything posted up to its own entry. Stop counts the dropped calls as
 * done, so waiters still wake.
 */
#include "sessions/session_work.h"

#include <chrono>
#include <exception>

#include "core/logs/log_data.h"
#include "platform/thread.h"

namespace vl {

namespace {

// Real time even under a test clock: a delay paces the network, not the game.
std::uint64_t NowMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

TSessionWork::TSessionWork(std::string threadName) : threadName_(std::move(threadName)) {}

TSessionWork::~TSessionWork() { Stop(); }

void TSessionWork::Post(std::function<void()> call, std::uint64_t delayMs) {
  std::unique_lock lock(lock_);
  if (stopping_) return;
  // posted_ makes each key unique: two calls due on the same millisecond run in the order they
  // were posted.
  calls_.emplace(std::make_pair(NowMs() + delayMs, posted_++), std::move(call));
  if (!running_) {
    // A std::thread that is still joinable must be joined before it is assigned over, or
    // std::terminate is called.
    if (thread_.joinable()) thread_.join();
    running_ = true;
    thread_ = std::thread([this] { Run(); });
  }
  changed_.notify_all();
}

void TSessionWork::Drain() {
  std::unique_lock lock(lock_);
  const std::uint64_t target = posted_;
  // Waits only for the calls counted at entry, not for later posts; it returns at once when no
  // thread is running.
  changed_.wait(lock, [&] { return done_ >= target || !running_; });
}

void TSessionWork::Stop() {
  std::unique_lock lock(lock_);
  stopping_ = true;
  // The dropped calls count as done, so a Drain waiting on them returns.
  done_ += calls_.size();
  calls_.clear();
  changed_.notify_all();
  // The thread is joined with the lock released, because Run needs the lock to see stopping_ and
  // leave its loop.
  std::thread thread = std::move(thread_);
  lock.unlock();
  if (thread.joinable()) thread.join();
  lock.lock();
  running_ = false;
  stopping_ = false;
  changed_.notify_all();
}

void TSessionWork::Run() {
  SetThreadName(threadName_);
  std::unique_lock lock(lock_);
  while (!stopping_) {
    if (calls_.empty()) {
      changed_.wait(lock);
      continue;
    }
    const auto first = calls_.begin();
    const std::uint64_t now = NowMs();
    if (first->first.first > now) {
      // Not yet due: sleeps until the first call's tick, or until a Post or Stop notifies; a new
      // earlier call is then seen on the next pass.
      changed_.wait_for(lock, std::chrono::milliseconds(first->first.first - now));
      continue;
    }
    std::function<void()> call = std::move(first->second);
    calls_.erase(first);
    // The call runs with the lock released, so other threads can post, drain or stop while it
    // runs.
    lock.unlock();
    try {
      call();
    } catch (const std::exception& e) {
      LogData().AddError(threadName_ + " error: " + e.what());
    }
    lock.lock();
    ++done_;
    changed_.notify_all();
  }
}

std::uint64_t SessionWorkNowMs() { return NowMs(); }

}  // namespace vl
