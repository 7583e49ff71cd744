// The hand-scenario reader and replay against any text: a scenario either
// is refused with one line saying why, or plays to a result that reads as
// JSON and keeps every chip (stacks after plus rake equal stacks before).

#include <set>
#include <stdexcept>
#include <string>

#include "core/helpers/amount.h"
#include "engine/hand_replay.h"
#include "engine/json_value.h"
#include "fuzz_check.h"

using namespace vl;

namespace {

TAmount AmountOf(const TJsonValue* v) { return v ? ParseAmount(v->text, 0) : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view in = fuzz::Text(data, size);
  TJsonValue scenario;
  bool parsed = true;
  try {
    scenario = ParseJsonValue(in);
  } catch (const std::runtime_error&) {
    parsed = false;
  }
  const TReplayOutcome out = RunHandReplay(in);
  if (!out.ok) {
    FUZZ_CHECK(!out.output.empty() && out.output.find('\n') == std::string::npos);
    return 0;
  }
  FUZZ_CHECK(parsed);
  const TJsonValue result = ParseJsonValue(out.output);  // throws (and fails) when not JSON
  const TJsonValue* seats = scenario.Get("seats");
  const TJsonValue* stacks = result.Get("stacks");
  FUZZ_CHECK(seats && stacks);
  TAmount before = 0, after = AmountOf(result.Get("rake"));
  std::set<std::string> names;
  for (const auto& seat : seats->items) {
    before += AmountOf(seat.Get("stack"));
    if (const TJsonValue* name = seat.Get("name")) names.insert(name->text);
  }
  for (const auto& [name, stack] : stacks->members) after += ParseAmount(stack.text, 0);
  // Each seat keeps its own line in the result.
  if (names.size() == seats->items.size()) {
    FUZZ_CHECK(stacks->members.size() == names.size());
    FUZZ_CHECK(before == after);
  }
  return 0;
}
