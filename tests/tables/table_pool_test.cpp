// The workers the tables run on: a strand's steps never overlap and no wake
// is lost however many threads wake it; timers fire at their deadline on the
// active clock (a driven one too), a later arming replaces an earlier one,
// and a stopped strand runs no more steps. With one worker the ready strands
// run in the order they were woken, so a second strand woken after a check
// proves that nothing was queued before it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/process_info.h"
#include "tables/table_pool.h"

namespace vl {
namespace {

// Counts the steps of a strand and lets a test wait for the n-th.
class TCountedStrand {
 public:
  explicit TCountedStrand(TTablePool& pool) : strand_(pool, [this] { Step(); }) {}
  TTableStrand& Strand() { return strand_; }
  int Steps() {
    std::lock_guard l(lock_);
    return steps_;
  }
  bool WaitSteps(int n) {
    std::unique_lock l(lock_);
    return done_.wait_for(l, std::chrono::seconds(10), [&] { return steps_ >= n; });
  }
  std::uint64_t TicksAtLastStep() {
    std::lock_guard l(lock_);
    return ticks_;
  }

 private:
  void Step() {
    std::lock_guard l(lock_);
    ++steps_;
    ticks_ = TickCount();
    done_.notify_all();
  }
  std::mutex lock_;
  std::condition_variable done_;
  int steps_ = 0;
  std::uint64_t ticks_ = 0;
  TTableStrand strand_;  // last: stops before the counters go
};

TEST(TablePoolTest, StepsOfAStrandNeverOverlapAndEveryWakeIsServed) {
  constexpr int kStrands = 8, kWakers = 4, kWakes = 3000;
  TTablePool pool(4);
  struct TWatched {
    std::atomic<int> posted{0};
    std::atomic<bool> inside{false};
    std::atomic<int> overlaps{0};
    std::atomic<int> seen{0};
    std::unique_ptr<TTableStrand> strand;
  };
  std::vector<TWatched> watched(kStrands);
  std::mutex lock;
  std::condition_variable progress;
  for (auto& w : watched) {
    w.strand = std::make_unique<TTableStrand>(pool, [&w, &lock, &progress] {
      if (w.inside.exchange(true)) ++w.overlaps;
      // A step that begins after a wake sees everything posted before it.
      w.seen = w.posted.load();
      std::this_thread::yield();
      w.inside = false;
      std::lock_guard l(lock);
      progress.notify_all();
    });
  }
  std::vector<std::thread> wakers;
  for (int k = 0; k < kWakers; ++k)
    wakers.emplace_back([&, k] {
      for (int i = 0; i < kWakes; ++i) {
        auto& w = watched[static_cast<std::size_t>((i + k) % kStrands)];
        ++w.posted;
        w.strand->Wake();
      }
    });
  for (auto& t : wakers) t.join();
  {
    std::unique_lock l(lock);
    const bool served = progress.wait_for(l, std::chrono::seconds(10), [&] {
      for (auto& w : watched)
        if (w.seen.load() != w.posted.load()) return false;
      return true;
    });
    EXPECT_TRUE(served);
  }
  int posted = 0;
  for (auto& w : watched) {
    w.strand->Stop();
    EXPECT_EQ(w.overlaps.load(), 0);
    EXPECT_EQ(w.seen.load(), w.posted.load());
    posted += w.posted.load();
  }
  EXPECT_EQ(posted, kWakers * kWakes);
}

TEST(TablePoolTest, AWakeDuringAStepGetsOneMoreStepAfterIt) {
  TTablePool pool(2);
  std::mutex lock;
  std::condition_variable cv;
  int entered = 0, released = 0;
  TTableStrand strand(pool, [&] {
    std::unique_lock l(lock);
    ++entered;
    cv.notify_all();
    cv.wait(l, [&] { return released >= entered; });
  });
  strand.Wake();
  std::unique_lock l(lock);
  ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return entered == 1; }));
  // Woken three times while it runs: one more step, not three.
  l.unlock();
  for (int i = 0; i < 3; ++i) strand.Wake();
  l.lock();
  released = 1;
  cv.notify_all();
  ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return entered == 2; }));
  released = 2;
  cv.notify_all();
  l.unlock();
  strand.Stop();
  EXPECT_EQ(entered, 2);
}

