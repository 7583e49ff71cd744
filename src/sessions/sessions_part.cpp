#include "sessions/sessions_part.h"

#include "sessions/player_sessions.h"
#include "sessions/test_control.h"

namespace vl {

TSessionsPart::TSessionsPart() {
  InstallTestControlFromEnvironment();
  BindSessionHandlers();
  SetPlayerSessions(SessionsPtr());
}

void TSessionsPart::LogoutAll() { Sessions().LogoutAllSessions(); }

void TSessionsPart::EmptySessions() { Sessions().Clear(); }

std::shared_ptr<IServerPart> MakeSessionsPart() { return std::make_shared<TSessionsPart>(); }

}  // namespace vl
