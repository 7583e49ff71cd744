// The tournament runner and its tables on a manual clock, played by
// scripted players: a 1,000-entrant tournament to its last hand with every
// chip, place, prize and bounty accounted for; a sit-and-go and its next
// run; registration money; and what happens when the runner or a table
// fails, or no-shows leave one player.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <algorithm>
#include <set>
#include <stdexcept>

#include "core/helpers/datetime.h"
#include "core/helpers/json.h"
#include "protocol/table_messages.h"
#include "rules/cards.h"
#include "rules/random.h"
#include "tables/crash_file.h"
#include "tourney/chop.h"
#include "crash_list.h"
#include "temp_folder.h"
#include "tourney_sim.h"

namespace vl {
namespace {

using testing::RunUntil;
using testing::TFakeTourneyBank;
using testing::TScriptedPlayers;

class TNoticeOutbox : public ITableOutbox {
 public:
  void Notice(const std::string&, const TTableNotice& n) override {
    std::lock_guard l(m_);
    keys.push_back(n.player + ":" + n.key);
    std::string line = n.player + ":" + n.key;
    for (const auto& a : n.args) line += "|" + a;
    notices.push_back(line);
  }
  // Each notice as player ":" key, then "|" and each of its values.
  std::vector<std::string> Notices() {
    std::lock_guard l(m_);
    return notices;
  }
  void Chat(const std::string& table, const TChatLine& line) override {
    std::lock_guard l(m_);
    if (line.kind == TChatKind::ckSystem) chats.push_back(table + ":" + line.text[0]);
    if (line.kind == TChatKind::ckSystem) timeline.push_back({TickCount(), table, line.text[0]});
  }
  void Callback(const std::string& event, const std::vector<std::pair<std::string, std::string>>& fields) override {
    std::string text = event;
    for (const auto& [k, v] : fields) text += "|" + k + "=" + v;
    std::lock_guard l(m_);
    callbacks.push_back(text);
    timeline.push_back({TickCount(), "", text});
  }
  // A hand began ("#start") or ended ("#end") at a table.
  void Mark(const std::string& table, const std::string& what) {
    std::lock_guard l(m_);
    timeline.push_back({TickCount(), table, what});
  }
  struct TEvent {
    std::uint64_t at;
    std::string table;  // "" for a callback
    std::string what;
  };
  std::vector<TEvent> Timeline() {
    std::lock_guard l(m_);
    return timeline;
  }
  std::vector<std::string> Callbacks() {
    std::lock_guard l(m_);
    return callbacks;
  }
  std::vector<std::string> Chats() {
    std::lock_guard l(m_);
    return chats;
  }
  std::vector<std::string> Keys() {
    std::lock_guard l(m_);
    return keys;
  }
  // The boxes' messages (ICMChop, EndBreak) as language 0 reads them.
  void Message(const std::string& table, const TTableMsg& msg) override {
    if (msg.command == "LevelTimer") return Timer(table, "", msg);
    if (msg.command == "HotSeat") return Turn(table, "", msg);
    if (msg.command != "ICMChop" && msg.command != "EndBreak") return;
    std::lock_guard l(m_);
    boxes.push_back(EngineMessage(table, TTableKind::tkTournament, msg, 0));
  }
  void SeatedAt(const std::string& table, const std::string& player) override {
    std::lock_guard l(m_);
    seated.push_back(player + "@" + table);
  }
  // Each player seated by the tournament, as player "@" table, in order.
  std::vector<std::string> Seated() {
    std::lock_guard l(m_);
    return seated;
  }
  void PlayerMessage(const std::string& table, const TTableMsg& msg, const std::string& player) override {
    if (msg.command == "LevelTimer") Timer(table, player, msg);
    if (msg.command == "MessageAddon" || msg.command == "Buttons") Turn(table, player, msg);
    if (msg.command == "ICMChop" || msg.command == "EndBreak") {
      std::lock_guard l(m_);
      boxes.push_back(player + ":" + EngineMessage(table, TTableKind::tkTournament, msg, 0));
    }
  }
  // The turns (HotSeat to all, Buttons to the player, of hands and rebuy
  // offers) and the add-on's message box: table ":" player ("" for all) ":"
  // the message as a language 0 client reads it.
  void Turn(const std::string& table, const std::string& player, const TTableMsg& msg) {
    std::lock_guard l(m_);
    turns.push_back(table + ":" + player + ":" + EngineMessage(table, TTableKind::tkTournament, msg, 0));
  }
  std::vector<std::string> Turns() {
    std::lock_guard l(m_);
    return turns;
  }
  // The level clock's messages: when, to which table (and player, "" for
  // all), and the message as the client reads it.
  void Timer(const std::string& table, const std::string& player, const TTableMsg& msg) {
    std::lock_guard l(m_);
    timers.push_back({TickCount(), table + (player.empty() ? "" : ":" + player), EngineMessage(table, TTableKind::tkTournament, msg, 0)});
  }
  std::vector<TEvent> Timers() {
    std::lock_guard l(m_);
    return timers;
  }
  void Packet(const std::string&, const std::string& player, const std::string& text) override {
    std::lock_guard l(m_);
    packets.push_back(player + ":" + text);
  }
  std::vector<std::string> Boxes() {
    std::lock_guard l(m_);
    return boxes;
  }
  std::vector<std::string> Packets() {
    std::lock_guard l(m_);
    return packets;
  }

 private:
  std::mutex m_;
  std::vector<std::string> keys, notices;
  std::vector<std::string> chats;
  std::vector<std::string> boxes, packets;
  std::vector<std::string> turns;
  std::vector<std::string> callbacks;
  std::vector<TEvent> timers;
  std::vector<std::string> seated;
  std::vector<TEvent> timeline;
};

// A sit-and-go that starts when full: buy-in 10, fee 1. Tests set the rest.
TTrnyDefinition SitAndGo(const std::string& name, int maxEntrants) {
  TTrnyDefinition def;
  def.FGameID = name;
  def.FMaxEntrants = maxEntrants;
  def.FStartFull = true;
  def.FBuyIn = 10 * kChip;
  def.FEntryFee = 1 * kChip;
  return def;
}

// Marks each hand's start and end on the outbox's timeline.
class THandLog : public IHandHistory {
 public:
  explicit THandLog(TNoticeOutbox& outbox) : outbox_(outbox) {}
  void HandStart(const std::string& table) override { outbox_.Mark(table, "#start"); }
  void HandEnd(const std::string& table, const THandResult& r) override {
    button = r.button;
    outbox_.Mark(table, "#end");
  }
  std::atomic<int> button{0};  // of the last hand

 private:
  TNoticeOutbox& outbox_;
};

std::string Name(int i) { return "p" + std::to_string(1000 + i); }

// The lines holding `part`.
int CountOf(const std::vector<std::string>& lines, std::string_view part) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.find(part) != std::string::npos; }));
}

class TourneyRunnerTest : public ::testing::Test {
 protected:
  // A runner over the fixture's bank with `n` funded players registered.
  void Make(TTrnyDefinition def, TTourneyRunnerOptions o = {}) {
    if (!o.decision) o.decision = [this](const std::string& p, const TDecision& d) { script_(p, d); };
    runner_ = std::make_unique<TTourneyRunner>(std::move(def), bank_, outbox_, history_, pool_, std::move(o));
    script_.Attach(*runner_);
    runner_->Open();
  }
  void Fund(int n, TAmount each = 1000 * kChip) {
    for (int i = 0; i < n; ++i) bank_.Give(Name(i), each);
    start_ = bank_.Total();
  }
  void RegisterAll(int from, int to) {
    for (int i = from; i < to; ++i) runner_->Register(Name(i));
    ASSERT_TRUE(runner_->WaitQuiet());
  }
  bool Finished() { return runner_->Summary().status == tsResetting || runner_->Summary().status == tsClosed; }
  bool PlayToEnd() {
    return RunUntil(*runner_, clock_, [&] { return Finished(); }, [] {});
  }
  // Each place 1..n exactly once over the entries that played.
  static void ExpectPlaces(const TTourneyResults& r) {
    std::set<int> places;
    int n = 0;
    for (const auto& e : r.entries) {
      if (e.noShow) continue;
      ++n;
      EXPECT_TRUE(places.insert(e.place).second) << e.player << " place " << e.place;
    }
    ASSERT_EQ(static_cast<int>(places.size()), n);
    EXPECT_EQ(*places.begin(), 1);
    EXPECT_EQ(*places.rbegin(), n);
  }

  // Players who think: each decision is answered by the script at the first
  // quiet moment `thinkMs` after it was asked (call Think() there), so that
  // hands take time on the clock. Passive players check or fold, so that
  // nobody busts.
  TTourneyRunnerOptions Thinking(std::int64_t thinkMs, bool passive = false) {
    thinkMs_ = thinkMs;
    passive_ = passive;
    TTourneyRunnerOptions o;
    o.decision = [this](const std::string& p, const TDecision& d) {
      std::lock_guard l(thinkLock_);
      thinking_.push_back({TickCount(), p, d});
    };
    return o;
  }
  void Think() {
    std::vector<std::tuple<std::uint64_t, std::string, TDecision>> due;
    {
      std::lock_guard l(thinkLock_);
      for (auto it = thinking_.begin(); it != thinking_.end();)
        if (std::get<0>(*it) + static_cast<std::uint64_t>(thinkMs_) <= clock_.Ticks()) {
          due.push_back(std::move(*it));
          it = thinking_.erase(it);
        } else {
          ++it;
        }
    }
    for (const auto& [at, p, d] : due) {
      const bool check = std::find(d.buttons.begin(), d.buttons.end(), "Check") != d.buttons.end();
      if (passive_) runner_->Act(p, check ? TTableButton::tbCheck : TTableButton::tbFold, -1);
      else script_(p, d);
    }
  }
  // Plays on until `done`, the thinking players answering.
  template <class Done>
  bool PlayUntil(Done done) {
    return RunUntil(*runner_, clock_, done, [&] { Think(); });
  }
  // Index of the first event at or after `from` whose text contains `what`
  // (at `table` when given); -1 none.
  int Find(const std::vector<TNoticeOutbox::TEvent>& events, const std::string& what, std::size_t from = 0,
           const std::string& table = "") {
    for (std::size_t i = from; i < events.size(); ++i)
      if (events[i].what.find(what) != std::string::npos && (table.empty() || events[i].table == table))
        return static_cast<int>(i);
    return -1;
  }
  // Players who push every chip in at once (the first `folders` fold
  // instead), so that runs end within a few hands.
  TTourneyRunnerOptions Pushing(int folders = 0) {
    TTourneyRunnerOptions o;
    o.decision = [this, folders](const std::string& p, const TDecision& d) {
      const auto has = [&](std::string_view b) { return std::find(d.buttons.begin(), d.buttons.end(), b) != d.buttons.end(); };
      const bool folder = p < Name(folders);
      if (folder) runner_->Act(p, has("Check") ? TTableButton::tbCheck : TTableButton::tbFold, -1);
      else if (has("Raise") && d.maxTo > 0) runner_->Act(p, TTableButton::tbRaise, d.maxTo / kChip);
      else if (has("Bet") && d.maxTo > 0) runner_->Act(p, TTableButton::tbBet, d.maxTo / kChip);
      else if (has("Call")) runner_->Act(p, TTableButton::tbCall, -1);
      else runner_->Act(p, TTableButton::tbCheck, -1);
    };
    return o;
  }
  // Sets the local clock face to `local` (the ticks go on as they were).
  void SetLocal(TDateTime local) {
    for (int i = 0; i < 3; ++i) clock_.SetUtcMs(local - (NowLocal() - clock_.UtcMs()));
    ASSERT_EQ(NowLocal(), local);
  }
  // Moves the clock deadline by deadline up to `local`, with the thinking
  // players answering.
  bool PlayToLocal(TDateTime local) {
    return RunUntil(*runner_, clock_, [&] { return NowLocal() >= local; }, [&] { Think(); });
  }
  bool Seen(const std::string& what) {
    const auto events = outbox_.Timeline();
    return Find(events, what) >= 0;
  }

  ManualClock clock_;
  ScopedClock scoped_{clock_};
  TFakeTourneyBank bank_;
  TNoticeOutbox outbox_;
  THandLog history_{outbox_};
  TScriptedPlayers script_{20261213};
  TTablePool pool_{1};
  std::unique_ptr<TTourneyRunner> runner_;
  TAmount start_ = 0;
  std::mutex thinkLock_;
  std::vector<std::tuple<std::uint64_t, std::string, TDecision>> thinking_;
  std::int64_t thinkMs_ = 0;
  bool passive_ = false;
};

TEST_F(TourneyRunnerTest, AThousandEntrantsPlayToTheLastHandWithEveryChipPlaceAndPrizeAccountedFor) {
  const TTrnyDefinition def = testing::ThousandDefinition();
  std::vector<TBalanceReport> steps;
  std::int64_t chipErrors = 0, unbalanced = 0;
  TTourneyRunnerOptions o;
  o.handGapMs = testing::kThousandHandGapMs;
  o.balanced = [&](const TBalanceReport& r) {
    if (r.chipsInPlay != r.chipsIssued) ++chipErrors;
    // The calling table is within one of the smallest table, or no fuller
    // than the average the others will come down to.
    int min = 1 << 30, total = 0;
    for (const auto& [n, c] : r.counts) min = std::min(min, c), total += c;
    const int calling = r.counts.count(r.callingTable) ? r.counts.at(r.callingTable) : 0;
    const int tables = static_cast<int>(r.counts.size());
    // While a table is to break up, only the last table's call moves anyone.
    const bool breaking = (total + def.FSeatsPerTable - 1) / def.FSeatsPerTable < tables;
    if (!breaking && calling > min + 1 && calling > total / tables) ++unbalanced;
    if (r.finalTable) steps.push_back(r);
  };
  Make(def, std::move(o));
  Fund(1100, 100 * kChip);
  RegisterAll(0, 900);
  for (int i = 0; i < 900; i += 3) runner_->SetAutoRebuy(Name(i), true);
  runner_->StartNow();
  int late = 900;
  bool addOnsAsked = false;
  const bool ended = RunUntil(
      *runner_, clock_, [&] { return Finished(); },
      [&] {
        const TTourneySummary s = runner_->Summary();
        // Late entrants arrive through levels 2 to 4, and busted players re-enter.
        if (s.lateOpen && s.level >= 2 && late < 1070 && s.entrants < 1000) {
          for (int k = 0; k < 10 && late < 1070; ++k) runner_->Register(Name(late++));
          for (const auto& e : runner_->Entries())
            if (e.out && e.entry == 1 && s.entrants + 10 < 1000 && e.player < Name(30)) runner_->Register(e.player);
        }
        // The add-on opens once every table has finished its hand for the break.
        if (s.status == tsBreak && s.addOnOpen && s.level == def.FRebuyLevels + 1 && !addOnsAsked) {
          addOnsAsked = true;
          for (const auto& e : runner_->Entries())
            if (!e.out && !e.noShow && e.player.back() % 2 == 0) runner_->AddOn(e.player);
        }
      });
  ASSERT_TRUE(ended) << "the tournament did not end";
  const TTourneySummary s = runner_->Summary();
  const auto r = runner_->Results();
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->aborted) << s.error;
  EXPECT_EQ(s.entrants, 1000);
  EXPECT_GT(s.rebuys, 0);
  EXPECT_GT(s.addOns, 0);
  ExpectPlaces(*r);
  EXPECT_EQ(r->prizes.prizePlaces, 150);
  // The pool is every buy-in (less its bounty), rebuy and add-on, paid to the unit.
  EXPECT_EQ(r->prizes.prizePool, (def.FBuyIn - def.FBounty) * 1000 + def.FRebuyCost * (s.rebuys + s.addOns));
  EXPECT_EQ(r->prizesPaid, r->prizes.prizePool);
  EXPECT_EQ(std::accumulate(r->prizes.prizes.begin(), r->prizes.prizes.end(), TAmount{0}), r->prizes.prizePool);
  EXPECT_EQ(r->bountiesTaken, def.FBounty * 1000);
  EXPECT_EQ(r->bountiesPaid, r->bountiesTaken);
  EXPECT_EQ(bank_.Tourney(), 0) << "the tournament account keeps nothing";
  EXPECT_EQ(bank_.Fees(), def.FEntryFee * 1000 + def.FRebuyFee * (s.rebuys + s.addOns));
  EXPECT_EQ(bank_.Total(), start_);
  EXPECT_EQ(chipErrors, 0);
  EXPECT_EQ(unbalanced, 0);
  EXPECT_EQ(s.finalTables, 1);
  EXPECT_EQ(steps.size(), 1u);
  EXPECT_GT(script_.decisions, 1000);
}

TEST_F(TourneyRunnerTest, ASitAndGoStartsWhenFullPaysThreePlacesAndResetsForTheNextRun) {
  TTrnyDefinition def = SitAndGo("SNG", 9);
  def.FResetSeconds = 30;
  def.FLevelDuration = 5;
  def.FPayout = "9, 50, 30, 20";
  Make(def);
  Fund(9);
  RegisterAll(0, 8);
  EXPECT_EQ(runner_->Summary().status, tsRegistering) << "eight of nine: not full";
  RegisterAll(8, 9);
  EXPECT_EQ(runner_->Summary().status, tsPlaying);
  EXPECT_EQ(runner_->Summary().tables, 1);
  ASSERT_TRUE(PlayToEnd());
  const auto r = runner_->Results();
  ASSERT_TRUE(r);
  ExpectPlaces(*r);
  ASSERT_EQ(r->prizes.prizes, (std::vector<TAmount>{45 * kChip, 27 * kChip, 18 * kChip}));
  for (const auto& e : r->entries)
    EXPECT_EQ(bank_.Balance(e.player), 1000 * kChip - 11 * kChip + r->prizes.PrizeOf(e.place)) << e.player;
  EXPECT_EQ(bank_.Total(), start_);
  // The next run: registration opens again, empty, after the reset time.
  clock_.Advance(30 * kMsPerSecond);
  runner_->Nudge();
  ASSERT_TRUE(runner_->WaitQuiet());
  EXPECT_EQ(runner_->Summary().status, tsRegistering);
  EXPECT_EQ(runner_->Summary().entrants, 0);
  EXPECT_EQ(runner_->Summary().run, 1);
  RegisterAll(0, 9);
  EXPECT_EQ(runner_->Summary().status, tsPlaying);
}