TEST(TablePoolTest, TimersFollowTheDrivenClockAndTheLastArming) {
  ManualClock clock;
  ScopedClock scoped(clock);
  TTablePool pool(1);
  TCountedStrand timed(pool), barrier(pool);
  int barriers = 0;
  // Runs every step that was queued before it (one worker, in order).
  auto drain = [&] {
    barrier.Strand().Wake();
    ASSERT_TRUE(barrier.WaitSteps(++barriers));
  };

  const std::uint64_t t0 = clock.Ticks();
  timed.Strand().WakeAt(t0 + 1000);
  clock.Advance(999);
  pool.ClockMoved();
  drain();
  EXPECT_EQ(timed.Steps(), 0) << "fired before its deadline";
  clock.Advance(1);
  pool.ClockMoved();
  ASSERT_TRUE(timed.WaitSteps(1));
  EXPECT_GE(timed.TicksAtLastStep(), t0 + 1000);

  // A later arming replaces the earlier one, whichever comes first.
  const std::uint64_t t1 = clock.Ticks();
  timed.Strand().WakeAt(t1 + 500);
  timed.Strand().WakeAt(t1 + 2000);
  clock.Advance(600);
  pool.ClockMoved();
  drain();
  EXPECT_EQ(timed.Steps(), 1) << "a replaced timer fired";
  timed.Strand().WakeAt(t1 + 700);
  clock.Advance(100);
  pool.ClockMoved();
  ASSERT_TRUE(timed.WaitSteps(2));
  clock.Advance(5000);
  pool.ClockMoved();
  drain();
  EXPECT_EQ(timed.Steps(), 2) << "a fired timer fired again";

  // Arming 0 disarms; a stopped strand neither fires nor runs when woken.
  timed.Strand().WakeAt(clock.Ticks() + 10);
  timed.Strand().WakeAt(0);
  clock.Advance(20);
  pool.ClockMoved();
  drain();
  EXPECT_EQ(timed.Steps(), 2);
  timed.Strand().WakeAt(clock.Ticks() + 10);
  timed.Strand().Stop();
  timed.Strand().Wake();
  clock.Advance(20);
  pool.ClockMoved();
  drain();
  EXPECT_EQ(timed.Steps(), 2);
}

TEST(TablePoolTest, ATimerOnTheSystemClockFiresByItself) {
  TTablePool pool(2);
  TCountedStrand timed(pool);
  const std::uint64_t deadline = TickCount() + 30;
  timed.Strand().WakeAt(deadline);
  ASSERT_TRUE(timed.WaitSteps(1));
  EXPECT_GE(timed.TicksAtLastStep(), deadline);
}

TEST(TablePoolTest, StopWaitsForTheRunningStepUnlessCalledFromIt) {
  TTablePool pool(2);
  std::mutex lock;
  std::condition_variable cv;
  bool entered = false, release = false, finished = false, stopping = false;
  bool selfStopReturned = false;
  std::unique_ptr<TTableStrand> strand;
  strand = std::make_unique<TTableStrand>(pool, [&] {
    std::unique_lock l(lock);
    entered = true;
    cv.notify_all();
    cv.wait(l, [&] { return release; });
    l.unlock();
    // From its own step Stop returns at once (waiting would never end).
    strand->Stop();
    l.lock();
    selfStopReturned = true;
    finished = true;
  });
  strand->Wake();
  {
    std::unique_lock l(lock);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return entered; }));
  }
  bool finishedWhenStopped = false;
  std::thread stopper([&] {
    {
      std::lock_guard l(lock);
      stopping = true;
      cv.notify_all();
    }
    strand->Stop();
    std::lock_guard l(lock);
    finishedWhenStopped = finished;
  });
  {
    std::unique_lock l(lock);
    cv.wait(l, [&] { return stopping; });
    release = true;
    cv.notify_all();
  }
  stopper.join();
  EXPECT_TRUE(finishedWhenStopped);
  EXPECT_TRUE(selfStopReturned);
}

TEST(TablePoolTest, WorkersAreNamedForTheProcessFigures) {
  TTablePool pool(3);
  int named = 0;
  for (const auto& t : ProcessThreads())
    if (t.name == "VL_Tables #1" || t.name == "VL_Tables #2" || t.name == "VL_Tables #3") ++named;
  EXPECT_EQ(named, 3);
  EXPECT_EQ(pool.Workers(), 3);
  EXPECT_GE(TTablePool::DefaultWorkers(), 2);
}

}  // namespace
}  // namespace vl
