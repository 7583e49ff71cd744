#pragma once
// The workers every open table runs on: a few threads "VL_Tables #n" (one
// per core, at least two) taking turns at the tables that have work, so a
// thousand open tables do not mean a thousand threads.
//
// A table is a strand of the pool: its steps run one at a time, never on
// two workers at once, and a wake that comes while a step runs gets a step
// after it, so the table stays the only writer of itself without owning a
// thread. A strand has one timer, its next deadline in ticks of the active
// clock (platform/clock.h); a test clock that is moved by hand does not fire
// timers by itself, so tests wake the table (or call ClockMoved) after
// moving it.
//
// Use: the owner makes a TTableStrand with its step and keeps it while the
// step may run; Wake() when there is work, WakeAt() for a deadline. Stop()
// (or the destructor) waits for a step in progress and lets none begin.
//
// Threading: every call from any thread. A step runs with no lock of the
// pool held; the pool's lock is taken last (under the owner's locks).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace vl {

class TTablePool {
 public:
  // workers < 1 counts as 1. Returns once every worker has its name.
  explicit TTablePool(int workers);
  // Runs the steps already woken, then joins the workers. Every strand of
  // the pool must be stopped first.
  ~TTablePool();
  TTablePool(const TTablePool&) = delete;
  TTablePool& operator=(const TTablePool&) = delete;

  int Workers() const { return static_cast<int>(threads_.size()); }
  // The cores of the machine, at least two.
  static int DefaultWorkers();
  // The pool of the process's tables, started on first use and kept until
  // the process ends (a table closing at exit still finds it).
  static TTablePool& Shared();

  // The active clock was moved: timers that are due now fire.
  void ClockMoved();

 private:
  friend class TTableStrand;
  struct TStrandState {
    std::function<void()> step;
    bool queued = false;
    bool running = false;
    bool again = false;    // woken while running: one more step after it
    bool stopped = false;
    std::thread::id runner;
    std::uint64_t timerAt = 0;   // the armed deadline; 0 = none
    std::uint64_t timerGen = 0;  // the heap entries of older timers are stale
  };
  struct TTimer {
    std::uint64_t at = 0;
    std::uint64_t gen = 0;
    std::weak_ptr<TStrandState> strand;
    bool operator>(const TTimer& o) const { return at > o.at; }
  };

  void Enqueue(const std::shared_ptr<TStrandState>& s);  // lock_ held
  void FireDue(std::uint64_t now);                       // lock_ held
  void Work(int number);

  std::mutex lock_;
  std::condition_variable wake_;      // workers: a ready strand, a timer or the end
  std::condition_variable stepDone_;  // Stop: a step ended; the constructor: a worker named
  int named_ = 0;
  std::deque<std::shared_ptr<TStrandState>> ready_;
  std::priority_queue<TTimer, std::vector<TTimer>, std::greater<>> timers_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

class TTableStrand {
 public:
  TTableStrand(TTablePool& pool, std::function<void()> step);
  ~TTableStrand() { Stop(); }
  TTableStrand(const TTableStrand&) = delete;
  TTableStrand& operator=(const TTableStrand&) = delete;

  // A step runs soon: once for any number of wakes before it begins, once
  // more when woken while a step runs.
  void Wake();
  // A step runs once the active clock's ticks reach `ticks`; replaces the
  // timer armed before (arming the same deadline again keeps it).
  void WakeAt(std::uint64_t ticks);
  // No step begins after this; a step in progress is waited for, unless the
  // caller is that step.
  void Stop();
  // True while the calling thread runs this strand's step.
  bool InStep() const;

 private:
  TTablePool& pool_;
  std::shared_ptr<TTablePool::TStrandState> state_;
};

}  // namespace vl
