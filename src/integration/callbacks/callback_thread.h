#pragma once
// The callback poster ("VL_Callback"): while the game server is online it
// owns the process's callback manager and posts each queued event, in queue
// order, to CallbackURL. The reply is ignored. A failed post is tried once
// more on a fresh connection; then the event is dropped. An outage writes one
// error when it starts and one when posts succeed again.

#include <chrono>
#include <memory>
#include <thread>

#include "integration/callbacks/callback_client.h"

namespace vl {

class TLogData;
class TCallbackManager;

class TCallbackThread {
 public:
  explicit TCallbackThread(TLogData& log, TCallbackOptions options = {});
  ~TCallbackThread();
  TCallbackThread(const TCallbackThread&) = delete;
  TCallbackThread& operator=(const TCallbackThread&) = delete;

  // Installs a new manager (events raised from now on are kept) and starts
  // the thread. Does nothing when already started.
  void Start();
  // Waits for a post under way to end, stops the thread, removes the
  // manager and drops what is still queued. Safe to call more than once.
  void Stop();
  bool Started() const { return thread_.joinable(); }

  // Waits until every event queued so far is posted or dropped; false on
  // time-out (or when not started).
  bool WaitIdle(std::chrono::milliseconds timeout);

 private:
  void Execute();
  void PostOne(TCallbackClient& client, bool& outage);

  TLogData& log_;
  TCallbackOptions options_;
  std::shared_ptr<TCallbackManager> manager_;
  std::thread thread_;
};

}  // namespace vl
