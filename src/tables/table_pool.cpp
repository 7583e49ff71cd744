#include "tables/table_pool.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/clock.h"
#include "platform/thread.h"

namespace vl {

namespace {
// The strand whose step the calling worker runs.
thread_local const void* t_current = nullptr;
// A worker waiting for a far timer still looks again now and then: the
// active clock may have been replaced meanwhile.
constexpr std::uint64_t kLongestWaitMs = 60'000;
}  // namespace

TTablePool::TTablePool(int workers) {
  const int n = std::max(workers, 1);
  threads_.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) threads_.emplace_back([this, i] { Work(i + 1); });
  // Ready when every worker carries its name.
  std::unique_lock l(lock_);
  stepDone_.wait(l, [&] { return named_ == n; });
}

TTablePool::~TTablePool() {
  {
    std::lock_guard l(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

int TTablePool::DefaultWorkers() { return std::max(2, static_cast<int>(std::thread::hardware_concurrency())); }

TTablePool& TTablePool::Shared() {
  // Never destroyed: a table may close while the process exits.
  static TTablePool* pool = new TTablePool(DefaultWorkers());
  return *pool;
}

void TTablePool::ClockMoved() {
  {
    std::lock_guard l(lock_);
    FireDue(TickCount());
  }
  wake_.notify_all();
}

void TTablePool::Enqueue(const std::shared_ptr<TStrandState>& s) {
  if (s->stopped) return;
  if (s->running) {
    s->again = true;
    return;
  }
  if (s->queued) return;
  s->queued = true;
  ready_.push_back(s);
  wake_.notify_one();
}

void TTablePool::FireDue(std::uint64_t now) {
  while (!timers_.empty() && timers_.top().at <= now) {
    const TTimer t = timers_.top();
    timers_.pop();
    auto s = t.strand.lock();
    if (!s || s->timerGen != t.gen) continue;  // replaced, stopped or gone
    s->timerAt = 0;
    Enqueue(s);
  }
}

void TTablePool::Work(int number) {
  SetThreadName("VL_Tables #" + std::to_string(number));
  std::unique_lock l(lock_);
  ++named_;
  stepDone_.notify_all();
  for (;;) {
    if (!timers_.empty()) FireDue(TickCount());
    if (!ready_.empty()) {
      std::shared_ptr<TStrandState> s = std::move(ready_.front());
      ready_.pop_front();
      s->queued = false;
      if (s->stopped) continue;
      s->running = true;
      s->runner = std::this_thread::get_id();
      l.unlock();
      t_current = s.get();
      try {
        s->step();
      } catch (...) {
        // A step reports its own errors; the worker goes on with the next.
      }
      t_current = nullptr;
      l.lock();
      s->running = false;
      s->runner = {};
      if (s->again) {
        s->again = false;
        Enqueue(s);
      }
      stepDone_.notify_all();
      continue;
    }
    if (stopping_) return;
    if (timers_.empty()) {
      wake_.wait(l);
    } else {
      const std::uint64_t now = TickCount();
      const std::uint64_t at = timers_.top().at;
      if (at > now) wake_.wait_for(l, std::chrono::milliseconds(std::min(at - now, kLongestWaitMs)));
    }
  }
}

TTableStrand::TTableStrand(TTablePool& pool, std::function<void()> step)
    : pool_(pool), state_(std::make_shared<TTablePool::TStrandState>()) {
  state_->step = std::move(step);
}

void TTableStrand::Wake() {
  std::lock_guard l(pool_.lock_);
  pool_.Enqueue(state_);
}

void TTableStrand::WakeAt(std::uint64_t ticks) {
  std::lock_guard l(pool_.lock_);
  auto& s = *state_;
  if (s.stopped || s.timerAt == ticks) return;
  s.timerAt = ticks;
  ++s.timerGen;
  if (!ticks) return;
  const bool first = pool_.timers_.empty() || ticks < pool_.timers_.top().at;
  pool_.timers_.push({ticks, s.timerGen, state_});
  // A worker waiting for a later timer must look again.
  if (first) pool_.wake_.notify_one();
}

void TTableStrand::Stop() {
  std::unique_lock l(pool_.lock_);
  auto& s = *state_;
  s.stopped = true;
  s.timerAt = 0;
  ++s.timerGen;
  if (s.runner == std::this_thread::get_id()) return;
  pool_.stepDone_.wait(l, [&] { return !s.running; });
}

bool TTableStrand::InStep() const { return t_current == state_.get(); }

}  // namespace vl
