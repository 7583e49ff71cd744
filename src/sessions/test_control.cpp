/*
 * Once per process, when the test variable is set, swaps in a manual clock that starts at the real
 * time and registers a TestControl handler that needs no login.
 */
#include "sessions/test_control.h"

#include <cstdlib>
#include <string>

#include "core/logs/log_data.h"
#include "platform/clock.h"
#include "sessions/player_sessions.h"
#include "sessions/session_handlers.h"

namespace vl {

namespace {

void TestControl(ManualClock& clock, const TSessionCall& call) {
  // atoll yields 0 for a missing or non-numeric value, and non-positive values are skipped, so the
  // clock never moves back.
  const std::int64_t advance = std::atoll(call.Arg("Advance").c_str());
  if (advance > 0) clock.Advance(advance);
  if (call.Arg("Sweep") == "Yes") Sessions().KillInactiveSessions();
  if (const std::string drop = call.Arg("Drop"); !drop.empty()) {
    if (auto session = Sessions().Get(drop))
      if (auto connection = session->GetConnection()) connection->Close(false);
  }
  call.session.SendPacket({{"Command", "\"TestControl\""}, {"Ticks", std::to_string(clock.Ticks())}});
  Sessions().WakeAll();
}

}  // namespace

bool InstallTestControlFromEnvironment() {
  // Later calls return the first result, even if the variable has changed since.
  static const bool installed = [] {
    const char* value = std::getenv("VELLORAN_TEST_CLOCK");
    if (value == nullptr || std::string(value).empty() || std::string(value) == "0") return false;
    SystemClock real;
    // Static so the clock outlives this lambda, because the handler captures it by reference.
    static ManualClock clock(real.UtcMs(), real.Ticks());
    SetClock(&clock);
    SessionHandlers().Add("TestControl", TSessionNeed::snNone,
                          [](const TSessionCall& call) { TestControl(clock, call); });
    LogData().AddEvent("System", "Test clock installed");
    return true;
  }();
  return installed;
}

}  // namespace vl
