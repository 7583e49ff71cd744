#include "sessions/sessions_part.h"

#include "sessions/player_sessions.h"
#include "sessions/session_work.h"

namespace vl {

void TSessionsPart::LogoutAll() { Sessions().LogoutAllSessions(); }

void TSessionsPart::EveryMinute() { Sessions().KillInactiveSessions(); }

void TSessionsPart::EmptySessions() {
  // Answers still waiting have nobody to go to; codes being mailed are sent.
  delayWork_.Stop();
  mailWork_.Drain();
  Sessions().Clear();
}

std::shared_ptr<IServerPart> MakeSessionsPart(TSessionWork& delayWork, TSessionWork& mailWork) {
  return std::make_shared<TSessionsPart>(delayWork, mailWork);
}

}  // namespace vl