TEST_F(TourneyRunnerTest, ASatellitePaysItsTicketsAndATicketWinnerEntersTheMainEventWithIt) {
  TTrnyDefinition def = SitAndGo("Satellite", 4);
  def.FSeatsPerTable = 4;
  def.FLevelDuration = 5;
  def.FPayout = "4, 100";
  def.FPayoutTickets = "Main,Main";
  Make(def, Pushing());
  Fund(4);
  RegisterAll(0, 4);
  ASSERT_TRUE(PlayToEnd());
  const auto r = runner_->Results();
  ASSERT_TRUE(r);
  ExpectPlaces(*r);
  std::string second;
  const auto notices = outbox_.Notices();
  for (const auto& e : r->entries) {
    EXPECT_EQ(bank_.Tickets(e.player, "Main"), e.place <= 2 ? 1 : 0) << e.player;
    EXPECT_EQ(bank_.Balance(e.player), 1000 * kChip - 11 * kChip + (e.place == 1 ? 40 * kChip : 0)) << e.player;
    if (e.place == 2) {
      second = e.player;
      EXPECT_EQ(CountOf(notices, e.player + ":DealerWinsTicket|" + e.player + "|2|Main"), 1);
    }
  }
  EXPECT_EQ(bank_.Total(), start_);
  // The ticket is his entry to the main event: nothing taken from his balance.
  TTrnyDefinition main;
  main.FGameID = "Main";
  main.FMaxEntrants = 9;
  main.FBuyIn = 100 * kChip;
  main.FEntryFee = 10 * kChip;
  main.FTicket = "Main";
  TTourneyRunner event(main, bank_, outbox_, history_, pool_);
  event.Open();
  const TAmount before = bank_.Balance(second);
  event.Register(second);
  ASSERT_TRUE(event.WaitQuiet());
  EXPECT_EQ(event.Summary().entrants, 1);
  EXPECT_EQ(bank_.Balance(second), before);
  EXPECT_EQ(bank_.Tickets(second, "Main"), 0);
}

TEST_F(TourneyRunnerTest, EachPlayerIsToldHisPlaceWhenHeGoesOutAndThePaidPlacesWhatTheyWon) {
  TTrnyDefinition def = SitAndGo("SNG", 6);
  def.FLevelDuration = 5;
  def.FPayout = "6, 65, 35";
  Make(def);
  Fund(6);
  RegisterAll(0, 6);
  // The start seats everybody at the one table, and each client is told to open it.
  std::vector<std::string> seated;
  for (int i = 0; i < 6; ++i) seated.push_back(Name(i) + "@SNG - Table 1");
  EXPECT_EQ(outbox_.Seated(), seated);
  ASSERT_TRUE(PlayToEnd());
  const auto r = runner_->Results();
  ASSERT_TRUE(r);
  const auto notices = outbox_.Notices();
  for (const auto& e : r->entries) {
    const std::string place = std::to_string(e.place);
    const std::string out = e.player + ":DealerFinishes|" + e.player + "|" + place;
    const std::string won = e.player + ":DealerWinsCurrency|" + e.player + "|" + place + "|";
    // Each place is told once: a paid one with its prize.
    EXPECT_EQ(std::count(notices.begin(), notices.end(), out), e.place <= 2 ? 0 : 1) << out;
    if (e.place <= 2) {
      const TAmount prize = (e.place == 1 ? 39 : 21) * kChip;
      EXPECT_EQ(std::count(notices.begin(), notices.end(), won + FormatAmount(prize)), 1) << won;
      EXPECT_EQ(e.prize, prize);
    } else {
      EXPECT_EQ(CountOf(notices, won), 0) << won;
    }
  }
}

// Rebuys and late registration stay open for hours here; the third place,
// the first that pays, ends both. Every place and bounty is paid the moment
// it is won, not when the run ends.
TEST_F(TourneyRunnerTest, APlaceIsPaidAsThePlayerGoesOutAndTheFirstEndsRebuysAndLateRegistration) {
  TTrnyDefinition def = SitAndGo("Paid", 6);
  def.FBounty = 2 * kChip;
  def.FLevelDuration = 5;
  def.FLateRegMinutes = 600;
  def.FRebuyLevels = 100;
  def.FMaxRebuys = -1;
  def.FRebuyCost = 10 * kChip;
  def.FPayout = "6, 50, 30, 20";
  // Known deals: the third place goes out alone, the run goes on.
  const std::array<std::uint8_t, 32> key{1};
  InitRandomWithKey(key);
  testing::TempFolder folder;
  TTourneyRunnerOptions o;
  o.crashFolder = folder.Path();
  // The last player never clicks: a no-show, timed out and folded.
  o.decision = [this](const std::string& p, const TDecision& d) {
    if (p != Name(5)) script_(p, d);
  };
  Make(def, std::move(o));
  Fund(7);
  RegisterAll(0, 6);
  ASSERT_TRUE(runner_->Summary().lateOpen);
  ASSERT_TRUE(runner_->Summary().rebuysOpen);
  const auto out = [&] {
    std::vector<TTourneyEntry> list;
    for (const auto& e : runner_->Entries())
      if (e.out) list.push_back(e);
    return list;
  };
  // The first knockout pays its bounty at once; no place is paid yet.
  ASSERT_TRUE(PlayUntil([&] { return !out().empty(); }));
  {
    const auto [prizes, bounties] = bank_.PaidSoFar();
    EXPECT_EQ(prizes, 0);
    EXPECT_EQ(bounties, 2 * kChip * static_cast<TAmount>(out().size()));
    EXPECT_TRUE(runner_->Summary().lateOpen);
  }
  // The third place is paid when he goes out, before the run ends.
  ASSERT_TRUE(PlayUntil([&] {
    for (const auto& e : out())
      if (e.place <= 3) return true;
    return false;
  }));
  const auto summary = runner_->Summary();
  ASSERT_NE(summary.status, tsResetting);
  const TAmount pool = 6 * 8 * kChip + summary.rebuys * 10 * kChip;
  ASSERT_EQ(summary.prizes.prizePool, pool);
  for (const auto& e : out()) {
    const TAmount prize = summary.prizes.PrizeOf(e.place);
    EXPECT_EQ(prize > 0, e.place == 3) << e.player;
    EXPECT_EQ(e.prize, prize) << e.player;
    EXPECT_EQ(e.prizePaid, prize > 0) << e.player;
    EXPECT_EQ(bank_.Balance(e.player),
              1000 * kChip - 11 * kChip - e.rebuys * 10 * kChip + prize + e.bountyWon) << e.player;
  }
  EXPECT_FALSE(summary.lateOpen);
  EXPECT_FALSE(summary.rebuysOpen);
  EXPECT_TRUE(summary.inTheMoney);
  EXPECT_EQ(CountOf(outbox_.Chats(), "Rebuy period is terminated"), 1);
  EXPECT_EQ(CountOf(outbox_.Chats(), "Late registration terminated (payouts started)"), 1);
  EXPECT_EQ(CountOf(outbox_.Callbacks(), "Timer=LateRegEnds"), 1);
  EXPECT_EQ(CountOf(outbox_.Callbacks(), "Timer=RebuyEnds"), 1);
  // What a crash would still owe: nothing to the players out, all paid.
  const auto owed = testing::ReadCrashList(folder.Path() / CrashFileName("TRun", true, "Paid"));
  for (const auto& e : runner_->Entries()) EXPECT_EQ(owed.contains(e.player), !e.out) << e.player;
  // Nobody enters, rebuys or is removed as a no-show any more.
  const auto noShow = [&] {
    for (const auto& e : runner_->Entries())
      if (e.player == Name(5)) return e;
    return TTourneyEntry{};
  };
  ASSERT_FALSE(noShow().out);
  ASSERT_FALSE(noShow().seen);
  runner_->EjectNoShows();
  runner_->Register(Name(6));
  for (const auto& e : runner_->Entries())
    if (!e.out) runner_->Rebuy(e.player);
  ASSERT_TRUE(runner_->WaitQuiet());
  EXPECT_EQ(bank_.Balance(Name(6)), 1000 * kChip);
  EXPECT_EQ(runner_->Summary().rebuys, summary.rebuys);
  EXPECT_FALSE(noShow().noShow);

  ASSERT_TRUE(PlayToEnd());
  const auto r = runner_->Results();
  ASSERT_TRUE(r);
  ExpectPlaces(*r);
  TAmount paid = 0;
  for (const auto& e : r->entries) {
    EXPECT_EQ(e.prize, r->prizes.PrizeOf(e.place)) << e.player;
    EXPECT_EQ(e.bountyPaid, e.bountyWon) << e.player;
    paid += e.prize;
  }
  EXPECT_EQ(paid, pool);
  EXPECT_EQ(r->prizesPaid, pool);
  EXPECT_EQ(r->bountiesPaid, 6 * 2 * kChip);
  EXPECT_EQ(bank_.Tourney(), 0);
  EXPECT_EQ(bank_.Total(), start_);
  // A paid place is told once, with its prize, at the table and to him.
  for (const auto& e : r->entries)
    if (e.place <= 3) {
      EXPECT_EQ(CountOf(outbox_.Notices(), e.player + ":DealerWinsCurrency|" + e.player + "|"), 1) << e.player;
      EXPECT_EQ(CountOf(outbox_.Notices(), e.player + ":DealerFinishes|"), 0) << e.player;
      EXPECT_EQ(CountOf(outbox_.Chats(), e.player + " finishes tournament in place #" + std::to_string(e.place) +
                                             " and wins " + FormatAmount(e.prize)), 1) << e.player;
    }
}

TEST_F(TourneyRunnerTest, RegistrationTakesAllOrNothingAndRefundsExactlyWhatWasPaid) {
  TTrnyDefinition def;
  def.FGameID = "Reg";
  def.FMaxEntrants = 20;
  def.FBuyIn = 10 * kChip;
  def.FEntryFee = 1 * kChip;
  def.FTicket = "T10";
  Make(def);
  bank_.Give("short", 10 * kChip);  // one short of buy-in and fee
  bank_.Give("cash", 50 * kChip);
  bank_.Give("holder", 50 * kChip);
  bank_.GiveTicket("holder", "T10");
  start_ = bank_.Total();
  runner_->Register("short");
  runner_->Register("cash");
  runner_->Register("holder");
  ASSERT_TRUE(runner_->WaitQuiet());
  EXPECT_EQ(bank_.Balance("short"), 10 * kChip) << "a debit that cannot be whole takes nothing";
  EXPECT_EQ(runner_->Summary().entrants, 2);
  EXPECT_EQ(bank_.Balance("cash"), 39 * kChip);
  EXPECT_EQ(bank_.Balance("holder"), 50 * kChip);
  EXPECT_EQ(bank_.Tickets("holder", "T10"), 0);
  // The console edits the price; the refunds are what each paid.
  def.FBuyIn = 99 * kChip;
  def.FEntryFee = 9 * kChip;
  runner_->SetDefinition(def);
  runner_->Unregister("cash");
  runner_->Unregister("holder");
  ASSERT_TRUE(runner_->WaitQuiet());
  EXPECT_EQ(bank_.Balance("cash"), 50 * kChip);
  EXPECT_EQ(bank_.Balance("holder"), 50 * kChip);
  EXPECT_EQ(bank_.Tickets("holder", "T10"), 1);
  EXPECT_EQ(bank_.Total(), start_);
  EXPECT_EQ(bank_.Tourney() + bank_.Fees(), 0);
}

TEST_F(TourneyRunnerTest, AFailingRunnerDistributesEveryEntryBeforeItCloses) {
  TTrnyDefinition def = SitAndGo("Boom", 18);
  def.FBounty = 2 * kChip;
  def.FPayout = "2-18, 60, 40";
  TTourneyRunnerOptions o;
  std::atomic<int> calls = 0;
  o.decision = [&](const std::string& p, const TDecision& d) {
    if (++calls == 40) throw std::runtime_error("scripted failure");
    script_(p, d);
  };
  Make(def, std::move(o));
  Fund(18);
  RegisterAll(0, 18);
  ASSERT_TRUE(PlayToEnd());
  const TTourneySummary s = runner_->Summary();
  EXPECT_EQ(s.status, tsClosed);
  EXPECT_NE(s.error.find("scripted failure"), std::string::npos);
  const auto r = runner_->Results();
  ASSERT_TRUE(r && r->aborted);
  // Every unit of the pool and every bounty went back to the players (the
  // bounties of those still in are part of their shares).
  EXPECT_EQ(r->prizesPaid + r->bountiesPaid, r->prizes.prizePool + r->bountiesTaken);
  EXPECT_EQ(bank_.Fees(), 18 * kChip - r->feesRefunded) << "those still in get their fee back";
  EXPECT_EQ(bank_.Tourney(), 0);
  EXPECT_EQ(bank_.Total(), start_);
}

// Stopped during play, each player still in gets back every fee he paid
// (entry, rebuys, add-on) with his share; the run list written before the
// stop says exactly what the stop then pays each player.
TEST_F(TourneyRunnerTest, AStoppedRunPaysWhatItsRunListSaidWithEveryFeePaidBack) {
  testing::TempFolder folder;
  TTrnyDefinition def = SitAndGo("Fees", 6);
  def.FRebuyLevels = 1;
  def.FMaxRebuys = 2;
  def.FRebuyCost = 10 * kChip;
  def.FRebuyFee = 2 * kChip;
  def.FAddOnChips = 1500;
  def.FPayout = "2-6, 70, 30";
  TTourneyRunnerOptions o;
  o.crashFolder = folder.Path();
  Make(def, std::move(o));
  Fund(6);
  RegisterAll(0, 6);
  for (int i = 0; i < 6; ++i) runner_->Rebuy(Name(i));
  runner_->Rebuy(Name(1));
  runner_->AddOn(Name(0));
  ASSERT_TRUE(runner_->WaitQuiet());
  const auto list = testing::ReadCrashList(folder.Path() / CrashFileName("TRun", true, "Fees"));
  TAmount feesTaken = 0, rebuys = 0;
  for (const auto& e : runner_->Entries()) {
    const TAmount fees = def.FEntryFee + def.FRebuyFee * (e.rebuys + (e.addOn ? 1 : 0));
    feesTaken += fees;
    rebuys += e.rebuys;
    if (e.out) continue;
    ASSERT_TRUE(list.contains(e.player)) << e.player;
    EXPECT_EQ(list.at(e.player).second, fees) << e.player;
  }
  ASSERT_GT(rebuys, 0);
  ASSERT_EQ(bank_.Fees(), feesTaken);
  std::map<std::string, TAmount> before;
  for (int i = 0; i < 6; ++i) before[Name(i)] = bank_.Balance(Name(i));

  runner_->Abort("test");
  ASSERT_TRUE(runner_->WaitQuiet());
  TAmount refunded = 0;
  for (int i = 0; i < 6; ++i) {
    const auto it = list.find(Name(i));
    const TAmount owed = it == list.end() ? 0 : it->second.first + it->second.second;
    refunded += it == list.end() ? 0 : it->second.second;
    EXPECT_EQ(bank_.Balance(Name(i)) - before[Name(i)], owed) << Name(i);
  }
  EXPECT_EQ(bank_.Fees(), feesTaken - refunded);
  EXPECT_EQ(bank_.Tourney(), 0);
  EXPECT_EQ(bank_.Total(), start_);
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / CrashFileName("TRun", true, "Fees")));
}

// Two tables of six; the first `brokenDeals` deals get a deck too short
// for the hand, so the engine fails in the middle of dealing.
class BrokenTableTest : public TourneyRunnerTest {
 protected:
  void Play(int brokenDeals) {
    TTrnyDefinition def = SitAndGo("Broken", 12);
    def.FSeatsPerTable = 6;
    def.FPayout = "2-12, 70, 30";
    TTourneyRunnerOptions o;
    auto deals = std::make_shared<int>(0);
    o.deal = [deals, brokenDeals](std::string_view game) {
      TDeal d = ShuffledDeal(game);
      if ((*deals)++ < brokenDeals) d.deck.resize(3);
      return d;
    };
    Make(def, std::move(o));
    Fund(12);
    RegisterAll(0, 12);
    ASSERT_TRUE(PlayToEnd());
  }
};

TEST_F(BrokenTableTest, AFailedHandIsUndoneAndTheTablesPlayersAreReseated) {
  Play(1);
  const auto r = runner_->Results();
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->aborted) << runner_->Summary().error;
  ExpectPlaces(*r);
  EXPECT_EQ(r->prizesPaid, r->prizes.prizePool);
  EXPECT_EQ(bank_.Tourney(), 0);
  EXPECT_EQ(bank_.Total(), start_);
}

TEST_F(BrokenTableTest, TablesThatKeepFailingStopTheRunWhichIsDistributedToTheUnit) {
  Play(1 << 30);
  const auto r = runner_->Results();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->aborted);
  EXPECT_EQ(r->prizesPaid, r->prizes.prizePool);
  EXPECT_EQ(r->feesRefunded, 12 * kChip) << "everyone still in gets his fee back";
  EXPECT_EQ(bank_.Tourney(), 0);
  EXPECT_EQ(bank_.Total(), start_);
}

