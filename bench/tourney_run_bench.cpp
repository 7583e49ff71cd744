// A whole 1,000-entrant tournament (late registration, rebuys, an add-on,
// breaks, bounties) played by scripted players through the runner and its
// tables on a manual clock, registration to last hand. Reported as CPU time
// of the process (the runner's worker and the driving thread); the goal is
// well under 60 s on one core.

#include <benchmark/benchmark.h>

#include "tables/tourney_sim.h"

namespace vl {
namespace {

class TQuietOutbox : public ITableOutbox {};

void BM_ThousandEntrantTournament(benchmark::State& state) {
  for (auto _ : state) {
    ManualClock clock;
    ScopedClock scoped(clock);
    testing::TFakeTourneyBank bank;
    TQuietOutbox outbox;
    IHandHistory history;
    testing::TScriptedPlayers script(20261213);
    TTablePool pool(1);
    TTourneyRunnerOptions o;
    o.decision = [&](const std::string& p, const TDecision& d) { script(p, d); };
    o.handGapMs = testing::kThousandHandGapMs;
    TTourneyRunner runner(testing::ThousandDefinition(), bank, outbox, history, pool, std::move(o));
    script.Attach(runner);
    runner.Open();
    for (int i = 0; i < 1000; ++i) bank.Give("p" + std::to_string(i), 100 * kChip);
    for (int i = 0; i < 900; ++i) runner.Register("p" + std::to_string(i));
    for (int i = 0; i < 900; i += 3) runner.SetAutoRebuy("p" + std::to_string(i), true);
    runner.StartNow();
    int late = 900;
    bool addOns = false;
    const bool ended = testing::RunUntil(
        runner, clock,
        [&] {
          const auto s = runner.Summary().status;
          return s == tsResetting || s == tsClosed;
        },
        [&] {
          const TTourneySummary s = runner.Summary();
          if (s.lateOpen && s.level >= 2 && late < 1000)
            for (int k = 0; k < 10 && late < 1000; ++k) runner.Register("p" + std::to_string(late++));
          if (s.status == tsBreak && s.addOnOpen && s.level == 4 && !addOns) {
            addOns = true;
            for (const auto& e : runner.Entries())
              if (!e.out) runner.AddOn(e.player);
          }
        });
    if (!ended) state.SkipWithError("the tournament did not end");
    state.counters["decisions"] = static_cast<double>(script.decisions);
  }
}
BENCHMARK(BM_ThousandEntrantTournament)->Unit(benchmark::kSecond)->Iterations(1)->MeasureProcessCPUTime();

}  // namespace
}  // namespace vl
