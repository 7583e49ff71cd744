#pragma once
// Work the session handlers must not do on a network thread: a wrong
// password is answered a second later, and e-mail is sent while the player's
// connection goes on. Each queue is one thread that runs its calls in the
// order they fall due; a call that throws is logged and the queue goes on.
// Calls still waiting when the queue is stopped are dropped.
//
// Use: the service owns the delay queue ("VL_Delay") and the mail queue
// ("VL_SessionMail") (service/system.h) and hands them to the handlers that
// post to them; a queue must be destroyed (stopped) before the objects its
// calls use. Post, Drain and Stop may be called from any thread, but not
// from a call running on the queue itself.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace vl {

class TSessionWork {
 public:
  explicit TSessionWork(std::string threadName);
  ~TSessionWork();
  TSessionWork(const TSessionWork&) = delete;
  TSessionWork& operator=(const TSessionWork&) = delete;

  // Runs call on the queue's thread after delayMs milliseconds (0: as soon
  // as the calls before it are done). The thread starts with the first call.
  void Post(std::function<void()> call, std::uint64_t delayMs = 0);
  // Waits until every call posted so far has run (tests and shutdown).
  void Drain();
  // Drops what waits and ends the thread; a later Post starts it again.
  void Stop();

 private:
  void Run();

  const std::string threadName_;
  std::mutex lock_;
  std::condition_variable changed_;
  // Due tick, then posting order.
  std::multimap<std::pair<std::uint64_t, std::uint64_t>, std::function<void()>> calls_;
  std::uint64_t posted_ = 0;
  std::uint64_t done_ = 0;
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// The clock the queues' delays are counted on: real milliseconds, even
// under a test clock (a delay paces the network, not the game).
std::uint64_t SessionWorkNowMs();

}  // namespace vl
