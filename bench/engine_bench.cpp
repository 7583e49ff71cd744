// Hands per second through the hand engine on one core: decisions fed as
// soon as they are asked for, every pause skipped on the injected clock, and
// every message, history line and chat line built (and, in the framed runs,
// written as the JSON a client would get) before it is dropped.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/helpers/json.h"
#include "engine/hand_engine.h"
#include "rules/evaluator.h"

namespace {

using namespace vl;

// Frames every event the way the table runtime will, then forgets it.
class TFramingSink : public THandListener {
 public:
  void OnMessage(const TTableMsg& m) override {
    ++messages;
    if (!frameJson) return;
    for (int l = 0; l < kEngineLanguages; ++l) {
      if (!((languages >> l) & 1u)) continue;
      frame.clear();
      frame += "{\"Command\":\"";
      frame += m.command;
      frame += "\",\"Table\":\"Bench\",\"Type\":\"R\"";
      AppendFieldsJson(frame, m, l);
      frame += '}';
      bytes += frame.size();
    }
  }
  void OnHistory(const THistoryLine& h) override { bytes += h.text[0].size(); }
  void OnChat(const TChatLine& c) override {
    for (int l = 0; l < kEngineLanguages; ++l)
      if ((languages >> l) & 1u) {
        frame.clear();
        AppendJsonQuote(frame, c.text[l]);
        bytes += frame.size();
      }
  }
  unsigned languages = 1;
  bool frameJson = true;
  std::size_t messages = 0;
  std::string frame;
  std::size_t bytes = 0;
};

void PlayHands(benchmark::State& state, const char* game, int players, TStakes stakes) {
  InitEvaluator();
  const unsigned languages = static_cast<unsigned>(state.range(0));
  TEngineTable t;
  t.game = game;
  t.stakes = stakes;
  t.rakePercent.fill(5 * kChip);
  t.rakeCap.fill(3 * kChip);
  t.languages = languages;
  t.name = "Bench";
  std::vector<TEngineSeat> seats(players);
  for (int i = 0; i < players; ++i) {
    seats[i].player = "player" + std::to_string(i + 1);
    seats[i].status = ssPlaying;
    seats[i].hands = 1;
    seats[i].prev6 = true;
  }
  std::vector<Card> deck(52);
  std::iota(deck.begin(), deck.end(), Card(1));
  std::mt19937 rng(7);
  TFramingSink sink;
  sink.languages = languages;
  sink.frameJson = state.range(1) != 0;
  std::int64_t hands = 0, decisions = 0;
  for (auto _ : state) {
    for (auto& s : seats) s.chips = 200 * stakes.bigBlind + 200 * stakes.bigBet;
    std::shuffle(deck.begin(), deck.end(), rng);
    t.previousButton = static_cast<int>(hands % players) + 1;
    t.handNumber = std::to_string(hands) + "-1";
    THandEngine e(t, seats, deck, sink);
    TEngineTime now = 0;
    e.Start(now);
    while (!e.Done()) {
      const TWaitState& w = e.Waiting();
      if (w.kind == TWaitKind::wkDecision) {
        const TDecision& d = w.decision;
        const unsigned r = rng() % 100;
        ++decisions;
        if (d.bringInRound) (void)e.Act(d.seat, "Bring", -1, now);
        else if (r < 20 && d.call > 0) (void)e.Act(d.seat, "Fold", -1, now);
        else if (r < 85 || !d.canRaise) (void)e.Act(d.seat, std::string(d.buttons[1]), -1, now);
        else (void)e.Act(d.seat, std::string(d.buttons[2]), d.minTo + (d.maxTo - d.minTo) / 8, now);
      } else {
        now = std::max(now, w.deadline);
        e.Tick(now);
      }
    }
    benchmark::DoNotOptimize(e.Result().rake);
    ++hands;
  }
  state.counters["hands/s"] = benchmark::Counter(static_cast<double>(hands), benchmark::Counter::kIsRate);
  state.counters["messages/hand"] = static_cast<double>(sink.messages) / static_cast<double>(std::max<std::int64_t>(hands, 1));
  state.counters["decisions/hand"] = static_cast<double>(decisions) / static_cast<double>(std::max<std::int64_t>(hands, 1));
  benchmark::DoNotOptimize(sink.bytes);
}

void BM_NoLimitHoldem6(benchmark::State& state) {
  PlayHands(state, "No Limit Hold'em", 6, TStakes{1 * kChip, 2 * kChip, 2 * kChip, 4 * kChip, 0, 0, kChip, false});
}
void BM_LimitOmahaHiLo10(benchmark::State& state) {
  PlayHands(state, "Limit Omaha Hi-Lo", 10, TStakes{1 * kChip, 2 * kChip, 2 * kChip, 4 * kChip, 0, 0, kChip, false});
}
void BM_Stud8(benchmark::State& state) {
  PlayHands(state, "Limit Stud", 8, TStakes{0, 0, 2 * kChip, 4 * kChip, kChip / 5, kChip / 2, kChip / 10, false});
}

// Arguments: the bit set of languages built (1 = language 0 only, 63 = all
// six) and whether each message is also framed as client JSON per language.
BENCHMARK(BM_NoLimitHoldem6)->Args({1, 0})->Args({1, 1})->Args({63, 1});
BENCHMARK(BM_LimitOmahaHiLo10)->Args({1, 0})->Args({1, 1})->Args({63, 1});
BENCHMARK(BM_Stud8)->Args({1, 0})->Args({1, 1})->Args({63, 1});

}  // namespace