TEST_F(TourneyRunnerTest, ALoneSurvivorAfterNoShowsFinishesFirstAndTheNoShowsAreRefunded) {
  TTrnyDefinition def = SitAndGo("NoShow", 3);
  def.FNoShowMinutes = 5;
  def.FTurnClock = 20;
  TTourneyRunnerOptions o;
  // Only the first player is ever there.
  o.decision = [&](const std::string& p, const TDecision& d) {
    if (p == Name(0)) script_(p, d);
  };
  Make(def, std::move(o));
  Fund(3);
  RegisterAll(0, 3);
  runner_->SetAway(Name(0), false);  // he opens his table
  ASSERT_TRUE(PlayToEnd());
  const auto r = runner_->Results();
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->aborted);
  ASSERT_FALSE(r->entries.empty());
  EXPECT_EQ(r->entries.front().player, Name(0));
  EXPECT_EQ(r->entries.front().place, 1);
  EXPECT_EQ(r->prizes.prizePool, 10 * kChip);
  EXPECT_EQ(bank_.Balance(Name(0)), 1000 * kChip - 1 * kChip);  // his own buy-in back as the prize
  EXPECT_EQ(bank_.Balance(Name(1)), 1000 * kChip);
  EXPECT_EQ(bank_.Balance(Name(2)), 1000 * kChip);
  EXPECT_EQ(bank_.Total(), start_);
}

// A player reads the hand number in the table's header and asks for the
// hand by it: the site's number drawn with the deal and the table's count,
// never the table's name.
TEST_F(TourneyRunnerTest, AHandIsNumberedByItsDealAndTheTablesCount) {
  TTrnyDefinition def;
  def.FGameID = "Numbers";
  def.FMaxEntrants = 2;
  def.FStartFull = true;
  def.FBuyIn = 10 * kChip;
  TTourneyRunnerOptions o;
  auto deals = std::make_shared<std::int64_t>(7000);
  o.deal = [deals](std::string_view game) {
    TDeal d = ShuffledDeal(game);
    d.global = ++*deals;
    return d;
  };
  Make(def, std::move(o));
  Fund(2);
  RegisterAll(0, 2);
  std::set<std::string> seen;
  ASSERT_TRUE(RunUntil(*runner_, clock_, [&] {
    if (const std::string h = runner_->TableHand(1); !h.empty()) seen.insert(h);
    return seen.size() >= 2 || runner_->Results() != nullptr;
  }, [] {}));
  ASSERT_GE(seen.size(), 1u);
  for (const auto& h : seen) EXPECT_TRUE(h == "7001-1" || h == "7002-2" || h == "7003-3") << h;
}

// Paused after the hand in progress, nothing is dealt or timed out however
// long it stands; resumed, the run plays to its end with every chip kept.
TEST_F(TourneyRunnerTest, APausedRunDealsNothingAndItsClocksStandUntilResumed) {
  TTrnyDefinition def;
  def.FGameID = "Pause";
  def.FMaxEntrants = 2;
  def.FStartFull = true;
  def.FBuyIn = 10 * kChip;
  def.FTurnClock = 20;
  int asked = 0;
  TTourneyRunnerOptions o;
  o.decision = [&](const std::string& p, const TDecision& d) {
    ++asked;
    script_(p, d);
  };
  Make(def, std::move(o));
  Fund(2);
  RegisterAll(0, 2);
  ASSERT_TRUE(RunUntil(*runner_, clock_, [&] { return asked > 0; }, [] {}));

  runner_->Pause(true);
  ASSERT_TRUE(runner_->WaitQuiet());
  ASSERT_TRUE(RunUntil(*runner_, clock_, [&] { return runner_->Summary().status == tsPaused; }, [] {}));
  EXPECT_FALSE(runner_->Summary().pauseAfterHand);
  const int askedAtPause = asked;
  const auto before = runner_->Entries();
  EXPECT_EQ(runner_->NextDeadline(), 0u);  // no clock runs
  for (int i = 0; i < 30; ++i) {
    clock_.Advance(60 * 1000);
    runner_->Nudge();
    ASSERT_TRUE(runner_->WaitQuiet());
  }
  EXPECT_EQ(runner_->Summary().status, tsPaused);
  EXPECT_EQ(asked, askedAtPause);
  const auto after = runner_->Entries();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].chips, before[i].chips) << after[i].player;
  // Between hands every chip issued sits in a published stack, each at its own seat.
  std::int64_t chips = 0;
  for (const auto& e : after) chips += e.chips;
  EXPECT_EQ(chips, runner_->Summary().chipsIssued);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_NE(after[0].seat, after[1].seat);
  EXPECT_GT(after[0].seat * after[1].seat, 0);

  // A second pause while paused changes nothing.
  runner_->Pause(false);
  runner_->Resume();
  ASSERT_TRUE(runner_->WaitQuiet());
  EXPECT_EQ(runner_->Summary().status, tsPlaying);
  ASSERT_TRUE(PlayToEnd());
  EXPECT_GT(asked, askedAtPause);
  // Told once each; after them only the two players' finishing places.
  const auto chats = outbox_.Chats();
  ASSERT_EQ(chats.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(chats.begin(), chats.begin() + 2),
            (std::vector<std::string>{"Pause - Table 1:Game has been paused by the Administrator",
                                      "Pause - Table 1:Game has been restarted by the Administrator"}));
  EXPECT_EQ(CountOf(chats, " finishes tournament in place #2"), 1);
  EXPECT_EQ(CountOf(chats, " finishes tournament in place #1 and wins "), 1);
  EXPECT_EQ(bank_.Total(), start_);
}

// A finished run's results name every entry once, in the order they went
// out with the winner last, under the number the house gave the run, with
// what each paid (entry, rebuys, add-on; a ticket instead of the entry) and
// won; the hook gets the same record the results view holds.
TEST_F(TourneyRunnerTest, AFinishedRunsResultsNameEveryEntryInTheOrderTheyWentOutWithWhatEachPaidAndWon) {
  TTrnyDefinition def = SitAndGo("Results", 6);
  def.FBounty = 2 * kChip;
  def.FPKOBounty = true;
  def.FTicket = "T10";
  def.FRebuyLevels = 1;
  def.FMaxRebuys = 2;
  def.FRebuyCost = 10 * kChip;
  def.FRebuyFee = 2 * kChip;
  def.FAddOnChips = 1500;
  def.FPayout = "2-6, 70, 30";
  std::vector<TTourneyResultsRecord> kept;
  TTourneyRunnerOptions o;
  o.nextNumber = [] { return 41; };
  o.results = [&](const TTourneyResultsRecord& r) { kept.push_back(r); };
  Make(def, std::move(o));
  Fund(6);
  bank_.GiveTicket(Name(5), "T10");
  RegisterAll(0, 6);
  runner_->Rebuy(Name(1));
  runner_->AddOn(Name(0));
  ASSERT_TRUE(runner_->WaitQuiet());
  EXPECT_EQ(runner_->Summary().number, 41);
  ASSERT_TRUE(PlayToEnd());

  const auto results = runner_->Results();
  ASSERT_TRUE(results && results->record);
  ASSERT_EQ(kept.size(), 1u);
  const TTourneyResultsRecord& r = *results->record;
  EXPECT_EQ(FormatTourneyResults(kept[0]), FormatTourneyResults(r));
  EXPECT_EQ(r.number, 41);
  EXPECT_FALSE(r.aborted);
  EXPECT_EQ(r.entrants, 6);
  EXPECT_EQ(r.uniques, 6);
  EXPECT_EQ(r.tickets, 1);
  EXPECT_EQ(r.removed, 0);
  const auto entries = runner_->Entries();
  int rebuys = 0, addOns = 0;
  for (const auto& e : entries) rebuys += e.rebuys, addOns += e.addOn;
  ASSERT_GT(rebuys + addOns, 0);
  EXPECT_EQ(r.rebuys, rebuys);
  EXPECT_EQ(r.addOns, addOns);
  EXPECT_EQ(r.start.size(), 19u);
  EXPECT_LE(r.start, r.stop);
  EXPECT_EQ(r.stop, FormatDateTime(19, NowLocal()));

  ASSERT_EQ(r.finishers.size(), 6u);
  std::set<std::string> players;
  TAmount won = 0, bounties = 0;
  for (std::size_t k = 0; k < r.finishers.size(); ++k) {
    const TResultsFinisher& f = r.finishers[k];
    EXPECT_EQ(f.place, 6 - static_cast<int>(k)) << f.player;
    EXPECT_TRUE(players.insert(f.player).second) << f.player;
    const auto e = std::find_if(entries.begin(), entries.end(), [&](const auto& x) { return x.player == f.player; });
    ASSERT_NE(e, entries.end());
    const TAmount entry = f.player == Name(5) ? 0 : 11 * kChip;
    EXPECT_EQ(f.paid, entry + 12 * kChip * (e->rebuys + (e->addOn ? 1 : 0))) << f.player;
    EXPECT_EQ(f.ticket, f.player == Name(5) ? "T10" : "") << f.player;
    EXPECT_EQ(f.rebuys, e->rebuys);
    EXPECT_EQ(f.addOn, e->addOn);
    EXPECT_EQ(f.winnings, e->prize) << f.player;
    EXPECT_EQ(f.bounties, e->bountyWon) << f.player;
    // Knocked out by a player of the run; the winner by nobody but himself.
    if (k + 1 == r.finishers.size()) EXPECT_EQ(f.ko, f.player);
    else
      EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const auto& x) { return x.player == f.ko; }))
          << f.ko;
    won += f.winnings;
    bounties += f.bounties;
  }
  EXPECT_EQ(won, results->prizesPaid);
  EXPECT_EQ(bounties, results->bountiesPaid);
  EXPECT_EQ(bank_.Tourney(), 0);
  EXPECT_EQ(bank_.Total(), start_);
}

// Paused, the run is a run in play: its run list stays for a crash; stopped,
// those still in share the pool and get their fees back, and its results
// say it was aborted.
TEST_F(TourneyRunnerTest, AStopWhilePausedPaysThePlayersLeftAndItsResultsSayAbort) {
  TTrnyDefinition def = SitAndGo("Paused", 3);
  def.FTurnClock = 20;
  int asked = 0;
  testing::TempFolder folder;
  TTourneyRunnerOptions o;
  o.crashFolder = folder.Path();
  o.decision = [&](const std::string& p, const TDecision& d) {
    ++asked;
    script_(p, d);
  };
  Make(def, std::move(o));
  Fund(3);
  RegisterAll(0, 3);
  ASSERT_TRUE(RunUntil(*runner_, clock_, [&] { return asked > 0; }, [] {}));
  runner_->Pause(false);
  ASSERT_TRUE(runner_->WaitQuiet());
  ASSERT_EQ(runner_->Summary().status, tsPaused);
  // A crash while paused pays back from the run list: it stays.
  EXPECT_FALSE(testing::ReadCrashList(folder.Path() / CrashFileName("TRun", true, "Paused")).empty());
  runner_->Abort("test");
  ASSERT_TRUE(runner_->WaitQuiet());
  const auto results = runner_->Results();
  ASSERT_TRUE(results && results->aborted && results->record);
  EXPECT_EQ(results->prizesPaid, 30 * kChip);
  EXPECT_EQ(bank_.Tourney(), 0);
  EXPECT_EQ(bank_.Fees() + results->feesRefunded, 3 * kChip);
  EXPECT_EQ(bank_.Total(), start_);
  const std::string text = FormatTourneyResults(*results->record);
  EXPECT_NE(text.find(" (Abort)\r\n\r\n"), std::string::npos) << text;
  EXPECT_EQ(results->record->number, 1) << "without the house counter, the run's count";
}

// No-shows removed before anyone went out finish below everyone who played,
// the first removed last, "[removed]" as their knockout, nothing paid.
TEST_F(TourneyRunnerTest, RemovedNoShowsTakeTheLastPlacesOfTheResults) {
  TTrnyDefinition def = SitAndGo("NoShowResults", 3);
  def.FNoShowMinutes = 5;
  def.FTurnClock = 20;
  TTourneyRunnerOptions o;
  o.decision = [&](const std::string& p, const TDecision& d) {
    if (p == Name(0)) script_(p, d);
  };
  Make(def, std::move(o));
  Fund(3);
  RegisterAll(0, 3);
  runner_->SetAway(Name(0), false);
  ASSERT_TRUE(PlayToEnd());
  const auto results = runner_->Results();
  ASSERT_TRUE(results && results->record);
  const TTourneyResultsRecord& r = *results->record;
  EXPECT_EQ(r.removed, 2);
  EXPECT_EQ(r.entrants, 3);
  const std::string text = FormatTourneyResults(r);
  const std::string places = text.substr(text.find("Place"), text.find("Stop=") - text.find("Place"));
  EXPECT_EQ(places, "Place3=" + Name(1) + " (0) Paid:0 KO:[removed]\r\nPlace2=" + Name(2) +
                        " (0) Paid:0 KO:[removed]\r\nPlace1=" + Name(0) + " (10) Paid:11 KO:" + Name(0) + "\r\n");
}

// ---------------------------------------------------------------- chop, resign, break, tickets

// Three players at one table (or, with two seats a table, at two) who only
// check or fold, so that nobody goes out while they vote; three places
// paid: 15, 9 and 6 of the 30 in the pool.
class ChopTest : public TourneyRunnerTest {
 protected:
  void Start(int seatsPerTable = 9, bool canResign = true, std::filesystem::path crashFolder = {}) {
    TTrnyDefinition def = SitAndGo("Chop", 3);
    def.FSeatsPerTable = seatsPerTable;
    def.FPlayerChopMax = 3;
    def.FCanResign = canResign;
    def.FPayout = "3-10, 50, 30, 20";
    TTourneyRunnerOptions o;
    o.chopSeconds = [] { return 30; };
    o.crashFolder = std::move(crashFolder);
    o.decision = [this](const std::string& p, const TDecision& d) {
      const bool check = std::find(d.buttons.begin(), d.buttons.end(), "Check") != d.buttons.end();
      runner_->Act(p, check ? TTableButton::tbCheck : TTableButton::tbFold, -1);
    };
    Make(def, std::move(o));
    Fund(3);
    RegisterAll(0, 3);
  }
  // A few hands, then every box ticked; true once the vote is open.
  bool TickAllAndWaitForTheVote() {
    int hands = 0;
    if (!RunUntil(*runner_, clock_, [&] { return ++hands > 20; }, [] {})) return false;
    for (int i = 0; i < 3; ++i) runner_->ChopBox(Name(i), true);
    return RunUntil(*runner_, clock_, [&] { return runner_->Summary().chopVote; }, [] {}, 200);
  }
};

// The answer of the third player; the other two accept.
enum TAnswer { aAccept, aDecline, aSilent, aResign };
class ChopVoteTest : public ChopTest, public ::testing::WithParamInterface<TAnswer> {};

TEST_P(ChopVoteTest, TheVoteEndsInAChopOnlyWhenEveryPlayerAccepts) {
  {
    const struct {
      TAnswer third;
    } c{GetParam()};
    Start();
    ASSERT_TRUE(TickAllAndWaitForTheVote());
    EXPECT_EQ(runner_->Summary().status, tsPaused);
    // The offer went to each of the three, its shares the ICM of the stacks.
    std::vector<TChopPlayer> stacks;
    for (const auto& e : runner_->Entries()) stacks.push_back({e.player, e.chips});
    const auto offer = IcmChopOffer(stacks, std::vector<TAmount>{15 * kChip, 9 * kChip, 6 * kChip}, 3, kChip / 100);
    ASSERT_TRUE(offer);
    const std::string shown = R"({"Command":"ICMChopCalc","Table":"Chop - Table 1","Type":"T","Show":"Yes")";
    EXPECT_EQ(CountOf(outbox_.Packets(), shown), 3);
    EXPECT_EQ(CountOf(outbox_.Boxes(), "\"Seats\":[\"Yes\",\"Yes\",\"Yes\",\"No\",\"No\",\"No\",\"No\",\"No\",\"No\"]"
                                     ",\"Caption\":\"ICM Chop (3\\/3)\""), 1);
    runner_->ChopAnswer(Name(0), true);
    runner_->ChopAnswer(Name(1), true);
    if (c.third == aAccept) runner_->ChopAnswer(Name(2), true);
    if (c.third == aDecline) runner_->ChopAnswer(Name(2), false);
    if (c.third == aResign) runner_->Resign(Name(2));
    ASSERT_TRUE(runner_->WaitQuiet());
    if (c.third == aSilent) {
      EXPECT_TRUE(runner_->Summary().chopVote) << "the vote waits for the last answer";
      clock_.Advance(30 * kMsPerSecond);
      runner_->Nudge();
      ASSERT_TRUE(runner_->WaitQuiet());
    }
    if (c.third != aAccept) {
      EXPECT_FALSE(runner_->Summary().chopVote);
      EXPECT_EQ(runner_->Summary().status, tsPlaying);
      EXPECT_EQ(CountOf(outbox_.Packets(), "\"Show\":\"No\""), 3) << "the offer is withdrawn";
      EXPECT_EQ(CountOf(outbox_.Chats(), "Chop agreement was not accepted"), 1);
      // Nothing paid of the chop; a resigner's third place is his as he leaves.
      EXPECT_EQ(bank_.Tourney(), (c.third == aResign ? 24 : 30) * kChip);
      if (c.third == aResign) {
        // He leaves between hands: the lowest place, his chips out of play.
        const auto entries = runner_->Entries();
        const auto it = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.player == Name(2); });
        ASSERT_NE(it, entries.end());
        EXPECT_TRUE(it->out);
        EXPECT_EQ(runner_->Summary().remaining, 2);
        EXPECT_EQ(CountOf(outbox_.Chats(), Name(2) + " resigned from tournament"), 1);
        ASSERT_TRUE(PlayToEnd());
        const auto r = runner_->Results();
        ASSERT_TRUE(r);
        ExpectPlaces(*r);
        EXPECT_EQ(r->entries.back().player, Name(2));
        EXPECT_EQ(r->entries.back().place, 3);
        EXPECT_EQ(r->entries.back().prize, 6 * kChip);
        EXPECT_EQ(bank_.Tourney(), 0);
        EXPECT_EQ(bank_.Total(), start_);
      }
      return;
    }
    const auto r = runner_->Results();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->chopped);
    EXPECT_EQ(runner_->Summary().status, tsResetting);
    ExpectPlaces(*r);
    // Places by chips, each paid exactly his share; the pool is gone to the unit.
    for (std::size_t k = 0; k < offer->players.size(); ++k) {
      EXPECT_EQ(r->entries[k].player, offer->players[k].name);
      EXPECT_EQ(r->entries[k].place, static_cast<int>(k) + 1);
      EXPECT_EQ(r->entries[k].prize, offer->shares[k]);
      EXPECT_EQ(bank_.Balance(offer->players[k].name), 1000 * kChip - 11 * kChip + offer->shares[k]);
    }
    EXPECT_EQ(r->prizesPaid, 30 * kChip);
    // Each is told his place and share, and the run's results are kept like any finish, marked as chopped.
    for (std::size_t k = 0; k < offer->players.size(); ++k) {
      const std::string& name = offer->players[k].name;
      EXPECT_EQ(CountOf(outbox_.Notices(), name + ":DealerWinsCurrency|" + name + "|" + std::to_string(k + 1) + "|"), 1) << name;
    }
    ASSERT_TRUE(r->record);
    EXPECT_TRUE(r->record->playerChop);
    ASSERT_EQ(r->record->finishers.size(), 3u);
    for (const auto& f : r->record->finishers) {
      const auto it = std::find_if(offer->players.begin(), offer->players.end(), [&](const auto& p) { return p.name == f.player; });
      ASSERT_NE(it, offer->players.end());
      EXPECT_EQ(f.place, it - offer->players.begin() + 1);
      EXPECT_EQ(f.winnings, offer->shares[static_cast<std::size_t>(it - offer->players.begin())]);
    }
    EXPECT_EQ(CountOf(outbox_.Chats(), "All players accept chop agreement"), 1);
    // Its results are written like any finished run's, saying the players chopped.
    ASSERT_TRUE(r->record);
    EXPECT_TRUE(r->record->playerChop);
    EXPECT_EQ(r->record->finishers.size(), 3u);
    EXPECT_EQ(r->record->finishers.back().player, offer->players[0].name);
    EXPECT_EQ(bank_.Tourney(), 0);
    EXPECT_EQ(bank_.Total(), start_);
  }
}

