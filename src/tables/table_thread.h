#pragma once
// A joinable thread with a stack size chosen by its owner: a thousand idle
// tables must not each reserve the platform's default (8 MB) of address
// space. Start runs fn on the new thread; Join waits for it. One owner
// thread calls Start/Join; not copyable.

#include <cstddef>
#include <functional>

#include <pthread.h>

namespace vl {

class TTableThread {
 public:
  TTableThread() = default;
  ~TTableThread();
  TTableThread(const TTableThread&) = delete;
  TTableThread& operator=(const TTableThread&) = delete;

  // False when the thread could not be created (fn is not run).
  bool Start(std::function<void()> fn, std::size_t stackBytes);
  void Join();
  bool Joinable() const { return started_; }

 private:
  static void* Entry(void* self);
  std::function<void()> fn_;
  pthread_t id_{};
  bool started_ = false;
};

}  // namespace vl
