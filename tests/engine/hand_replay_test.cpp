// Scenarios the replay refuses, each with one line saying what and where.

#include <gtest/gtest.h>

#include "engine/hand_replay.h"

namespace vl {
namespace {

// Each case hands RunHandReplay one refused scenario and demands a failed outcome whose output
// equals the expected message exactly, with no line break anywhere in it.
TEST(HandReplay, RefusesBadScenariosWithOneClearLine) {
  // These two seats of 100 chips are shared by several cases; nl ends with a comma and blank so
  // that seats can follow it inside the same object.
  const std::string seats = R"("seats": [{"seat": 1, "name": "alice", "stack": 100}, {"seat": 2, "name": "bob", "stack": 100}])";
  const std::string nl = R"("game": "No Limit Hold'em", "smallBlind": 1, "bigBlind": 2, )";
  // One refused scenario: the JSON text to replay and the whole message expected back.
  struct TCase {
    std::string json;
    std::string error;
  };
  const std::vector<TCase> cases = {
      {"not json", "JSON: unexpected character at offset 0"},
      {"[1, 2]", "the scenario is not a JSON object"},
      {R"({"game": "No Limit Hold'em", "seats": []})", "seats: a list of seats is needed"},
      {R"({"game": "Mixed", )" + seats + "}", "game: unknown game \"Mixed\""},
      {"{" + nl + R"("seats": [{"seat": 1, "name": "a", "stack": 1}, {"seat": 1, "name": "b", "stack": 1}]})",
       "seats[1]: seat 1 given twice"},
      {"{" + nl + R"("seats": [{"seat": 1, "name": "a", "stack": 1}, {"seat": 2, "name": "A", "stack": 1}]})",
       "seats[1]: the name A is taken"},
      {"{" + nl + R"("seats": [{"seat": 11, "name": "a", "stack": 1}, {"seat": 2, "name": "b", "stack": 1}]})",
       "seats: seat numbers run 1 to 10"},
      {"{" + nl + R"("seats": [{"seat": 1, "name": "a", "stack": "lots"}, {"seat": 2, "name": "b", "stack": 1}]})",
       "stack: not an amount (lots)"},
      {"{" + nl + seats + R"(, "deck": ["As", "As"]})", "deck[1]: As given twice"},
      {R"({"game": "No Limit 6+Hold'em", "ante": 1, )" + seats + R"(, "deck": ["2c"]})",
       "deck[0]: 2c is not in the 36-card deck"},
      {"{" + nl + seats + R"(, "button": 1, "actions": [{"player": "carol", "button": "Call"}]})",
       "action 1 (carol Call): no player of that name"},
      {"{" + nl + seats + R"(, "button": 1, "actions": [{"player": "alice", "button": "Check"}]})",
       "action 1 (alice Check): Check is not offered"},
      {"{" + nl + seats + R"(, "button": 1, "actions": [{"player": "alice", "button": "Fold"}, {"player": "bob", "button": "Check"}]})",
       "action 2 (bob Check): the hand is over"},
      {"{" + nl + seats + R"(, "button": 1, "actions": [{"player": "alice"}]})",
       "action 1: player and button (or timeout) needed"},
      {R"({"game": "Cap Limit Hold'em", )" + seats + "}", "capLimit: a cap-limit game needs a cap"},
  };
  // Streaming c.json into the first two expectations names the scenario that failed, since many
  // cases share one test.
  for (const auto& c : cases) {
    const TReplayOutcome r = RunHandReplay(c.json);
    EXPECT_FALSE(r.ok) << c.json;
    EXPECT_EQ(r.output, c.error) << c.json;
    EXPECT_EQ(r.output.find('\n'), std::string::npos);
  }
}

// Alice presses Time and then folds; the press must not pass the turn, so her Fold is still
// accepted as her own action.
TEST(HandReplay, ATimeBankPressDoesNotEndTheTurn) {
  const TReplayOutcome r = RunHandReplay(R"({"game": "No Limit Hold'em", "smallBlind": 1, "bigBlind": 2,
    "seats": [{"seat": 1, "name": "alice", "stack": 100, "timeBank": 30}, {"seat": 2, "name": "bob", "stack": 100}],
    "button": 1, "actions": [{"player": "alice", "button": "Time"}, {"player": "alice", "button": "Fold"}]})");
  ASSERT_TRUE(r.ok) << r.output;
  // The stacks text is searched for verbatim, so key order, spacing and amounts must match
  // exactly: alice ends one chip down at 99, bob one up at 101.
  EXPECT_NE(r.output.find(R"("stacks":{"alice":99,"bob":101})"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace vl