std::string AnswerName(const ::testing::TestParamInfo<TAnswer>& info) {
  static const char* const kNames[] = {"AllAccept", "OneDeclines", "OneTimesOut", "OneResigns"};
  return kNames[info.param];
}
INSTANTIATE_TEST_SUITE_P(Answers, ChopVoteTest, ::testing::Values(aAccept, aDecline, aSilent, aResign), AnswerName);

TEST_F(ChopTest, NoChopIsOfferedWhileThePlayersSitAtTwoTables) {
  Start(2);
  EXPECT_EQ(runner_->Summary().tableCounts, (std::vector<int>{2, 1}));
  int hands = 0;
  for (int i = 0; i < 3; ++i) runner_->ChopBox(Name(i), true);
  ASSERT_TRUE(RunUntil(*runner_, clock_, [&] { return runner_->Summary().chopVote || ++hands > 200; }, [] {}));
  EXPECT_FALSE(runner_->Summary().chopVote);
  EXPECT_EQ(CountOf(outbox_.Boxes(), "ICMChop"), 0);
  EXPECT_EQ(CountOf(outbox_.Packets(), "ICMChopCalc"), 0);
}

// The box goes to the table when it changes, and the start changes it before
// any window has opened there: a window opening later (the start, a move, a
// reconnect) is shown the box as it stands, to that player alone.
TEST_F(ChopTest, AWindowOpenedLaterIsShownTheChopBoxAsItStands) {
  Start();
  runner_->ChopBox(Name(1), true);
  ASSERT_TRUE(runner_->WaitQuiet());
  runner_->Reconnect(Name(0));
  ASSERT_TRUE(runner_->WaitQuiet());
  std::vector<std::string> toHim;
  for (const auto& b : outbox_.Boxes())
    if (b.starts_with(Name(0) + ":")) toHim.push_back(b);
  ASSERT_EQ(toHim.size(), 1u);
  EXPECT_NE(toHim[0].find(R"("Command":"ICMChop","Table":"Chop - Table 1")"), std::string::npos) << toHim[0];
  EXPECT_NE(toHim[0].find(R"x("Caption":"ICM Chop (1\/3)")x"), std::string::npos) << toHim[0];
}

TEST_F(ChopTest, AWindowOpenedWhereNoChopMayBeOfferedIsShownNoBox) {
  Start(2);
  runner_->Reconnect(Name(0));
  ASSERT_TRUE(runner_->WaitQuiet());
  EXPECT_EQ(CountOf(outbox_.Boxes(), "ICMChop"), 0);
}

// Stopped while play stands for the vote, the run is distributed like any
// run in play, as its run list says: every unit of the pool goes back to
// the players with their fees.
TEST_F(ChopTest, ARunStoppedDuringTheVoteIsDistributedToTheUnit) {
  testing::TempFolder folder;
  Start(9, true, folder.Path());
  ASSERT_TRUE(TickAllAndWaitForTheVote());
  const auto list = testing::ReadCrashList(folder.Path() / CrashFileName("TRun", true, "Chop"));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(list.contains(Name(i))) << Name(i);
    EXPECT_EQ(list.at(Name(i)), std::make_pair(10 * kChip, 1 * kChip)) << Name(i);
  }
  runner_->Abort("test");
  ASSERT_TRUE(runner_->WaitQuiet());
  const auto r = runner_->Results();
  ASSERT_TRUE(r && r->aborted);
  EXPECT_FALSE(runner_->Summary().chopVote);
  EXPECT_EQ(r->prizesPaid, 30 * kChip);
  EXPECT_EQ(r->feesRefunded, 3 * kChip);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bank_.Balance(Name(i)), 1000 * kChip) << Name(i);
  EXPECT_EQ(bank_.Tourney(), 0);
  EXPECT_EQ(bank_.Total(), start_);
}

// The automatic chop: once every player left is due the same payout, the
// run ends with them splitting the prizes of their places, to the unit.
struct TAutoChopCase {
  const char* name;
  const char* autoChop;
  bool fractions;
  TAmount buyIn;
  const char* payout;
  const char* tickets;
  int chopCount;                    // 0: played to the end
  std::vector<TAmount> sharesAtCount;  // when it chops at chopCount players, 1st first
};

class AutoChopTest : public TourneyRunnerTest, public ::testing::WithParamInterface<TAutoChopCase> {};

