#pragma once
// Replays one hand from a JSON scenario through the real engine and writes
// the outcome as JSON: the `hand_replay` tool's whole work, kept in the
// library so tests and the tool share it.
//
// In: {"game", "smallBlind", "bigBlind", "smallBet", "bigBet", "ante",
// "bringIn", "smallestChip", "rakePercent", "rakeCap", "seats": [{"seat",
// "name", "stack", optional "hands", "sitOut", "oweBB", "oweSB",
// "waitForBigBlind", "straddle", "runTwice", "timeBank", "disconnectBank",
// "disconnected", "showOnFold", "showMask", "prev6"}], "button", "deck": ["As", ...],
// "actions": [{"player", "button", "amount"} | {"player", "timeout": true}]}
// plus optional table settings ("seatCount", "allowStraddle", "runItTwice",
// "strictLimitCap", "autoCheck", "capLimit", "turnClock", "turnWarning",
// "anteAll", "newGame", "handNumber").
// Out: {"stacks": {name: amount}, "rake", "pots": [{"pot", "run", "amount",
// "rake", "high": [{"player", "share"}], "low": [...]}], "history": [...]}.
//
// A scenario that is not valid (unknown game, bad card, an action out of
// turn or not offered, too few cards) gives ok = false and one line saying
// what and where. Pure: no files, no clock, no threads.

#include <string>
#include <string_view>

namespace vl {

struct TReplayOutcome {
  bool ok = false;
  std::string output;  // the result JSON, or the error line
};

TReplayOutcome RunHandReplay(std::string_view scenarioJson);

}  // namespace vl
