/*
 * Turns the two definition choices that are kept as text into enums, and builds the console's
 * status text from a state and its counts; each function depends only on its arguments.
 */
#include "tourney/tourney_definition.h"

namespace vl {

TBonusMode BonusModeOf(std::string_view multiplyBonus) {
  // These are exact, case-sensitive matches, so "yes" and "Min" both give bmMinimum.
  if (multiplyBonus == "Yes") return bmPerEntrant;
  if (multiplyBonus == "No") return bmOnce;
  return bmMinimum;
}

TAutoChop AutoChopOf(std::string_view autoChop) {
  if (autoChop == "No") return acNone;
  if (autoChop == "50/50") return acFiftyFifty;
  return acEqual;
}

std::string TrnyStatusText(TTrnyStatus status, const TTrnyStatusFigures& f) {
  const std::string ofEntrants = std::to_string(f.remaining) + " of " + std::to_string(f.entrants);
  switch (status) {
    case tsClosed:
      return "Offline";
    case tsClosing:
      return "Closing...";
    case tsRegistering:
      // Example: 5 waiting with a maximum of 18 gives "Registered: 5 of 18"; before registration
      // opens it gives "Registered: x of 18".
      return "Registered: " + (f.preRegistration ? std::string("x") : std::to_string(f.waiting)) + " of " +
             std::to_string(f.maxEntrants);
    case tsStarting:
      return "Starting: " + std::to_string(f.entrants);
    case tsPaused:
      return "Paused: " + ofEntrants;
    case tsPlaying:
      return (f.lastRun ? "*Playing: " : "Playing: ") + ofEntrants;
    case tsResetting:
      return "Resetting";
    case tsSync:
    case tsBreak:
      break;
  }
  return {};
}

}  // namespace vl