TEST_P(AutoChopTest, TheRunEndsWhenEveryPlayerLeftIsDueTheSameAndTheyShareExactly) {
  const TAutoChopCase& c = GetParam();
  TTrnyDefinition def;
  def.FGameID = "Auto";
  def.FMaxEntrants = 5;
  def.FStartFull = true;
  def.FBuyIn = c.buyIn;
  def.FEntryFee = 1 * kChip;
  def.FBounty = c.buyIn > 0 ? 1 * kChip : 0;
  def.FPayoutFractions = c.fractions;
  def.FPayout = c.payout;
  def.FPayoutTickets = c.tickets;
  def.FAutoChop = c.autoChop;
  def.FLevelDuration = 5;
  Make(def);
  Fund(5);
  RegisterAll(0, 5);
  ASSERT_EQ(runner_->Summary().prizes.chopCount, c.chopCount);
  ASSERT_TRUE(PlayToEnd());
  const auto r = runner_->Results();
  ASSERT_TRUE(r && r->record);
  EXPECT_FALSE(r->aborted);
  ExpectPlaces(*r);
  EXPECT_EQ(r->chopped, c.chopCount > 0);
  EXPECT_EQ(r->record->autoChop, c.autoChop);
  EXPECT_FALSE(r->record->playerChop);
  // Every unit of the pool, every bounty, nothing left in the tournament account.
  EXPECT_EQ(r->prizesPaid, r->prizes.prizePool);
  EXPECT_EQ(r->bountiesPaid, r->bountiesTaken);
  EXPECT_EQ(bank_.Tourney(), 0);
  EXPECT_EQ(bank_.Total(), start_);
  if (c.chopCount == 0) {
    EXPECT_EQ(r->entries[0].prize, r->prizes.PrizeOf(1));
    return;
  }
  // Those who chopped keep the stacks they chopped with, places by chips.
  const int n = static_cast<int>(std::count_if(r->entries.begin(), r->entries.end(), [](const auto& e) { return e.chips > 0; }));
  ASSERT_GE(n, 2);
  ASSERT_LE(n, c.chopCount);
  std::vector<TAmount> shares;
  for (int k = 0; k < n; ++k) {
    const TTourneyEntry& e = r->entries[static_cast<std::size_t>(k)];
    EXPECT_EQ(e.place, k + 1);
    EXPECT_GT(e.chips, 0) << e.player;
    if (k > 0) EXPECT_LE(e.chips, r->entries[static_cast<std::size_t>(k - 1)].chips);
    shares.push_back(e.prize);
    if (*c.tickets) EXPECT_EQ(bank_.Tickets(e.player, "Seat"), 1) << e.player;
  }
  EXPECT_EQ(std::accumulate(shares.begin(), shares.end(), TAmount{0}), r->prizes.TopPrizes(n));
  const TAmount unit = c.fractions ? kChip / 100 : kChip;
  if (std::string_view(c.autoChop) == "Equal") {
    // Equal units; the units left over one each from the chip leader down.
    const TAmount units = r->prizes.TopPrizes(n) / unit;
    for (int k = 0; k < n; ++k) EXPECT_EQ(shares[static_cast<std::size_t>(k)], (units / n + (k < units % n)) * unit);
  } else {
    std::vector<TFiftyFiftySeat> seats;
    std::vector<TAmount> top;
    for (int k = n; k >= 1; --k) seats.push_back({r->entries[static_cast<std::size_t>(k - 1)].chips, k});
    for (int k = 1; k <= n; ++k) top.push_back(r->prizes.PrizeOf(k));
    const auto won = FiftyFiftyWinnings(seats, top, unit);
    for (int k = 0; k < n; ++k) EXPECT_EQ(shares[static_cast<std::size_t>(k)], won[static_cast<std::size_t>(n - 1 - k)]);
  }
  if (n == c.chopCount && !c.sharesAtCount.empty()) EXPECT_EQ(shares, c.sharesAtCount);
  for (int k = 0; k < n; ++k) {
    const TTourneyEntry& e = r->entries[static_cast<std::size_t>(k)];
    EXPECT_EQ(bank_.Balance(e.player), 1000 * kChip - c.buyIn - 1 * kChip + e.prize + e.bountyWon) << e.player;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoChopTest,
    ::testing::Values(
        // 50.00 over three places of 16.66 (the leftover 2 cents to 1st and 2nd): chopped 16.67, 16.67, 16.66.
        TAutoChopCase{"EqualInCents", "Equal", true, 11 * kChip, "5, 33.33x3", "", 3,
                      {1667 * kChip / 100, 1667 * kChip / 100, 1666 * kChip / 100}},
        // A pool of 35 whole chips (buy-in 8 less the bounty of 1): 10, 10, 10 and 4, the chip left
        // over to 1st: the three share 31.
        TAutoChopCase{"EqualInChips", "Equal", false, 8 * kChip, "5, 30, 30, 30, 10", "", 3,
                      {11 * kChip, 10 * kChip, 10 * kChip}},
        TAutoChopCase{"FiftyFifty", "50/50", true, 11 * kChip, "5, 33.33x3", "", 3, {}},
        // No pool: three equal seats of a satellite.
        TAutoChopCase{"EqualTickets", "Equal", false, 0, "5, 100", "Seat, Seat, Seat", 3, {0, 0, 0}},
        TAutoChopCase{"Off", "No", true, 11 * kChip, "5, 33.33x3", "", 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A player who resigns when his turn comes is folded at once, goes out in
// the lowest place with no prize, and the run still pays every unit: his
// bounty, which nobody won, goes back to him.
TEST_F(TourneyRunnerTest, AResignerFoldsAtOnceAndFinishesLastWithoutAPrize) {
  TTrnyDefinition def = SitAndGo("Resign", 4);
  def.FCanResign = true;
  def.FBounty = 2 * kChip;
  def.FPayout = "2-10, 70, 30";
  int asked = 0;
  TTourneyRunnerOptions o;
  o.decision = [&](const std::string& p, const TDecision& d) {
    if (p != Name(0)) return script_(p, d);
    // He never acts again: his first turn is his resignation.
    if (++asked == 1) runner_->Resign(p);
  };
  Make(def, std::move(o));
  Fund(4);
  RegisterAll(0, 4);
  ASSERT_TRUE(PlayToEnd());
  EXPECT_EQ(asked, 1) << "the table folded him without asking again";
  const auto r = runner_->Results();
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->aborted);
  ExpectPlaces(*r);
  const auto& last = r->entries.back();
  EXPECT_EQ(last.player, Name(0));
  EXPECT_EQ(last.place, 4);
  EXPECT_EQ(last.prize, 0);
  EXPECT_EQ(last.bountyWon, 2 * kChip);
  EXPECT_EQ(bank_.Balance(Name(0)), 991 * kChip);
  EXPECT_EQ(CountOf(outbox_.Chats(), "Resign - Table 1:" + Name(0) + " resigned from tournament"), 1);
  // He is told his place, as a player knocked out is.
  EXPECT_EQ(CountOf(outbox_.Notices(), Name(0) + ":DealerFinishes|" + Name(0) + "|4"), 1);
  EXPECT_EQ(r->prizesPaid, 32 * kChip);
  EXPECT_EQ(r->bountiesPaid, r->bountiesTaken);
  EXPECT_EQ(bank_.Tourney(), 0);
  EXPECT_EQ(bank_.Total(), start_);
}

TEST_F(TourneyRunnerTest, ABreakEndsEarlyWhenEveryPlayerLeftTicksTheBox) {
  TTrnyDefinition def;
  def.FGameID = "Break";
  def.FMaxEntrants = 3;
  def.FStartFull = true;
  def.FBuyIn = 10 * kChip;
  def.FLevelDuration = 1;
  def.FBreakInterval = 1;
  def.FBreakTime = 5;
  Make(def);
  Fund(3);
  RegisterAll(0, 3);
  // The break's minutes run once every table has finished its hand.
  ASSERT_TRUE(RunUntil(*runner_, clock_, [&] {
    const TTourneySummary s = runner_->Summary();
    return s.status == tsBreak && s.levelEndsAt != 0;
  }, [] {}));
  const std::uint64_t breakEnds = runner_->Summary().levelEndsAt;
  runner_->EndBreakBox(Name(0), true);
  runner_->EndBreakBox(Name(1), true);
  runner_->EndBreakBox(Name(1), false);
  runner_->EndBreakBox(Name(2), true);
  ASSERT_TRUE(runner_->WaitQuiet());
  EXPECT_EQ(runner_->Summary().status, tsBreak) << "one box was unticked";
  const auto box = [](std::string_view caption) {
    return R"({"Command":"EndBreak","Table":"Break - Table 1","Type":"T","Caption":")" + std::string(caption) + "\"}";
  };
  const std::string one = box("End break early (1\\/3)"), two = box("End break early (2\\/3)");
  EXPECT_EQ(outbox_.Boxes(), (std::vector<std::string>{one, two, one, two}));
  runner_->EndBreakBox(Name(1), true);
  ASSERT_TRUE(runner_->WaitQuiet());
  EXPECT_EQ(runner_->Summary().status, tsPlaying);
  EXPECT_LT(clock_.Ticks(), breakEnds);
  EXPECT_EQ(CountOf(outbox_.Chats(), "Break - Table 1:Players agree to end break"), 1);
  EXPECT_EQ(outbox_.Boxes().back(), box(""));

  // The next break runs its time: the box ticked in it is cleared at its end.
  ASSERT_TRUE(RunUntil(*runner_, clock_, [&] { return runner_->Summary().status == tsBreak; }, [] {}));
  runner_->EndBreakBox(Name(2), true);
  ASSERT_TRUE(runner_->WaitQuiet());
  EXPECT_EQ(CountOf(outbox_.Boxes(), "End break early (1\\/3)"), 3);
  ASSERT_TRUE(RunUntil(*runner_, clock_, [&] { return runner_->Summary().status == tsPlaying; }, [] {}));
  EXPECT_EQ(outbox_.Boxes().back(), box(""));
  EXPECT_EQ(CountOf(outbox_.Chats(), "Players agree to end break"), 1);
}

// A window opened during the break shows the box's caption as it stands at
// its table; before any tick and after the break there is none to show.
TEST_F(TourneyRunnerTest, AWindowOpenedDuringTheBreakIsShownTheEndBreakCaptionAsItStands) {
  TTrnyDefinition def;
  def.FGameID = "Break";
  def.FMaxEntrants = 3;
  def.FStartFull = true;
  def.FBuyIn = 10 * kChip;
  def.FLevelDuration = 1;
  def.FBreakInterval = 1;
  def.FBreakTime = 5;
  Make(def);
  Fund(3);
  RegisterAll(0, 3);
  ASSERT_TRUE(RunUntil(*runner_, clock_, [&] {
    const TTourneySummary s = runner_->Summary();
    return s.status == tsBreak && s.levelEndsAt != 0;
  }, [] {}));
  const auto toHim = [&](int i) {
    std::vector<std::string> out;
    for (const auto& b : outbox_.Boxes())
      if (b.starts_with(Name(i) + ":")) out.push_back(b.substr(Name(i).size() + 1));
    return out;
  };
  runner_->Reconnect(Name(2));
  ASSERT_TRUE(runner_->WaitQuiet());
  EXPECT_EQ(toHim(2), std::vector<std::string>{}) << "no box ticked yet";
  runner_->EndBreakBox(Name(0), true);
  runner_->EndBreakBox(Name(1), true);
  runner_->Reconnect(Name(2));
  ASSERT_TRUE(runner_->WaitQuiet());
  EXPECT_EQ(toHim(2), std::vector<std::string>{
                          R"x({"Command":"EndBreak","Table":"Break - Table 1","Type":"T","Caption":"End break early (2\/3)"})x"});
  EXPECT_EQ(toHim(0), std::vector<std::string>{});
  ASSERT_TRUE(RunUntil(*runner_, clock_, [&] { return runner_->Summary().status == tsPlaying; }, [] {}));
  runner_->Reconnect(Name(2));
  ASSERT_TRUE(runner_->WaitQuiet());
  EXPECT_EQ(toHim(2).size(), 1u) << "the break is over";
}

// Asked to pay, a ticket holder pays buy-in and fee and keeps his ticket;
// the refund gives back that money and no ticket. A required ticket cannot
// be waived.
TEST_F(TourneyRunnerTest, IgnoringTheTicketPaysInMoneyAndTheRefundIsWhatWasPaid) {
  TTrnyDefinition def;
  def.FGameID = "Ticket";
  def.FMaxEntrants = 20;
  def.FBuyIn = 10 * kChip;
  def.FEntryFee = 1 * kChip;
  def.FTicket = "T10";
  Make(def);
  bank_.Give("holder", 50 * kChip);
  bank_.GiveTicket("holder", "T10");
  start_ = bank_.Total();
  runner_->Register("holder", true);
  ASSERT_TRUE(runner_->WaitQuiet());
  EXPECT_EQ(bank_.Balance("holder"), 39 * kChip);
  EXPECT_EQ(bank_.Tickets("holder", "T10"), 1);
  ASSERT_EQ(runner_->Entries().size(), 1u);
  EXPECT_EQ(runner_->Entries()[0].paid, (TEntryPayment{10 * kChip, 1 * kChip, ""}));
  runner_->Unregister("holder");
  ASSERT_TRUE(runner_->WaitQuiet());
  EXPECT_EQ(bank_.Balance("holder"), 50 * kChip);
  EXPECT_EQ(bank_.Tickets("holder", "T10"), 1);
  EXPECT_EQ(bank_.Total(), start_);

  def.FTicketRequired = true;
  runner_->SetDefinition(def);
  runner_->Abort("next run");
  ASSERT_TRUE(runner_->WaitQuiet());
  runner_.reset();
  Make(def);
  runner_->Register("holder", true);
  ASSERT_TRUE(runner_->WaitQuiet());
  EXPECT_TRUE(runner_->Entries().empty());
  EXPECT_EQ(outbox_.Keys().back(), "holder:TourneyTicketRequired");
  EXPECT_EQ(bank_.Balance("holder"), 50 * kChip);
  EXPECT_EQ(bank_.Tickets("holder", "T10"), 1);
}

// ---------------------------------------------------------------- breaks

// The level clock reaches the tables at each new level, stands through a
// break (with the break's own minutes once it begins), runs again after it,
// and a player who opens his table is told where it stands.
TEST_F(TourneyRunnerTest, TheLevelClockIsToldAtEachLevelAndStandsThroughABreak) {
  TTrnyDefinition def;
  def.FGameID = "Clock";
  def.FMaxEntrants = 6;
  def.FStartFull = true;
  def.FBuyIn = 10 * kChip;
  def.FStartingChips = 100000;
  def.FLevelDuration = 2;
  def.FBreakInterval = 2;
  def.FBreakTime = 3;
  def.FPayout = "2-6, 70, 30";
  Make(def, Thinking(5000, true));
  Fund(6);
  const std::uint64_t started = clock_.Ticks();
  RegisterAll(0, 6);
  ASSERT_TRUE(PlayUntil([&] { return Seen("Resuming tournament play"); }));
  const std::string table = "Clock - Table 1";
  std::vector<std::pair<std::uint64_t, std::string>> told;
  for (const auto& t : outbox_.Timers())
    if (t.table == table) {
      const std::size_t from = t.what.find("\"Level\""), to = t.what.find(",\"Blinds\"");
      told.emplace_back(t.at - started, t.what.substr(from, to - from));
      // The blinds of the default schedule's levels go with the clock.
      if (t.what.find("\"Level\":3,") != std::string::npos) EXPECT_NE(t.what.find(R"("Blinds":")"), std::string::npos);
    }
  ASSERT_GE(told.size(), 5u);
  const auto minutes = [](std::uint64_t m) { return m * kMsPerMinute; };
  // Level 2 after two minutes; level 3 after four, and the break called with it.
  EXPECT_EQ(told[0], std::make_pair(minutes(2), std::string(R"("Level":2,"Timer":120,"Pause":"No","Break":0)")));
  EXPECT_EQ(told[1], std::make_pair(minutes(4), std::string(R"("Level":3,"Timer":120,"Pause":"No","Break":0)")));
  EXPECT_EQ(told[2], std::make_pair(minutes(4), std::string(R"("Level":3,"Timer":120,"Pause":"Yes","Break":0)")));
  // The break's three minutes run from when the last hand ended; then the level's whole length.
  const std::uint64_t begun = told[3].first;
  EXPECT_GE(begun, minutes(4));
  EXPECT_EQ(told[3].second, R"("Level":3,"Timer":120,"Pause":"Yes","Break":180)");
  EXPECT_EQ(told[4], std::make_pair(begun + minutes(3), std::string(R"("Level":3,"Timer":120,"Pause":"No","Break":0)")));
  // Opening the table tells the player the clock as it stands.
  clock_.Advance(30 * kMsPerSecond);
  runner_->Reconnect(Name(0));
  ASSERT_TRUE(runner_->WaitQuiet());
  const auto all = outbox_.Timers();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().table, table + ":" + Name(0));
  const std::uint64_t left = (runner_->Summary().levelEndsAt - clock_.Ticks()) / kMsPerSecond;
  ASSERT_LT(left, 120u);
  EXPECT_NE(all.back().what.find(R"("Level":3,"Timer":)" + std::to_string(left) + R"(,"Pause":"No")"), std::string::npos)
      << all.back().what;
}


// A break called at the end of a level waits for the hand in progress at
// every table; its minutes run from the moment the last table is done, no
// table deals until it is over, and the next level then gets its whole
// length.
TEST_F(TourneyRunnerTest, ABreakByLevelsBeginsWhenEveryTableHasFinishedItsHand) {
  TTrnyDefinition def;
  def.FGameID = "Breaks";
  def.FMaxEntrants = 12;
  def.FSeatsPerTable = 6;
  def.FStartFull = true;
  def.FBuyIn = 10 * kChip;
  def.FStartingChips = 100000;
  def.FLevelDuration = 2;
  def.FBreakInterval = 2;
  def.FBreakTime = 3;
  def.FPayout = "2-12, 70, 30";
  Make(def, Thinking(5000));
  Fund(12);
  const std::uint64_t started = clock_.Ticks();
  RegisterAll(0, 12);
  TTourneySummary resumed;
  ASSERT_TRUE(PlayUntil([&] {
    if (!Seen("Resuming tournament play")) return false;
    resumed = runner_->Summary();
    return true;
  }));
  const auto ev = outbox_.Timeline();
  const int called = Find(ev, "3 minute break will begin when current hand is completed at all tables");
  const int begun = Find(ev, "Minutes remaining in break: 3");
  const int resume = Find(ev, "Resuming tournament play");
  ASSERT_GE(called, 0);
  ASSERT_GT(begun, called);
  ASSERT_GT(resume, begun);
  // After two levels, no earlier.
  EXPECT_EQ(ev[called].at, started + 4 * kMsPerMinute);
  EXPECT_EQ(Find(ev, "break will begin"), called);
  // The break began when the last hand in progress at the call ended.
  std::uint64_t lastEnd = ev[called].at;
  int open = 0;
  for (const std::string table : {"Breaks - Table 1", "Breaks - Table 2"}) {
    std::string last;
    for (int i = 0; i < called; ++i)
      if (ev[i].table == table && ev[i].what[0] == '#') last = ev[i].what;
    if (last != "#start") continue;
    ++open;
    const int end = Find(ev, "#end", called, table);
    ASSERT_GT(end, called) << table;
    ASSERT_LT(end, begun) << table << ": its hand ended after the break began";
    lastEnd = std::max(lastEnd, ev[end].at);
  }
  EXPECT_GT(open, 0) << "a hand was in progress when the break was called";
  EXPECT_EQ(ev[begun].at, lastEnd);
  // No hand begins from the call to the end of the break.
  for (int i = called; i < resume; ++i) EXPECT_NE(ev[i].what, "#start") << ev[i].table << " dealt during the break";
  const int two = Find(ev, "Minutes remaining in break: 2", begun);
  const int one = Find(ev, "Minutes remaining in break: 1", begun);
  ASSERT_GT(two, 0);
  ASSERT_GT(one, 0);
  EXPECT_EQ(ev[two].at, ev[begun].at + kMsPerMinute);
  EXPECT_EQ(ev[one].at, ev[begun].at + 2 * kMsPerMinute);
  EXPECT_EQ(ev[resume].at, ev[begun].at + 3 * kMsPerMinute);
  EXPECT_EQ(resumed.status, tsPlaying);
  EXPECT_EQ(resumed.level, 3);
  EXPECT_EQ(resumed.levelEndsAt, ev[resume].at + 2 * kMsPerMinute);
  EXPECT_EQ(bank_.Total(), start_);
}

// Breaks on the clock face: in minute BreakInterval of each hour, in the
// middle of a level, whose clock stands through the break.
TEST_F(TourneyRunnerTest, ASynchronisedBreakFallsInItsMinuteOfEveryHourAndStopsTheLevelClock) {
  // The local clock at hh:40:00.
  const std::int64_t offset = NowLocal() - clock_.UtcMs();
  clock_.SetUtcMs(NowLocal() / kMsPerHour * kMsPerHour + 40 * kMsPerMinute - offset);
  ASSERT_EQ(DecodeDateTime(NowLocal()).minute, 40);
  TTrnyDefinition def;
  def.FGameID = "Sync";
  def.FMaxEntrants = 6;
  def.FSeatsPerTable = 6;
  def.FStartFull = true;
  def.FBuyIn = 10 * kChip;
  def.FStartingChips = 100000;
  def.FLevelDuration = 10;
  def.FBreakSync = true;
  def.FBreakInterval = 55;
  def.FBreakTime = 2;
  def.FPayout = "2-6, 70, 30";
  Make(def, Thinking(5000, true));
  Fund(6);
  const std::uint64_t started = clock_.Ticks();
  RegisterAll(0, 6);
  TTourneySummary atCall, resumed;
  ASSERT_TRUE(PlayUntil([&] {
    if (!Seen("break will begin")) atCall = runner_->Summary();
    if (!Seen("Resuming tournament play")) return false;
    resumed = runner_->Summary();
    return true;
  }));
  auto ev = outbox_.Timeline();
  const int called = Find(ev, "2 minute break will begin when current hand is completed");
  const int begun = Find(ev, "Minutes remaining in break: 2");
  const int resume = Find(ev, "Resuming tournament play");
  ASSERT_GE(called, 0);
  ASSERT_GT(begun, called);
  ASSERT_GT(resume, begun);
  EXPECT_EQ(ev[called].at, started + 15 * kMsPerMinute) << "at hh:55:00";
  EXPECT_EQ(ev[resume].at, ev[begun].at + 2 * kMsPerMinute);
  // Level 2 had five minutes left when the break was called; it has them
  // after the break.
  EXPECT_EQ(atCall.level, 2);
  EXPECT_EQ(resumed.level, 2);
  EXPECT_EQ(resumed.levelEndsAt, ev[resume].at + 5 * kMsPerMinute);
  // None again within the hour; the next one in minute 55 of the next.
  ASSERT_TRUE(PlayUntil([&] { return Find(outbox_.Timeline(), "break will begin", called + 1) >= 0; }))
      << "the run ended at status " << runner_->Summary().status;
  ev = outbox_.Timeline();
  const int next = Find(ev, "break will begin", called + 1);
  EXPECT_GE(ev[next].at, ev[called].at + 60 * kMsPerMinute);
  EXPECT_LT(ev[next].at, ev[called].at + 61 * kMsPerMinute);
  EXPECT_EQ(bank_.Total(), start_);
}

// The rebuy period ends without a break: every table finishes its hand
// (tsSync) with rebuys still taken, then the add-on has a minute's break of
// its own while the level's clock runs on.
TEST_F(TourneyRunnerTest, TheRebuyPeriodEndsWhenEveryTableHasFinishedItsHandThenTheAddOnHasItsMinute) {
  TTrnyDefinition def;
  def.FGameID = "Rebuys";
  def.FMaxEntrants = 12;
  def.FSeatsPerTable = 6;
  def.FStartFull = true;
  def.FBuyIn = 10 * kChip;
  def.FStartingChips = 100000;
  def.FLevelDuration = 3;
  def.FRebuyLevels = 1;
  def.FMaxRebuys = -1;  // any number
  def.FRebuyThreshold = 999999;
  def.FRebuyCost = 10 * kChip;
  def.FAddOnChips = 5000;
  def.FPayout = "2-12, 70, 30";
  Make(def, Thinking(5000, true));
  Fund(12);
  const std::uint64_t started = clock_.Ticks();
  RegisterAll(0, 12);
  // Two rebuys each for two players: no maximum.
  for (int k = 0; k < 2; ++k) runner_->Rebuy(Name(0)), runner_->Rebuy(Name(1));
  bool syncSeen = false, addOnAsked = false;
  TAmount beforeLate = 0;
  ASSERT_TRUE(PlayUntil([&] {
    const TTourneySummary s = runner_->Summary();
    if (s.status == tsSync && !syncSeen) {
      syncSeen = true;
      EXPECT_TRUE(s.rebuysOpen) << "rebuys are taken until every table is done";
      beforeLate = bank_.Balance(Name(2));
      runner_->Rebuy(Name(2));
      EXPECT_TRUE(runner_->WaitQuiet());  // applied before the clock moves
    }
    if (s.addOnOpen && !addOnAsked) {
      addOnAsked = true;
      EXPECT_EQ(s.status, tsBreak);
      EXPECT_FALSE(s.rebuysOpen);
      runner_->AddOn(Name(3));
      runner_->Rebuy(Name(4));  // too late
      EXPECT_TRUE(runner_->WaitQuiet());
    }
    return Seen("Resuming tournament play");
  }));
  ASSERT_TRUE(syncSeen);
  ASSERT_TRUE(addOnAsked);
  const TTourneySummary s = runner_->Summary();
  EXPECT_EQ(s.rebuys, 5);
  EXPECT_EQ(s.addOns, 1);
  EXPECT_EQ(bank_.Balance(Name(2)), beforeLate - 10 * kChip);
  EXPECT_EQ(bank_.Balance(Name(4)), 1000 * kChip - 10 * kChip);
  const auto ev = outbox_.Timeline();
  const int ending = Find(ev, "Rebuy period will end when current hand is complete");
  const int sync = Find(ev, "Play will resume when all tables have completed their hand");
  const int ended = Find(ev, "Rebuy period has ended");
  const int addOn = Find(ev, "Add-on period now active until end of 1-minute break");
  const int resume = Find(ev, "Resuming tournament play");
  ASSERT_GE(ending, 0);
  ASSERT_GT(sync, 0);
  ASSERT_GT(ended, sync);
  ASSERT_GT(addOn, ended);
  ASSERT_GT(resume, addOn);
  EXPECT_EQ(ev[ending].at, started + 3 * kMsPerMinute);
  // No table deals from the call to the end of the add-on minute, and the
  // period ends a second after the last hand in progress (two tables).
  for (int i = ending; i < resume; ++i) EXPECT_NE(ev[i].what, "#start") << ev[i].table << " dealt";
  int lastEnd = ending, open = 0;
  for (int i = ending; i < ended; ++i)
    if (ev[i].what == "#end") lastEnd = i, ++open;
  EXPECT_GT(open, 0) << "a hand was in progress when the period was to end";
  EXPECT_EQ(ev[ended].at, ev[lastEnd].at + kMsPerSecond);
  EXPECT_EQ(ev[resume].at, ev[addOn].at + kMsPerMinute);
  EXPECT_GE(Find(ev, "TourneyTimer|Name=Rebuys|Number=1|Timer=RebuyEnds|Count=5"), 0);
  EXPECT_GE(Find(ev, "TourneyTimer|Name=Rebuys|Number=1|Timer=AddOnEnds|Count=1"), 0);
  // Each of the twelve seated players got the add-on's message box once, at
  // his own table.
  std::map<std::string, int> told;
  for (const auto& t : outbox_.Turns()) {
    if (t.find(R"("Command":"MessageAddon")") == std::string::npos) continue;
    const std::string table = t.substr(0, t.find(':'));
    const std::string player = t.substr(table.size() + 1, t.find(':', table.size() + 1) - table.size() - 1);
    ++told[player];
    EXPECT_EQ(t.substr(table.size() + player.size() + 2),
              R"({"Command":"MessageAddon","Table":")" + table +
                  R"(","Type":"T","Title":"Message","Text":"5000 chip add-on now available. )"
                  R"(Click OK now or click the Chips icon on the table header."})");
    for (const auto& e : runner_->Entries())
      if (e.player == player) EXPECT_EQ(table, "Rebuys - Table " + std::to_string(e.table));
  }
  EXPECT_EQ(told.size(), 12u);
  for (const auto& [player, n] : told) EXPECT_EQ(n, 1) << player;
  // The level clock says whether the Chips button may be used: still at the
  // level that ends the period, no more once it has ended.
  std::vector<std::string> chipsTold;
  for (const auto& t : outbox_.Timers())
    if (t.table == "Rebuys - Table 1")
      chipsTold.push_back(std::to_string((t.at - started) / kMsPerSecond) + "s " +
                          t.what.substr(t.what.find(R"("Chips")")));
  ASSERT_EQ(chipsTold.size(), 3u);
  EXPECT_EQ(chipsTold[0], R"(180s "Chips":"Yes"})");
  EXPECT_EQ(chipsTold[1], std::to_string((ev[ended].at - started) / kMsPerSecond) + R"(s "Chips":"No"})");
  EXPECT_EQ(chipsTold[2], std::to_string((ev[resume].at - started) / kMsPerSecond) + R"(s "Chips":"No"})");
  // Level 2 began when level 1 ended: the sync and the add-on minute do
  // not stop its clock.
  EXPECT_EQ(s.level, 2);
  EXPECT_EQ(s.levelEndsAt, started + 6 * kMsPerMinute);
  EXPECT_EQ(bank_.Total(), start_);
}

