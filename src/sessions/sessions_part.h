#pragma once
// The player sessions inside the game server: the registry (installed into
// the WebSocket transport by the service's wiring) is emptied at each start
// and stop, and every player is logged out when the game server stops.
//
// Use: the service's wiring makes the part with the sessions' two work
// queues, which must outlive it. Failure: nothing here raises on its own;
// the server's start and stop log what a step throws. Threading: the steps
// run on the thread that starts or stops the server (EveryMinute on the
// timer thread); emptying the sessions first stops the delay queue and waits
// for the mail queue, so that no queued call runs against an emptied
// registry.

#include <memory>

#include "core/lifecycle/server_part.h"

namespace vl {

class TSessionWork;

class TSessionsPart : public IServerPart {
 public:
  TSessionsPart(TSessionWork& delayWork, TSessionWork& mailWork) : delayWork_(delayWork), mailWork_(mailWork) {}

  void LogoutAll() override;
  // Ends the sessions lost or idle too long.
  void EveryMinute() override;
  void EmptySessions() override;

 private:
  TSessionWork& delayWork_;
  TSessionWork& mailWork_;
};

std::shared_ptr<IServerPart> MakeSessionsPart(TSessionWork& delayWork, TSessionWork& mailWork);

}  // namespace vl