// The add-on is one per player: once he has taken it his window is told
// his Chips button is gone, also when it opens again; the others keep theirs.
TEST_F(TourneyRunnerTest, APlayerWhoTookHisAddOnLosesHisChipsButton) {
  TTrnyDefinition def;
  def.FGameID = "AddOn";
  def.FMaxEntrants = 3;
  def.FStartFull = true;
  def.FBuyIn = 10 * kChip;
  def.FStartingChips = 100000;
  def.FLevelDuration = 1;
  def.FRebuyLevels = 1;
  def.FMaxRebuys = -1;
  def.FRebuyThreshold = 999999;
  def.FRebuyCost = 10 * kChip;
  def.FAddOnChips = 5000;
  Make(def, Thinking(5000, true));
  Fund(3);
  RegisterAll(0, 3);
  ASSERT_TRUE(PlayUntil([&] { return runner_->Summary().addOnOpen; }));
  const auto chipsTold = [&](int i) {
    std::vector<std::string> out;
    for (const auto& t : outbox_.Timers())
      if (t.table == "AddOn - Table 1:" + Name(i)) out.push_back(t.what.substr(t.what.find(R"("Chips")")));
    return out;
  };
  runner_->AddOn(Name(0));
  runner_->AddOn(Name(0));  // refused: one add-on each
  ASSERT_TRUE(runner_->WaitQuiet());
  EXPECT_EQ(runner_->Summary().addOns, 1);
  EXPECT_EQ(bank_.Balance(Name(0)), 1000 * kChip - 20 * kChip);
  EXPECT_EQ(chipsTold(0), std::vector<std::string>{R"("Chips":"No"})"});
  runner_->Reconnect(Name(0));
  runner_->Reconnect(Name(1));
  ASSERT_TRUE(runner_->WaitQuiet());
  EXPECT_EQ(chipsTold(0), (std::vector<std::string>{R"("Chips":"No"})", R"("Chips":"No"})"}));
  EXPECT_EQ(chipsTold(1), std::vector<std::string>{R"("Chips":"Yes"})"});
  EXPECT_EQ(bank_.Total(), start_);
}

// The tables finish their hands for the end of the rebuy period; with more
// than one table the period ends a second after the last hand, rebuys
// still taken in that second.
class RebuySyncTest : public TourneyRunnerTest, public ::testing::WithParamInterface<int> {};

TEST_P(RebuySyncTest, TheRebuyPeriodEndsASecondAfterTheLastHandOnlyWithMoreThanOneTable) {
  const int tables = GetParam();
  TTrnyDefinition def;
  def.FGameID = "Sync";
  def.FMaxEntrants = 6 * tables;
  def.FSeatsPerTable = 6;
  def.FStartFull = true;
  def.FBuyIn = 10 * kChip;
  def.FStartingChips = 100000;
  def.FLevelDuration = 3;
  def.FRebuyLevels = 1;
  def.FMaxRebuys = -1;
  def.FRebuyThreshold = 999999;
  def.FRebuyCost = 10 * kChip;
  def.FPayout = "2-12, 70, 30";
  Make(def, Thinking(5000, true));
  Fund(6 * tables);
  RegisterAll(0, 6 * tables);
  ASSERT_EQ(runner_->Summary().tables, tables);
  // The state at each quiet moment.
  struct TSeen {
    std::uint64_t at;
    TTrnyStatus status;
    bool rebuysOpen;
  };
  std::vector<TSeen> seen;
  ASSERT_TRUE(PlayUntil([&] {
    const TTourneySummary s = runner_->Summary();
    seen.push_back({clock_.Ticks(), s.status, s.rebuysOpen});
    return Seen("Rebuy period has ended");
  }));
  const auto ev = outbox_.Timeline();
  const int ending = Find(ev, "Rebuy period will end when current hand is complete");
  const int ended = Find(ev, "Rebuy period has ended");
  ASSERT_GE(ending, 0);
  int lastEnd = -1;
  for (int i = ending; i < ended; ++i)
    if (ev[static_cast<std::size_t>(i)].what == "#end") lastEnd = i;
  ASSERT_GE(lastEnd, 0) << "a hand was in progress when the period was to end";
  const std::uint64_t lastHandEnded = ev[static_cast<std::size_t>(lastEnd)].at;
  EXPECT_EQ(ev[static_cast<std::size_t>(ended)].at, lastHandEnded + (tables > 1 ? kMsPerSecond : 0));
  // Right after the last hand: still waiting with rebuys open, or (one
  // table) playing on.
  const auto after = std::find_if(seen.rbegin(), seen.rend(), [&](const TSeen& x) { return x.at == lastHandEnded; });
  ASSERT_NE(after, seen.rend());
  EXPECT_EQ(after->status, tables > 1 ? tsSync : tsPlaying);
  EXPECT_EQ(after->rebuysOpen, tables > 1);
  for (int i = ending; i < ended; ++i)
    EXPECT_TRUE(i <= lastEnd || ev[static_cast<std::size_t>(i)].what != "#start") << "dealt in the pause";
  EXPECT_EQ(runner_->Summary().status, tsPlaying);
  EXPECT_EQ(bank_.Total(), start_);
}

INSTANTIATE_TEST_SUITE_P(Tables, RebuySyncTest, ::testing::Values(1, 2));

// ---------------------------------------------------------------- the rebuy offer

// A player who busts while rebuys are open keeps his seat for the turn
// clock's seconds, the table dealing nothing meanwhile: a rebuy he pays
// for in full keeps him in; no money, turning it down or letting the time
// run out puts him out with his place. The offer is his turn at the table,
// answered by its buttons ("Double Rebuy" only where two rebuys are
// allowed) or by the rebuy request.
enum class TOfferAnswer {
  aPays, aCannotPay, aDeclines, aSilent,
  aClicksRebuy, aClicksDouble, aClicksRebuyWithoutMoney, aClicksLeave,
};

class RebuyOfferTest : public TourneyRunnerTest, public ::testing::WithParamInterface<TOfferAnswer> {};

TEST_P(RebuyOfferTest, ABustedPlayerIsOfferedARebuyAndKeepsHisSeatOnlyByPayingForIt) {
  const TOfferAnswer answer = GetParam();
  TTrnyDefinition def = SitAndGo("Offer", 3);
  def.FRebuyLevels = 10;
  // Doubling needs two rebuys allowed (and the threshold at the starting
  // stack, its default).
  const bool doubles = answer == TOfferAnswer::aClicksDouble;
  def.FMaxRebuys = doubles ? 2 : 1;
  def.FRebuyCost = 10 * kChip;
  def.FRebuyFee = 1 * kChip;
  def.FTurnClock = 20;
  def.FPayout = "3, 70, 30";
  // Two players push every chip in; the first folds.
  Make(def, Pushing(1));
  // Enough for the entry and, but for two cases, a rebuy.
  const bool broke = answer == TOfferAnswer::aCannotPay || answer == TOfferAnswer::aClicksRebuyWithoutMoney;
  Fund(3, (broke ? 11 : 100) * kChip);
  RegisterAll(0, 3);
  TTourneyEntry offered;
  const auto findOffer = [&] {
    for (const auto& e : runner_->Entries())
      if (e.rebuyOfferUntil) return offered = e, true;
    return false;
  };
  ASSERT_TRUE(RunUntil(*runner_, clock_, findOffer, [] {}));
  const std::string x = offered.player;
  const std::uint64_t bustAt = clock_.Ticks();
  EXPECT_EQ(offered.rebuyOfferUntil, bustAt + 20 * kMsPerSecond);
  EXPECT_FALSE(offered.out);
  EXPECT_GT(offered.seat, 0) << "he keeps his seat";
  EXPECT_EQ(offered.chips, 0);
  EXPECT_EQ(runner_->Summary().remaining, 3);
  EXPECT_NE(std::find(outbox_.Keys().begin(), outbox_.Keys().end(), x + ":DealerSecondsRebuy"), outbox_.Keys().end());
  // His turn: the watchers see his seat, he gets the offer's buttons.
  const std::string table = "Offer - Table 1";
  const auto offerTurns = outbox_.Turns();
  ASSERT_GE(offerTurns.size(), 2u);
  EXPECT_EQ(offerTurns[offerTurns.size() - 2],
            table + "::" + R"({"Command":"HotSeat","Table":")" + table + R"(","Type":"T","Seat":)" +
                std::to_string(offered.seat) + "}");
  const std::string& buttons = offerTurns.back();
  EXPECT_EQ(buttons.rfind(table + ":" + x + ":" + R"({"Command":"Buttons",)", 0), 0u) << buttons;
  EXPECT_NE(buttons.find(doubles ? R"("Button1":"Double Rebuy","Button2":"Rebuy","Button3":"Leave","Button4":"")"
                                 : R"("Button1":"Rebuy","Button2":"Leave","Button3":"","Button4":"")"),
            std::string::npos)
      << buttons;
  // His window opened again: his turn is sent to him anew.
  runner_->Reconnect(x);
  ASSERT_TRUE(runner_->WaitQuiet());
  const auto reopened = outbox_.Turns();
  ASSERT_EQ(reopened.size(), offerTurns.size() + 2);
  EXPECT_EQ(reopened.back(), buttons);
  const std::size_t turnsAtBust = reopened.size();
  const auto hands = [&] {
    int n = 0;
    for (const auto& e : outbox_.Timeline()) n += e.what == "#start";
    return n;
  };
  const int handsAtBust = hands();
  const TAmount balance = bank_.Balance(x);
  const auto entry = [&] {
    for (const auto& e : runner_->Entries())
      if (e.player == x) return e;
    return TTourneyEntry{};
  };
  const auto knockedOut = [&] { return Find(outbox_.Timeline(), "TourneyKnockout|Name=Offer|Table=1|Player=" + x + "|"); };

  if (answer == TOfferAnswer::aPays || answer == TOfferAnswer::aCannotPay) {
    runner_->Rebuy(x);
    ASSERT_TRUE(runner_->WaitQuiet());
  }
  if (answer == TOfferAnswer::aDeclines) {
    runner_->DeclineRebuy(x);
    ASSERT_TRUE(runner_->WaitQuiet());
  }
  const std::map<TOfferAnswer, TTableButton> clicks{{TOfferAnswer::aClicksRebuy, TTableButton::tbRebuy},
                                                     {TOfferAnswer::aClicksDouble, TTableButton::tbDoubleRebuy},
                                                     {TOfferAnswer::aClicksRebuyWithoutMoney, TTableButton::tbRebuy},
                                                     {TOfferAnswer::aClicksLeave, TTableButton::tbLeave}};
  if (clicks.contains(answer)) {
    // A hand's button is not his to click now: the offer stands.
    runner_->Act(x, TTableButton::tbFold, -1);
    ASSERT_TRUE(runner_->WaitQuiet());
    EXPECT_EQ(entry().rebuyOfferUntil, bustAt + 20 * kMsPerSecond);
    runner_->Act(x, clicks.at(answer), -1);
    ASSERT_TRUE(runner_->WaitQuiet());
  }
  // Answered or lapsed, the turn passes to nobody.
  const auto turnEnded = [&] {
    const auto turns = outbox_.Turns();
    for (std::size_t i = turnsAtBust; i < turns.size(); ++i)
      if (turns[i] == table + "::" + R"({"Command":"HotSeat","Table":")" + table + R"(","Type":"T","Seat":0})")
        return true;
    return false;
  };
  const bool paid = answer == TOfferAnswer::aPays || answer == TOfferAnswer::aClicksRebuy || doubles;
  if (paid) {
    const int rebuys = doubles ? 2 : 1;
    EXPECT_EQ(bank_.Balance(x), balance - rebuys * 11 * kChip);
    const TTourneyEntry e = entry();
    EXPECT_FALSE(e.out);
    EXPECT_EQ(e.rebuyOfferUntil, 0u);
    EXPECT_EQ(e.rebuys, rebuys);
    EXPECT_EQ(e.chips, rebuys * def.FStartingChips);
    EXPECT_EQ(e.seat, offered.seat);
    EXPECT_TRUE(turnEnded());
    EXPECT_EQ(runner_->Summary().chipsIssued, (3 + rebuys) * def.FStartingChips);
    // The table deals on after its usual gap.
    ASSERT_TRUE(RunUntil(*runner_, clock_, [&] { return hands() > handsAtBust; }, [] {}));
    EXPECT_EQ(clock_.Ticks(), bustAt + 2 * kMsPerSecond);
  } else {
    if (answer == TOfferAnswer::aClicksRebuyWithoutMoney)
      EXPECT_NE(std::find(outbox_.Keys().begin(), outbox_.Keys().end(), x + ":TourneyFunds"), outbox_.Keys().end());
    const bool answered = answer == TOfferAnswer::aDeclines || clicks.contains(answer);
    if (!answered) {
      if (answer == TOfferAnswer::aCannotPay) {
        EXPECT_EQ(bank_.Balance(x), 0) << "nothing taken";
        EXPECT_NE(std::find(outbox_.Keys().begin(), outbox_.Keys().end(), x + ":TourneyFunds"), outbox_.Keys().end());
      }
      // Until the last moment of the offer he is in, and nothing is dealt.
      clock_.Advance(20 * kMsPerSecond - 1);
      runner_->Nudge();
      ASSERT_TRUE(runner_->WaitQuiet());
      EXPECT_FALSE(entry().out);
      EXPECT_EQ(hands(), handsAtBust);
      EXPECT_LT(knockedOut(), 0);
      EXPECT_FALSE(turnEnded());
      clock_.Advance(1);
      runner_->Nudge();
      ASSERT_TRUE(runner_->WaitQuiet());
    }
    const TTourneyEntry e = entry();
    EXPECT_TRUE(e.out);
    EXPECT_EQ(e.rebuyOfferUntil, 0u);
    EXPECT_EQ(e.rebuys, 0);
    EXPECT_EQ(bank_.Balance(x), balance);
    const int ko = knockedOut();
    ASSERT_GE(ko, 0);
    EXPECT_EQ(outbox_.Timeline()[static_cast<std::size_t>(ko)].at, answered ? bustAt : bustAt + 20 * kMsPerSecond);
    EXPECT_NE(outbox_.Timeline()[static_cast<std::size_t>(ko)].what.find("|Place=3|"), std::string::npos);
    EXPECT_TRUE(turnEnded());
  }
  ASSERT_TRUE(PlayToEnd());
  const auto r = runner_->Results();
  ASSERT_TRUE(r);
  ExpectPlaces(*r);
  if (!paid)
    for (const auto& e : r->entries)
      if (e.player == x) {
        EXPECT_EQ(e.place, 3);
      }
  EXPECT_EQ(bank_.Tourney(), 0);
  EXPECT_EQ(bank_.Total(), start_);
}

INSTANTIATE_TEST_SUITE_P(Answers, RebuyOfferTest,
                         ::testing::Values(TOfferAnswer::aPays, TOfferAnswer::aCannotPay, TOfferAnswer::aDeclines,
                                           TOfferAnswer::aSilent, TOfferAnswer::aClicksRebuy,
                                           TOfferAnswer::aClicksDouble, TOfferAnswer::aClicksRebuyWithoutMoney,
                                           TOfferAnswer::aClicksLeave));

// Two players busted in one hand and offered rebuys that both run out go
// out together, ranked as that hand's busts: with equal stacks at its
// start, the one fewer seats after the button finishes lower.
TEST_F(TourneyRunnerTest, RebuyOffersRunningOutTogetherAreRankedAsOneHandsBusts) {
  TTrnyDefinition def = SitAndGo("Offers", 3);
  def.FSeatsPerTable = 3;
  def.FRebuyLevels = 10;
  def.FMaxRebuys = 1;
  def.FRebuyCost = 10 * kChip;
  def.FRebuyFee = 1 * kChip;
  def.FTurnClock = 20;
  def.FPayout = "3, 70, 30";
  TTourneyRunnerOptions o = Pushing(0);
  // Everyone is all in each hand. The first hand's board is a royal flush
  // (a three-way split); in the next the button's aces beat both others.
  auto hands = std::make_shared<int>(0);
  o.deal = [hands](std::string_view game) {
    const std::vector<std::string> split{"2c", "3d", "4h", "5c", "6d", "7h", "As", "Ks", "Qs", "Js", "Ts"};
    const std::vector<std::string> aces{"2c", "3d", "As", "7h", "8s", "Ah", "Kd", "Qc", "Jh", "9d", "4s"};
    std::vector<Card> deck;
    for (const auto& c : (*hands)++ == 0 ? split : aces) deck.push_back(ParseCard(c));
    TDeal d = ShuffledDeal(game);
    std::erase_if(d.deck, [&](Card c) { return std::find(deck.begin(), deck.end(), c) != deck.end(); });
    deck.insert(deck.end(), d.deck.begin(), d.deck.end());
    d.deck = std::move(deck);
    return d;
  };
  Make(def, std::move(o));
  Fund(3, 100 * kChip);
  RegisterAll(0, 3);
  std::vector<TTourneyEntry> offered;
  const auto twoOffers = [&] {
    offered.clear();
    for (const auto& e : runner_->Entries())
      if (e.rebuyOfferUntil) offered.push_back(e);
    return offered.size() == 2;
  };
  ASSERT_TRUE(RunUntil(*runner_, clock_, twoOffers, [] {}, 100));
  ASSERT_EQ(*hands, 2);
  const std::uint64_t bustAt = clock_.Ticks();
  EXPECT_EQ(offered[0].rebuyOfferUntil, offered[1].rebuyOfferUntil);
  const auto position = [&](const TTourneyEntry& e) { return (e.seat - history_.button + 3) % 3; };
  ASSERT_NE(position(offered[0]), position(offered[1]));
  const TTourneyEntry& third = position(offered[0]) < position(offered[1]) ? offered[0] : offered[1];
  const TTourneyEntry& second = &third == &offered[0] ? offered[1] : offered[0];
  // Ranked apart by name, the lower name would be third: here it is not.
  EXPECT_GT(third.player, second.player);
  clock_.Advance(20 * kMsPerSecond);
  runner_->Nudge();
  ASSERT_TRUE(runner_->WaitQuiet());
  const auto ev = outbox_.Timeline();
  for (const auto& [e, place] : {std::pair{&third, 3}, std::pair{&second, 2}}) {
    const int ko = Find(ev, "TourneyKnockout|Name=Offers|Table=1|Player=" + e->player + "|Place=" + std::to_string(place) + "|");
    ASSERT_GE(ko, 0) << e->player << " place " << place;
    EXPECT_EQ(ev[static_cast<std::size_t>(ko)].at, bustAt + 20 * kMsPerSecond);
  }
  ASSERT_TRUE(PlayToEnd());
  const auto r = runner_->Results();
  ASSERT_TRUE(r);
  ExpectPlaces(*r);
  for (const auto& e : r->entries) {
    if (e.player == third.player) EXPECT_EQ(e.place, 3);
    if (e.player == second.player) EXPECT_EQ(e.place, 2);
  }
  EXPECT_EQ(bank_.Tourney(), 0);
  EXPECT_EQ(bank_.Total(), start_);
}

// A satellite stopped with two players left: those out before keep the
// seats their places won; the two share the money.
TEST_F(TourneyRunnerTest, AStoppedSatelliteGivesThePlayersOutTheTicketsTheirPlacesWon) {
  TTrnyDefinition def = SitAndGo("Satellite", 4);
  def.FPayout = "4, 100";
  def.FPayoutTickets = "Seat, Seat, Seat";
  // The first player folds all along: the others knock each other out.
  Make(def, Pushing(1));
  Fund(4);
  RegisterAll(0, 4);
  ASSERT_TRUE(RunUntil(*runner_, clock_, [&] { return runner_->Summary().remaining <= 2 || Finished(); }, [] {}));
  ASSERT_EQ(runner_->Summary().remaining, 2);
  runner_->Abort("test");
  ASSERT_TRUE(runner_->WaitQuiet());
  const auto r = runner_->Results();
  ASSERT_TRUE(r && r->aborted);
  int seats = 0;
  for (const auto& e : r->entries) {
    if (e.place == 3) {
      EXPECT_EQ(e.prizeTicket, "Seat");
      EXPECT_EQ(bank_.Tickets(e.player, "Seat"), 1) << e.player;
    }
    if (e.place == 4) EXPECT_EQ(bank_.Tickets(e.player, "Seat"), 0) << e.player;
    seats += bank_.Tickets(e.player, "Seat");
  }
  EXPECT_EQ(seats, 1);
  EXPECT_EQ(r->prizesPaid, 40 * kChip);
  EXPECT_EQ(bank_.Tourney(), 0);
  EXPECT_EQ(bank_.Total(), start_);
}

// On a satellite's bubble (three seats, five or four players left at two
// tables) the tables deal hand for hand: a table begins its next hand only
// once the other has finished the one it was playing.
TEST_F(TourneyRunnerTest, ASatellitesBubbleIsPlayedHandForHandOverItsTicketPlaces) {
  TTrnyDefinition def;
  def.FGameID = "Bubble";
  def.FMaxEntrants = 6;
  def.FSeatsPerTable = 3;
  def.FStartFull = true;
  def.FBuyIn = 0;
  def.FEntryFee = 1 * kChip;
  def.FPayout = "6, 100";
  def.FPayoutTickets = "Seat, Seat, Seat";
  def.FLevelDuration = 5;
  Make(def, Thinking(1000));
  Fund(6);
  RegisterAll(0, 6);
  ASSERT_EQ(runner_->Summary().tables, 2);
  ASSERT_TRUE(PlayUntil([&] { return Finished(); }));
  const auto ev = outbox_.Timeline();
  // From the bust that leaves five to the one that leaves three (one table).
  int from = -1, to = -1;
  for (std::size_t i = 0; i < ev.size(); ++i) {
    if (ev[i].what.find("TourneyKnockout|") == std::string::npos) continue;
    if (ev[i].what.find("|Place=6|") != std::string::npos) from = static_cast<int>(i);
    if (ev[i].what.find("|Place=4|") != std::string::npos) to = static_cast<int>(i);
  }
  ASSERT_GE(from, 0);
  ASSERT_GT(to, from);
  // Each table, once its hand ends, waits for the others' hands: when it
  // begins the next, any hand under way elsewhere began after that end.
  std::map<std::string, std::uint64_t> lastStart, lastEnd;
  std::set<std::string> inHand;
  for (int i = from; i < to; ++i) {
    const auto& e = ev[static_cast<std::size_t>(i)];
    if (e.what == "#end") {
      inHand.erase(e.table);
      lastEnd[e.table] = e.at;
    }
    if (e.what != "#start") continue;
    if (lastEnd.contains(e.table))
      for (const auto& other : inHand)
        EXPECT_GE(lastStart[other], lastEnd[e.table])
            << e.table << " began a hand at " << e.at << " while " << other << " played on";
    inHand.insert(e.table);
    lastStart[e.table] = e.at;
  }
  EXPECT_EQ(bank_.Total(), start_);
}

// ---------------------------------------------------------------- shootout rounds

// Each table plays down to one player without balancing; once every table
// has its winner they are seated again with the starting stack, the blinds
// start over, and the last table plays to the end.
TEST_F(TourneyRunnerTest, AShootoutsTablesPlayDownToOneAndTheirWinnersMeetAfresh) {
  TTrnyDefinition def = SitAndGo("Shootout", 9);
  def.FShootout = true;
  def.FSeatsPerTable = 3;
  def.FStartingChips = 1500;
  def.FLevelDuration = 5;
  def.FLateRegMinutes = 30;
  def.FRebuyLevels = 3;
  def.FMaxRebuys = 1;
  def.FRebuyCost = 10 * kChip;
  def.FPayout = "9, 50, 30, 20";
  Make(def, Pushing(0));
  Fund(9);
  RegisterAll(0, 9);
  EXPECT_EQ(runner_->Summary().tableCounts, (std::vector<int>{3, 3, 3}));
  EXPECT_EQ(runner_->Summary().round, 1);
  EXPECT_FALSE(runner_->Summary().lateOpen) << "no late registration";
  EXPECT_FALSE(runner_->Summary().rebuysOpen) << "no rebuys";
  std::map<std::string, int> firstTable;
  for (const auto& e : runner_->Entries()) firstTable[e.player] = e.table;
  // The moment the second round is dealt.
  std::optional<TTourneySummary> second;
  std::vector<TTourneyEntry> secondEntries;
  ASSERT_TRUE(RunUntil(*runner_, clock_, [&] {
    if (!second && Seen("Chips and blinds reset for new shootout round")) {
      second = runner_->Summary();
      secondEntries = runner_->Entries();
    }
    return Finished();
  }, [] {}));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->round, 2);
  EXPECT_EQ(second->level, 1);
  EXPECT_EQ(second->tableCounts, (std::vector<int>{3}));
  std::vector<std::string> winners;
  for (const auto& e : secondEntries)
    if (!e.out) {
      winners.push_back(e.player);
      EXPECT_EQ(e.chips, 1500) << e.player << " starts the round afresh";
    }
  ASSERT_EQ(winners.size(), 3u);
  // One from each table, each announced there.
  std::set<int> from;
  for (const auto& w : winners) from.insert(firstTable[w]);
  EXPECT_EQ(from.size(), 3u);
  for (const auto& w : winners)
    EXPECT_EQ(CountOf(outbox_.Chats(), w + " wins shootout table and advances to next round"), 1) << w;
  // Nobody moved in the first round: each seated at the start, the winners once more.
  EXPECT_EQ(outbox_.Seated().size(), 9u + 3u);
  // The one table of the last round takes the final table's image.
  EXPECT_EQ(CountOf(outbox_.Keys(), ":TableImage"), 1);
  const auto r = runner_->Results();
  ASSERT_TRUE(r);
  ExpectPlaces(*r);
  for (const auto& e : r->entries) {
    const bool won = std::find(winners.begin(), winners.end(), e.player) != winners.end();
    EXPECT_EQ(won, e.place <= 3) << e.player << " place " << e.place;
  }
  EXPECT_EQ(r->prizesPaid, 90 * kChip);
  EXPECT_EQ(bank_.Tourney(), 0);
  EXPECT_EQ(bank_.Total(), start_);
}

// ---------------------------------------------------------------- the overflow

// Registrations beyond the maximum are told they are in the overflow; the
// start seats the first ones and the others wait, as paid, for the next
// run, unless it is the last run. Waiting, they may leave with their money;
// a stop, or a next run priced otherwise, gives it back.
enum class TOverflowCase { oNextRun, oLastRun, oUnregisters, oStopped, oRepriced };

class OverflowTest : public TourneyRunnerTest, public ::testing::WithParamInterface<TOverflowCase> {};

TEST_P(OverflowTest, PlayersBeyondTheMaximumWaitForTheNextRunAsTheyPaid) {
  const TOverflowCase c = GetParam();
  testing::TempFolder folder;
  TTrnyDefinition def;
  def.FGameID = "Overflow";
  def.FMaxEntrants = 3;
  def.FStartMin = 2;
  def.FBuyIn = 10 * kChip;
  def.FEntryFee = 1 * kChip;
  def.FPayout = "3, 100";
  def.FResetSeconds = 30;
  def.FMaxRuns = c == TOverflowCase::oLastRun ? 1 : 0;
  TTourneyRunnerOptions o = Pushing(0);
  o.crashFolder = folder.Path();
  Make(def, std::move(o));
  Fund(6);
  RegisterAll(0, 5);
  const auto notices = outbox_.Notices();
  EXPECT_EQ(std::count(notices.begin(), notices.end(), Name(3) + ":MessageOverflow|Overflow|3|4"), 1);
  EXPECT_EQ(std::count(notices.begin(), notices.end(), Name(4) + ":MessageOverflow|Overflow|3|5"), 1);
  EXPECT_EQ(CountOf(notices, Name(2) + ":MessageOverflow"), 0);
  runner_->StartNow();
  ASSERT_TRUE(runner_->WaitQuiet());
  const bool kept = c != TOverflowCase::oLastRun;
  EXPECT_EQ(runner_->Summary().status, tsPlaying);
  EXPECT_EQ(runner_->Summary().entrants, 3);
  EXPECT_EQ(runner_->Summary().carried, kept ? 2 : 0);
  for (int i = 3; i < 5; ++i) EXPECT_EQ(bank_.Balance(Name(i)), (kept ? 989 : 1000) * kChip) << Name(i);
  // While they wait, the registration list holds what they paid.
  const auto waiting = testing::ReadCrashList(folder.Path() / CrashFileName("TReg", true, "Overflow"));
  EXPECT_EQ(waiting.size(), kept ? 2u : 0u);
  if (kept) EXPECT_EQ(waiting.at(Name(4)), std::make_pair(10 * kChip, 1 * kChip));
  if (c == TOverflowCase::oUnregisters) {
    runner_->Unregister(Name(3));
    ASSERT_TRUE(runner_->WaitQuiet());
    EXPECT_EQ(bank_.Balance(Name(3)), 1000 * kChip);
    EXPECT_EQ(runner_->Summary().carried, 1);
  }
  if (c == TOverflowCase::oStopped) {
    runner_->Abort("test");
    ASSERT_TRUE(runner_->WaitQuiet());
    EXPECT_EQ(runner_->Summary().carried, 0);
    for (int i = 3; i < 5; ++i) EXPECT_EQ(bank_.Balance(Name(i)), 1000 * kChip) << Name(i);
  }
  if (c == TOverflowCase::oRepriced) {
    TTrnyDefinition dearer = def;
    dearer.FBuyIn = 20 * kChip;
    runner_->SetDefinition(dearer);
  }
  ASSERT_TRUE(PlayToEnd());
  const auto r = runner_->Results();
  ASSERT_TRUE(r);
  ASSERT_EQ(r->entries.size(), 3u);
  for (const auto& e : r->entries) EXPECT_LT(e.player, Name(3)) << "only the first three played";
  // Only the waiting players' buy-ins stay in the tournament account.
  const int waitingNow = runner_->Summary().carried;
  EXPECT_EQ(bank_.Tourney(), waitingNow * 10 * kChip);
  clock_.Advance(30 * kMsPerSecond);
  runner_->Nudge();
  ASSERT_TRUE(runner_->WaitQuiet());
  const TTourneySummary s = runner_->Summary();
  EXPECT_EQ(s.carried, 0);
  std::vector<std::string> registered;
  for (const auto& e : runner_->Entries()) registered.push_back(e.player);
  if (c == TOverflowCase::oLastRun) {
    EXPECT_EQ(s.status, tsClosed);
  } else if (c == TOverflowCase::oNextRun) {
    EXPECT_EQ(s.status, tsRegistering);
    EXPECT_EQ(registered, (std::vector<std::string>{Name(3), Name(4)}));
    runner_->Register(Name(5));
    runner_->StartNow();
    ASSERT_TRUE(runner_->WaitQuiet());
    EXPECT_EQ(runner_->Summary().status, tsPlaying);
    EXPECT_EQ(runner_->Summary().entrants, 3);
    for (int i = 3; i < 6; ++i) EXPECT_EQ(bank_.Balance(Name(i)), 989 * kChip) << Name(i) << " paid once";
  } else if (c == TOverflowCase::oUnregisters) {
    EXPECT_EQ(registered, (std::vector<std::string>{Name(4)}));
  } else {
    // Stopped, or the next run costs more than they paid: given back.
    EXPECT_TRUE(registered.empty());
    for (int i = 3; i < 5; ++i) EXPECT_EQ(bank_.Balance(Name(i)), 1000 * kChip) << Name(i);
  }
  EXPECT_EQ(bank_.Total(), start_);
}

INSTANTIATE_TEST_SUITE_P(Cases, OverflowTest,
                         ::testing::Values(TOverflowCase::oNextRun, TOverflowCase::oLastRun, TOverflowCase::oUnregisters,
                                           TOverflowCase::oStopped, TOverflowCase::oRepriced));

// ---------------------------------------------------------------- the schedule

constexpr TDateTime At(int hour, int minute, int second = 0) {
  return (((20'436LL * 24 + hour) * 60 + minute) * 60 + second) * 1000;  // 2025-12-14
}

class ScheduleTest : public TourneyRunnerTest {
 protected:
  TTrnyDefinition Scheduled(const std::string& startTime) {
    TTrnyDefinition def;
    def.FGameID = "Daily";
    def.FMaxEntrants = 9;
    def.FBuyIn = 10 * kChip;
    def.FEntryFee = 1 * kChip;
    def.FStartTime = startTime;
    def.FResetSeconds = 10;
    def.FPayout = "2-9, 70, 30";
    return def;
  }
  // The tick at which an event containing `what` came first; 0 never.
  std::uint64_t When(const std::string& what) {
    const auto ev = outbox_.Timeline();
    const int i = Find(ev, what);
    return i < 0 ? 0 : ev[static_cast<std::size_t>(i)].at;
  }
  std::uint64_t TicksAt(TDateTime local) { return clock_.Ticks() + static_cast<std::uint64_t>(local - NowLocal()); }
};

TEST_F(ScheduleTest, RegistrationOpensRegMinutesBeforeTheStartTimeAndTheRunStartsOnIt) {
  SetLocal(At(19, 0, 30));
  TTrnyDefinition def = Scheduled("2025-12-14 20:00");
  def.FRegMinutes = 30;
  Make(def, Thinking(0));
  Fund(3);
  RegisterAll(0, 1);
  EXPECT_TRUE(runner_->Summary().preRegistration);
  EXPECT_EQ(runner_->Summary().entrants, 0);
  EXPECT_EQ(outbox_.Keys(), std::vector<std::string>{Name(0) + ":MessageRegOpen"});
  EXPECT_EQ(bank_.Balance(Name(0)), 1000 * kChip) << "nothing taken";
  const std::uint64_t opens = TicksAt(At(19, 30)), starts = TicksAt(At(20, 0));
  ASSERT_TRUE(PlayToLocal(At(19, 30)));
  // No run has begun, so there is no tournament number yet.
  EXPECT_EQ(When("TourneyTimer|Name=Daily|Number=0|Timer=RegOpens|Count=30"), opens);
  EXPECT_FALSE(runner_->Summary().preRegistration);
  RegisterAll(0, 3);
  EXPECT_EQ(runner_->Summary().entrants, 3);
  ASSERT_TRUE(PlayToLocal(At(19, 59)));
  EXPECT_EQ(runner_->Summary().status, tsRegistering);
  ASSERT_TRUE(PlayToLocal(At(20, 0)));
  EXPECT_EQ(runner_->Summary().status, tsPlaying);
  EXPECT_EQ(When("TourneyStart|Name=Daily|Number=1"), starts);
}

// Runs RecurMinutes apart, each start moving the stored start time on,
// until MaxRuns ends the series.
TEST_F(ScheduleTest, ARecurringTournamentRunsRecurMinutesApartUntilMaxRuns) {
  SetLocal(At(19, 58));
  TTrnyDefinition def = Scheduled("2025-12-14 20:00");
  def.FRecurMinutes = 30;
  def.FMaxRuns = 2;
  def.FStartingChips = 300;
  std::vector<std::string> stored;
  TTourneyRunnerOptions o = Pushing();
  o.startTimeChanged = [&](const std::string& t) { stored.push_back(t); };
  Make(def, std::move(o));
  Fund(4);
  RegisterAll(0, 2);
  ASSERT_TRUE(PlayToLocal(At(20, 0)));
  EXPECT_EQ(When("TourneyStart|Name=Daily|Number=1"), clock_.Ticks());
  EXPECT_EQ(stored, std::vector<std::string>{"2025-12-14 20:30"});
  // The first run ends and registration opens again before the next start.
  ASSERT_TRUE(RunUntil(*runner_, clock_, [&] { return runner_->Summary().run == 1 && runner_->Summary().status == tsRegistering; },
                       [&] { Think(); }));
  ASSERT_LT(NowLocal(), At(20, 30));
  RegisterAll(2, 4);
  const std::uint64_t second = TicksAt(At(20, 30));
  ASSERT_TRUE(PlayToLocal(At(20, 30)));
  EXPECT_EQ(When("TourneyStart|Name=Daily|Number=2"), second);
  EXPECT_EQ(runner_->Summary().entrants, 2);
  EXPECT_EQ(stored, (std::vector<std::string>{"2025-12-14 20:30", "2025-12-14 21:00"}));
  // The second run is the last: the tournament closes, and 21:00 starts nothing.
  ASSERT_TRUE(RunUntil(*runner_, clock_, [&] { return runner_->Summary().status == tsClosed; }, [&] { Think(); }));
  EXPECT_EQ(runner_->Summary().run, 2);
  clock_.Advance(60 * kMsPerMinute);
  runner_->Nudge();
  ASSERT_TRUE(runner_->WaitQuiet());
  EXPECT_EQ(runner_->Summary().status, tsClosed);
  EXPECT_LT(Find(outbox_.Timeline(), "Number=3"), 0);
  EXPECT_EQ(bank_.Tourney(), 0);
  EXPECT_EQ(bank_.Total(), start_);
}

// A timed start with fewer than MinPlayers after its hold: a recurring
// tournament refunds every registration exactly and goes on to its next
// start time; a one-off keeps them. A player arriving in the hold starts it.
struct TCancelCase {
  int recurMinutes;
  bool thirdInHold;
};

class CancelTest : public ScheduleTest, public ::testing::WithParamInterface<TCancelCase> {};

TEST_P(CancelTest, ATimedStartWithTooFewPlayersIsCancelledAfterItsHold) {
  const TCancelCase c = GetParam();
  SetLocal(At(19, 59, 10));
  TTrnyDefinition def = Scheduled("2025-12-14 20:00");
  def.FMinPlayers = 3;
  def.FStartTimeHold = 2;
  def.FRecurMinutes = c.recurMinutes;
  def.FTicket = "T";  // the second player enters by ticket
  std::vector<std::string> stored;
  TTourneyRunnerOptions o = Thinking(0);
  o.startTimeChanged = [&](const std::string& t) { stored.push_back(t); };
  Make(def, std::move(o));
  bank_.Give(Name(0), 11 * kChip);
  bank_.Give(Name(1), 30 * kChip);
  bank_.Give(Name(2), 11 * kChip);
  bank_.GiveTicket(Name(1), "T");
  start_ = bank_.Total();
  RegisterAll(0, 2);
  ASSERT_EQ(bank_.Tickets(Name(1), "T"), 0);
  ASSERT_TRUE(PlayToLocal(At(20, 1)));
  EXPECT_EQ(runner_->Summary().status, tsRegistering) << "held for a third player";
  EXPECT_EQ(When("TourneyCancel"), 0u);
  if (c.thirdInHold) {
    RegisterAll(2, 3);
    ASSERT_TRUE(PlayToLocal(At(20, 2)));
    EXPECT_EQ(runner_->Summary().status, tsPlaying);
    EXPECT_EQ(When("TourneyStart|Name=Daily|Number=1"), clock_.Ticks());
    EXPECT_EQ(When("TourneyCancel"), 0u);
    return;
  }
  ASSERT_TRUE(PlayToLocal(At(20, 2)));
  const TTourneySummary s = runner_->Summary();
  EXPECT_EQ(s.status, tsRegistering);
  EXPECT_EQ(When("TourneyCancel|Name=Daily|Players=2/3"), clock_.Ticks());
  if (c.recurMinutes > 0) {
    EXPECT_EQ(s.entrants, 0);
    EXPECT_EQ(bank_.Balance(Name(0)), 11 * kChip);
    EXPECT_EQ(bank_.Balance(Name(1)), 30 * kChip);
    EXPECT_EQ(bank_.Tickets(Name(1), "T"), 1);
    EXPECT_EQ(bank_.Tourney() + bank_.Fees(), 0);
    EXPECT_GE(Find(outbox_.Timeline(), "TourneyUnregister|Name=Daily|Player=" + Name(0) + "," + Name(1) + "|Amount=11,0+T"), 0);
    EXPECT_EQ(stored, std::vector<std::string>{"2025-12-14 20:30"});
    // They may register again, for the next start.
    RegisterAll(0, 1);
    EXPECT_EQ(runner_->Summary().entrants, 1);
  } else {
    EXPECT_EQ(s.entrants, 2);
    EXPECT_EQ(bank_.Balance(Name(0)), 0);
    EXPECT_TRUE(stored.empty());
    // Told once; the registrations stay for a start by other means.
    ASSERT_TRUE(PlayToLocal(At(20, 10)));
    const auto ev = outbox_.Timeline();
    EXPECT_LT(Find(ev, "TourneyCancel", static_cast<std::size_t>(Find(ev, "TourneyCancel")) + 1), 0);
    EXPECT_EQ(runner_->Summary().entrants, 2);
  }
  EXPECT_EQ(bank_.Total(), start_);
}

INSTANTIATE_TEST_SUITE_P(Cases, CancelTest,
                         ::testing::Values(TCancelCase{30, false}, TCancelCase{0, false}, TCancelCase{30, true}));

// The tournament object is told every change of state, in order, once.
TEST_F(TourneyRunnerTest, EveryChangeOfStateIsToldOnceInOrderToTheEnd) {
  TTrnyDefinition def;
  def.FGameID = "Told";
  def.FMaxEntrants = 2;
  def.FStartFull = true;
  def.FBuyIn = 10 * kChip;
  def.FMaxRuns = 2;
  def.FResetSeconds = 10;
  std::mutex m;
  std::vector<TTrnyStatus> told;
  TTourneyRunnerOptions o = Pushing();
  o.statusChanged = [&](TTrnyStatus s) {
    std::lock_guard l(m);
    told.push_back(s);
  };
  Make(def, std::move(o));
  ASSERT_TRUE(runner_->WaitQuiet());
  Fund(2);
  for (int run = 0; run < 2; ++run) {
    RegisterAll(0, 2);
    ASSERT_TRUE(RunUntil(*runner_, clock_, [&] { return runner_->Summary().run == run + 1; }, [] {}));
    ASSERT_TRUE(RunUntil(*runner_, clock_, [&] { return runner_->Summary().status != tsResetting; }, [] {}));
  }
  std::lock_guard l(m);
  EXPECT_EQ(told, (std::vector<TTrnyStatus>{tsRegistering, tsPlaying, tsResetting, tsRegistering, tsPlaying,
                                            tsResetting, tsClosed}));
}

// Stopping the reset ends it at once, long before its time: the next run
// opens for registration, or after the last run the tournament closes. A
// second stop, and one outside a reset, change nothing.
TEST_F(TourneyRunnerTest, AStoppedResetOpensTheNextRunOrClosesAfterTheLast) {
  struct TCase {
    int maxRuns;
    TTrnyStatus after;
  };
  for (const TCase c : {TCase{0, tsRegistering}, TCase{1, tsClosed}}) {
    TTrnyDefinition def;
    def.FGameID = "Stopped";
    def.FMaxEntrants = 2;
    def.FStartFull = true;
    def.FBuyIn = 10 * kChip;
    def.FMaxRuns = c.maxRuns;
    def.FResetSeconds = 3600;
    Make(def, Pushing());
    Fund(2);
    RegisterAll(0, 2);
    ASSERT_TRUE(RunUntil(*runner_, clock_, [&] { return runner_->Summary().status == tsResetting; }, [] {}));
    const std::uint64_t ended = clock_.Ticks();
    runner_->StopReset();
    ASSERT_TRUE(runner_->WaitQuiet());
    EXPECT_EQ(runner_->Summary().status, c.after) << c.maxRuns;
    EXPECT_EQ(runner_->Summary().run, 1) << c.maxRuns;
    EXPECT_EQ(clock_.Ticks(), ended);
    runner_->StopReset();
    ASSERT_TRUE(runner_->WaitQuiet());
    EXPECT_EQ(runner_->Summary().status, c.after) << c.maxRuns;
    EXPECT_EQ(bank_.Total(), start_);
  }
}

// The entries view is rebuilt only when something changed: read after each
// hand it shows that hand's stacks. Heads-up, the small blind folds every
// hand, so each hand moves one small blind to the other player.
TEST_F(TourneyRunnerTest, TheEntriesViewReadAfterEachHandShowsItsStacks) {
  TTrnyDefinition def;
  def.FGameID = "View";
  def.FMaxEntrants = 2;
  def.FStartFull = true;
  def.FBuyIn = 10 * kChip;
  def.FBlinds = "10/20/0, 20/40/0";
  std::mutex m;
  std::vector<std::string> folds;
  TTourneyRunnerOptions o;
  o.decision = [&](const std::string& p, const TDecision& d) {
    const bool check = std::find(d.buttons.begin(), d.buttons.end(), "Check") != d.buttons.end();
    if (!check) {
      std::lock_guard l(m);
      folds.push_back(p);
    }
    runner_->Act(p, check ? TTableButton::tbCheck : TTableButton::tbFold, -1);
  };
  Make(def, std::move(o));
  Fund(2);
  RegisterAll(0, 2);
  const auto handsEnded = [&] {
    int n = 0;
    for (const auto& e : outbox_.Timeline()) n += e.what == "#end";
    return n;
  };
  std::map<std::string, std::int64_t> expected{{Name(0), 1500}, {Name(1), 1500}};
  for (int hand = 1; hand <= 4; ++hand) {
    ASSERT_TRUE(RunUntil(*runner_, clock_, [&] { return handsEnded() == hand; }, [] {}));
    {
      std::lock_guard l(m);
      ASSERT_EQ(folds.size(), static_cast<std::size_t>(hand));
      for (auto& [p, chips] : expected) chips += p == folds.back() ? -10 : 10;
    }
    const auto view = runner_->Entries();
    ASSERT_EQ(view.size(), 2u);
    for (const auto& e : view) EXPECT_EQ(e.chips, expected[e.player]) << "hand " << hand << ": " << e.player;
    // Nothing changed since: a second read is the same.
    for (const auto& e : runner_->Entries()) EXPECT_EQ(e.chips, expected[e.player]);
  }
}

// What a table window draws: the state goes to the table's watchers after
// each hand, and a window opened in a hand gets the hand as it stands.
TEST_F(TourneyRunnerTest, ATablesStateGoesToItsWatchersAfterEachHandAndShowsAHandInProgress) {
  TTrnyDefinition def;
  def.FGameID = "Drawn";
  def.FMaxEntrants = 2;
  def.FStartFull = true;
  def.FBuyIn = 10 * kChip;
  def.FBlinds = "10/20/0, 20/40/0";
  std::mutex m;
  std::vector<std::string> folds;
  std::vector<TNameValues> inHand;  // the state read at each decision
  TTourneyRunnerOptions o;
  o.decision = [&](const std::string& p, const TDecision& d) {
    {
      std::lock_guard l(m);
      if (const auto state = runner_->TableState(1)) inHand.push_back(ReadJsonObject("{" + state->substr(1) + "}"));
      folds.push_back(p);  // heads-up, the small blind faces a raise and folds
    }
    const bool check = std::find(d.buttons.begin(), d.buttons.end(), "Check") != d.buttons.end();
    runner_->Act(p, check ? TTableButton::tbCheck : TTableButton::tbFold, -1);
  };
  Make(def, std::move(o));
  Fund(2);
  RegisterAll(0, 2);
  const auto sent = [&] {
    std::vector<TNameValues> states;
    for (const auto& p : outbox_.Packets())
      if (p.starts_with(":{\"Command\":\"Table\"")) states.push_back(ReadJsonObject(p.substr(1)));
    return states;
  };
  const auto decided = [&] {
    std::lock_guard l(m);
    return folds.size();
  };
  // At the third hand's decision two hands are over.
  ASSERT_TRUE(RunUntil(*runner_, clock_, [&] { return decided() >= 3; }, [] {}));
  std::lock_guard l(m);
  // The first hand's decision came in the step that made the table; the
  // later ones read the blinds in front of the two seats.
  ASSERT_GE(inHand.size(), 2u);
  const TNameValues& mid = inHand.back();
  EXPECT_NE(mid.Value("Turn"), "0");
  const std::string bets = mid.Value("Bet");
  EXPECT_TRUE(bets.find("10") != std::string::npos && bets.find("20") != std::string::npos) << bets;
  EXPECT_EQ(mid.Value("Chop").find("Yes"), std::string::npos);
  EXPECT_TRUE(mid.Value("Straddle").empty());
  // The watchers got the stacks the two hands left, each folder 10 down.
  std::map<std::string, std::int64_t> stacks{{Name(0), 1500}, {Name(1), 1500}};
  for (std::size_t hand = 0; hand < 2; ++hand) {
    stacks[folds[hand]] -= 10;
    stacks[folds[hand] == Name(0) ? Name(1) : Name(0)] += 10;
  }
  const auto states = sent();
  ASSERT_GE(states.size(), 3u);  // at the seating and after each hand
  const auto players = ReadJsonArray(states.back().Value("Player"));
  const auto chips = ReadJsonArray(states.back().Value("Chips"));
  ASSERT_EQ(players.size(), chips.size());
  int seated = 0;
  for (std::size_t i = 0; i < players.size(); ++i)
    if (!players[i].empty()) {
      ++seated;
      EXPECT_EQ(chips[i], std::to_string(stacks[players[i]])) << players[i];
    }
  EXPECT_EQ(seated, 2);
}

// A player who let his turn clock run out sits out and acts at once from
// then on; his window's Ready brings him back: he is asked again.
TEST_F(TourneyRunnerTest, APlayerSatOutByHisTurnClockIsAskedAgainOnceHeClicksReady) {
  TTrnyDefinition def;
  def.FGameID = "Back";
  def.FMaxEntrants = 2;
  def.FStartFull = true;
  def.FBuyIn = 10 * kChip;
  def.FTurnClock = 10;
  def.FBlinds = "10/20/0";
  std::mutex m;
  int asked = 0;  // decisions put to the sleeper
  bool answering = false;
  TTourneyRunnerOptions o;
  o.decision = [&](const std::string& p, const TDecision& d) {
    const bool check = std::find(d.buttons.begin(), d.buttons.end(), "Check") != d.buttons.end();
    if (p == Name(0)) {
      std::lock_guard l(m);
      ++asked;
      if (!answering) return;  // asleep: his clock runs out
    }
    runner_->Act(p, check ? TTableButton::tbCheck : TTableButton::tbFold, -1);
  };
  Make(def, std::move(o));
  Fund(2);
  RegisterAll(0, 2);
  const auto away = [&] {
    for (const auto& e : runner_->Entries())
      if (e.player == Name(0)) return e.away;
    return false;
  };
  ASSERT_TRUE(RunUntil(*runner_, clock_, away, [] {}));
  int before = 0;
  {
    std::lock_guard l(m);
    before = asked;
    answering = true;
  }
  // Sitting out he is asked nothing, hand after hand.
  const std::uint64_t until = clock_.Ticks() + 60 * kMsPerSecond;
  ASSERT_TRUE(RunUntil(*runner_, clock_, [&] { return clock_.Ticks() >= until; }, [] {}));
  {
    std::lock_guard l(m);
    EXPECT_EQ(asked, before);
  }
  runner_->Act(Name(0), TTableButton::tbReady, -1);
  const auto askedAgain = [&] {
    std::lock_guard l(m);
    return asked > before;
  };
  // Asked again before the blinds take his stack (or the run would end).
  ASSERT_TRUE(RunUntil(*runner_, clock_, [&] { return askedAgain() || Finished(); }, [] {}));
  EXPECT_TRUE(askedAgain());
  EXPECT_FALSE(away());
}

}  // namespace
}  // namespace vl
