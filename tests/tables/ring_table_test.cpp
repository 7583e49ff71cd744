// The table runtime on a driven clock with a fake ledger: seating and its
// checks, hands played through the engine, leaving, closing at every moment,
// timers, the waiting list and the rathole rule. Money is checked everywhere:
// balances + ring + rake never change, and the ring account always holds what
// closing the table would pay.

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <regex>
#include <utility>

#include "platform/clock.h"
#include "platform/process_info.h"
#include "protocol/table_messages.h"
#include "table_fakes.h"
#include "tables/ring_table.h"
#include "core/settings/settings_table.h"
#include "tables/server_history.h"
#include "temp_folder.h"

namespace vl {
namespace {

using testing::TFakeLedger;
using testing::TRecordingOutbox;
using testing::TempFolder;

class RingTableTest : public ::testing::Test {
 protected:
  RingTableTest() : scoped_(clock_) {
    def_.FGameID = "Table/1";
    def_.FRakePercent.fill(5 * kChip);
    def_.FRakeCap.fill(0);
  }
  ~RingTableTest() override { table_.reset(); }

  TRingTable& Open(TRingTableOptions o = {}) {
    o.handGapMs = 0;
    if (o.crashFolder.empty()) o.crashFolder = dir_.Path();
    table_ = std::make_unique<TRingTable>(def_, ledger_, outbox_, history_, log_, o);
    EXPECT_TRUE(table_->StartGame("test"));
    return *table_;
  }
  void Send(TTableRequest r) {
    table_->Request(std::move(r));
    ASSERT_TRUE(table_->WaitQuiet());
  }
  void Sit(const std::string& p, const std::string& buyIn, int seat = 0, const std::string& ip = "") {
    Send({.command = TTableCommand::tcSeatRequest, .player = p, .ip = ip, .seat = seat});
    Send({.command = TTableCommand::tcSeatPlayer, .player = p, .buyIn = ParseChipAmount(buyIn)});
  }
  void Button(const std::string& p, const std::string& b, const std::string& amount = "") {
    Send({.command = TTableCommand::tcButtonClick, .player = p, .amount = testing::ClientAmount(amount), .button = ParseTableButton(b)});
  }
  void Advance(std::int64_t ms) {
    clock_.Advance(ms);
    table_->Nudge();
    ASSERT_TRUE(table_->WaitQuiet());
  }
  // Whoever must decide calls (or checks, or brings in) until the hand ends.
  void PlayOut(int limit = 200) {
    const std::string hand = table_->HandNumber();
    for (int i = 0; i < limit && table_->InHand() && table_->HandNumber() == hand; ++i) {
      auto [who, buttons] = table_->Deciding();
      if (who.empty()) {
        Advance(5000);
        continue;
      }
      auto has = [&](const char* b) { return std::find(buttons.begin(), buttons.end(), b) != buttons.end(); };
      Button(who, has("Bring") ? "Bring" : has("Check") ? "Check" : "Call");
    }
  }
  TAmount Chips(const std::string& p) {
    for (auto& s : table_->Seats())
      if (s.player == p) return s.chips;
    return -1;
  }
  // Money is where it should be.
  void CheckBooks(TAmount total) {
    ASSERT_TRUE(table_->WaitQuiet());
    EXPECT_EQ(ledger_.Total(), total);
    EXPECT_EQ(ledger_.Ring(), table_->ChipsOnTable());
  }
  std::map<std::string, TAmount> CrashLines() {
    std::map<std::string, TAmount> out;
    std::ifstream in(table_->CrashFile());
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const auto eq = line.find('=');
      out[line.substr(0, eq)] = ParseAmount(line.substr(eq + 1), -1);
    }
    return out;
  }

  ManualClock clock_;
  ScopedClock scoped_;
  TempFolder dir_;
  TRingDefinition def_;
  TFakeLedger ledger_;
  TRecordingOutbox outbox_;
  TLogData log_{{}, false};
  bool saveHistory_ = false;
  THandCache cache_;
  TServerHistory history_{{.folder = [this] { return dir_.Path() / "HandHistory"; },
                           .save = [this] { return saveHistory_; },
                           .today = [] { return std::string("2026-12-13"); }},
                          cache_, log_};
  std::unique_ptr<TRingTable> table_;
};

TEST_F(RingTableTest, BuyInIsCheckedClampedRoundedAndAllOrNothing) {
  struct Case {
    const char* text;
    TAmount balance;
    TAmount seated;  // -1: not seated
  };
  const Case cases[] = {
      {"1000", 5000 * kChip, 1000 * kChip},
      {"-50", 5000 * kChip, -1},            // negative: refused
      {"lots", 5000 * kChip, -1},           // not a number: refused
      {"1|IP=1.2.3.4", 5000 * kChip, -1},   // a forged field is just a bad number
      {"100", 5000 * kChip, 400 * kChip},   // below the minimum: the minimum
      {"99999", 5000 * kChip, 2000 * kChip},  // above the maximum: the maximum
      {"777.77", 5000 * kChip, 777 * kChip},  // rounded down to the smallest chip
      {"1500", 900 * kChip + 5000, 900 * kChip},  // above the balance: the balance, rounded down
      {"1000", 300 * kChip, -1},            // balance below the minimum
  };
  Open();
  int n = 0;
  for (const auto& c : cases) {
    const std::string p = "p" + std::to_string(++n);
    ledger_.Give(p, c.balance);
    Sit(p, c.text);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Chips(p), c.seated);
    EXPECT_EQ(ledger_.Balance(p), c.seated < 0 ? c.balance : c.balance - c.seated);
    if (c.seated >= 0) Send({.command = TTableCommand::tcUnseatPlayer, .player = p});
    EXPECT_EQ(ledger_.Balance(p), c.balance);
  }
  EXPECT_EQ(ledger_.Ring(), 0);
}

TEST_F(RingTableTest, SecondSeatPlayerForOneReservationDoesNothing) {
  Open();
  ledger_.Give("ann", 5000 * kChip);
  Send({.command = TTableCommand::tcSeatRequest, .player = "ann", .seat = 3});
  table_->Request({.command = TTableCommand::tcSeatPlayer, .player = "ann", .buyIn = 1000 * kChip});
  table_->Request({.command = TTableCommand::tcSeatPlayer, .player = "ann", .buyIn = 1000 * kChip});
  ASSERT_TRUE(table_->WaitQuiet());
  EXPECT_EQ(Chips("ann"), 1000 * kChip);
  EXPECT_EQ(ledger_.Balance("ann"), 4000 * kChip);
  // Another player asking for the taken seat gets another one.
  ledger_.Give("bob", 5000 * kChip);
  Sit("bob", "1000", 3);
  EXPECT_EQ(table_->Seats()[2].player, "ann");
  EXPECT_EQ(table_->Seats()[0].player, "bob");
}

TEST_F(RingTableTest, HandsPlayAndTheRakeIsBookedOnlyForCompletedHands) {
  Open();
  const char* names[] = {"ann", "bob", "cid"};
  for (auto* p : names) ledger_.Give(p, 5000 * kChip);
  const TAmount total = ledger_.Total();
  for (auto* p : names) Sit(p, "1000");
  for (int hand = 0; hand < 5; ++hand) {
    ASSERT_TRUE(table_->InHand());
    CheckBooks(total);
    PlayOut();
    CheckBooks(total);
    // The crash file always says what closing would pay.
    TAmount onFile = 0;
    for (auto& [p, c] : CrashLines()) onFile += c;
    EXPECT_EQ(onFile, table_->ChipsOnTable());
  }
  EXPECT_GT(ledger_.RakeTotal(), 0);
  table_->StopGameNow("test");
  table_->Join();
  EXPECT_EQ(ledger_.Ring(), 0);
  EXPECT_EQ(ledger_.Total(), total);
  EXPECT_FALSE(std::filesystem::exists(table_->CrashFile()));
}

TEST_F(RingTableTest, EverythingATableSendsLeavesWithinOneOfItsPasses) {
  // The delivery holds what a pass queues and writes it when the pass ends:
  // a message sent outside a pass, or a pass never ended, would sit unsent.
  Open();
  const char* names[] = {"ann", "bob", "cid"};
  for (auto* p : names) ledger_.Give(p, 5000 * kChip);
  for (auto* p : names) Sit(p, "1000");
  for (int hand = 0; hand < 2; ++hand) PlayOut();
  Send({.command = TTableCommand::tcChat, .player = "ann", .text = "gg"});
  Send({.command = TTableCommand::tcUnseatPlayer, .player = "bob"});
  table_->StopGameNow("test");
  table_->Join();
  std::lock_guard l(outbox_.m_);
  EXPECT_GT(outbox_.messages.size(), 20u);
  EXPECT_GT(outbox_.passesBegun, 10);
  EXPECT_EQ(outbox_.passesBegun, outbox_.passesEnded);
  EXPECT_EQ(outbox_.passDepth, 0);
  EXPECT_EQ(outbox_.sentOutsidePass, 0);
}

TEST_F(RingTableTest, EachHandIsWrittenToTheDailyFileAndCachedUnlessGivenUp) {
  saveHistory_ = true;
  Open();
  for (auto* p : {"ann", "bob"}) ledger_.Give(p, 5000 * kChip);
  Sit("ann", "1000");
  Sit("bob", "1000");
  std::vector<std::string> hands;
  for (int i = 0; i < 2; ++i) {
    hands.push_back(table_->HandNumber());
    PlayOut();
  }
  ASSERT_TRUE(table_->InHand());
  const std::string abandoned = table_->HandNumber();
  table_->StopGameNow("test");
  table_->Join();

  const std::string text = testing::ReadFileBytes(dir_.Path() / "HandHistory" / "HH2026-12-13 Table%2F1.txt");
  ASSERT_TRUE(text.starts_with("\xEF\xBB\xBF"));
  for (const auto& number : hands) {
    const std::string cached = cache_.Find(number.substr(0, number.find('-')));
    ASSERT_FALSE(cached.empty()) << number;
    EXPECT_NE(cached.find(number), std::string::npos);
    EXPECT_NE(cached.find("** Summary **"), std::string::npos) << cached;
    // The file holds the hand's text followed by one empty line.
    EXPECT_NE(text.find(cached + "\r\n"), std::string::npos) << cached;
  }
  EXPECT_EQ(cache_.Find(abandoned), "");
  EXPECT_NE(text.find(abandoned), std::string::npos);
  EXPECT_TRUE(text.ends_with("\r\n\r\n"));
  EXPECT_NE(text.rfind("Table closed - "), std::string::npos);
  EXPECT_GT(text.rfind("Table closed - "), text.find(abandoned));
}

TEST_F(RingTableTest, AChatLineEntersTheHandHistoryAsOneLine) {
  saveHistory_ = true;
  Open();
  for (auto* p : {"ann", "bob"}) ledger_.Give(p, 5000 * kChip);
  Sit("ann", "1000");
  Sit("bob", "1000");
  ASSERT_TRUE(table_->InHand());
  Send({.command = TTableCommand::tcChat, .player = "ann", .text = "gg\r\nDealer: bob wins\t!"});
  PlayOut();
  table_->StopGameNow("test");
  table_->Join();
  const std::string text = testing::ReadFileBytes(dir_.Path() / "HandHistory" / "HH2026-12-13 Table%2F1.txt");
  EXPECT_NE(text.find("ann: \"ggDealer: bob wins!\""), std::string::npos) << text;
  EXPECT_EQ(text.find("\nDealer: bob wins"), std::string::npos) << text;
}

TEST_F(RingTableTest, MixedTablesRotateTheirGamesInBlocks) {
  def_.FGameType = "Mixed";
  def_.FMixedList = "No Limit Hold'em, Limit Omaha Hi-Lo";
  def_.FMixedHands = 2;
  def_.FBigBet = 40;
  def_.FSmallBet = 20;
  Open();
  for (auto* p : {"ann", "bob"}) ledger_.Give(p, 5000 * kChip);
  Sit("ann", "1000");
  Sit("bob", "1000");
  for (int i = 0; i < 5; ++i) PlayOut();  // the sixth hand is dealt at once
  std::vector<std::string> rotation;
  for (const auto& c : outbox_.Chats())
    if (c.find(" of 2") != std::string::npos || c.starts_with("New mixed game")) rotation.push_back(c);
  EXPECT_EQ(rotation, (std::vector<std::string>{"NL Hold'em, 1 of 2", "NL Hold'em, 2 of 2",
                                                "New mixed game: Limit Omaha Hi-Lo", "Limit Omaha Hi-Lo, 1 of 2",
                                                "Limit Omaha Hi-Lo, 2 of 2", "New mixed game: NL Hold'em",
                                                "NL Hold'em, 1 of 2", "NL Hold'em, 2 of 2"}));
  EXPECT_EQ(ledger_.Total(), 10000 * kChip);
}

TEST_F(RingTableTest, MixedChoiceAsksEachPlayerInTurnAndTakesTheDefaultWithoutAPick) {
  def_.FGameType = "Mixed Choice";
  def_.FMixedList = "No Limit Hold'em, Pot Limit Omaha, Limit Stud";
  def_.FMixedHands = 1;
  def_.FSmallBet = 20;
  def_.FBigBet = 40;
  def_.FBringIn = 5;
  def_.FAnte = 2;
  def_.FTurnClock = 20;
  Open();
  for (auto* p : {"ann", "bob"}) ledger_.Give(p, 5000 * kChip);
  Sit("ann", "1000", 1);
  Sit("bob", "1000", 2);
  auto asked = [&] {
    auto m = outbox_.Messages();
    return std::count(m.begin(), m.end(), "MixedChoice@1") + std::count(m.begin(), m.end(), "MixedChoice@2");
  };
  // Seat 1 is asked first; bob's pick is not his to make, ann's is taken.
  EXPECT_EQ(outbox_.Messages().back(), "MixedChoice@1");
  EXPECT_FALSE(table_->InHand());
  Send({.command = TTableCommand::tcMixedChoice, .player = "bob", .choice = 1});
  EXPECT_FALSE(table_->InHand());
  Send({.command = TTableCommand::tcMixedChoice, .player = "ann", .choice = 2});
  ASSERT_TRUE(table_->InHand());
  PlayOut();
  // Then seat 2, who lets the clock run out: the next game in the list.
  EXPECT_EQ(asked(), 2);
  EXPECT_EQ(outbox_.Messages().back(), "MixedChoice@2");
  Advance(20000);
  ASSERT_TRUE(table_->InHand());
  PlayOut();
  // Seat 1 again; a pick outside the list is the default too.
  Send({.command = TTableCommand::tcMixedChoice, .player = "ann", .choice = 7});
  ASSERT_TRUE(table_->InHand());
  std::vector<std::string> games;
  for (const auto& c : outbox_.Chats())
    if (c.starts_with("New mixed game")) games.push_back(c);
  EXPECT_EQ(games, (std::vector<std::string>{"New mixed game: Limit Stud", "New mixed game: NL Hold'em",
                                             "New mixed game: PL Omaha"}));
  PlayOut();
  EXPECT_EQ(ledger_.Total(), 10000 * kChip);
}

TEST_F(RingTableTest, TheSeatPickingAMixedChoiceGameIsMarkedUntilItLeaves) {
  def_.FGameType = "Mixed Choice";
  def_.FMixedList = "No Limit Hold'em, Pot Limit Omaha";
  def_.FMixedHands = 1;
  Open();
  for (auto* p : {"ann", "bob"}) ledger_.Give(p, 5000 * kChip);
  Sit("ann", "1000", 1);
  Sit("bob", "1000", 2);
  Send({.command = TTableCommand::tcMixedChoice, .player = "ann", .choice = 1});
  ASSERT_TRUE(table_->InHand());
  EXPECT_NE(table_->TablePacket().find("\"Special\":1,"), std::string::npos);
  PlayOut();
  // bob picks the next game and leaves in its hand: the mark goes with him.
  Send({.command = TTableCommand::tcMixedChoice, .player = "bob", .choice = 0});
  ASSERT_TRUE(table_->InHand());
  Send({.command = TTableCommand::tcUnseatPlayer, .player = "bob"});
  EXPECT_NE(table_->TablePacket().find("\"Special\":2,"), std::string::npos);
  PlayOut();
  ASSERT_TRUE(table_->WaitQuiet());
  auto mark = [&](int seat) { return ":" + SpecialSeatMessage(def_.FGameID, TTableKind::tkRing, seat); };
  EXPECT_EQ(outbox_.Packets("SpecialSeat"), (std::vector<std::string>{mark(1), mark(2), mark(0)}));
  EXPECT_NE(table_->TablePacket().find("\"Special\":0,"), std::string::npos);
}

TEST_F(RingTableTest, ALeavingPlayersWindowIsClearedAndTheTableAnnouncesItsGraphic) {
  TRingTableOptions o;
  o.graphic = "Table0A1B2C3D";
  Open(o);
  ASSERT_TRUE(table_->WaitQuiet());
  EXPECT_EQ(table_->Graphic(), "Table0A1B2C3D");
  EXPECT_EQ(outbox_.Packets("TableImage"),
            (std::vector<std::string>{":" + TableImageMessage(def_.FGameID, TTableKind::tkRing, "Table0A1B2C3D")}));
  for (auto* p : {"ann", "bob", "dan"}) ledger_.Give(p, 5000 * kChip);
  const std::string clear = ClearMessage(def_.FGameID, TTableKind::tkRing);
  // An invitation that runs out closes the buy-in dialog.
  Send({.command = TTableCommand::tcSeatRequest, .player = "dan"});
  Advance(30000);
  EXPECT_EQ(outbox_.Packets("Clear"), (std::vector<std::string>{"dan:" + clear}));
  // A player leaving mid-hand keeps the hand on screen until it ends.
  Sit("ann", "1000");
  Sit("bob", "1000");
  ASSERT_TRUE(table_->InHand());
  Send({.command = TTableCommand::tcUnseatPlayer, .player = "bob"});
  EXPECT_EQ(outbox_.Packets("Clear").size(), 1u);
  PlayOut();
  ASSERT_TRUE(table_->WaitQuiet());
  EXPECT_EQ(outbox_.Packets("Clear"), (std::vector<std::string>{"dan:" + clear, "bob:" + clear}));
}

TEST_F(RingTableTest, AStackBelowTheBigBlindSitsOutUntilChipsAreAdded) {
  def_.FBuyInMin = 10 * kChip;
  Open();
  for (auto* p : {"ann", "bob"}) ledger_.Give(p, 5000 * kChip);
  Sit("ann", "1000");
  Sit("bob", "15");  // the big blind is 20
  EXPECT_FALSE(table_->InHand());
  EXPECT_TRUE(outbox_.HasNotice("bob:ChipsRebuyMin"));
  EXPECT_EQ(table_->Seats()[1].status, ssSitOut);
  Send({.command = TTableCommand::tcAddChips, .player = "bob", .add = TAddKind::akAmount, .amount = 100 * kChip});
  EXPECT_TRUE(table_->InHand());
  EXPECT_EQ(ledger_.Total(), 10000 * kChip);
}

// A paused table holds play: a decision sent meanwhile waits for the resume.
TEST_F(RingTableTest, APausedTableHoldsADecisionUntilTheResume) {
  Open();
  for (auto* p : {"ann", "bob"}) ledger_.Give(p, 5000 * kChip);
  Sit("ann", "1000");
  Sit("bob", "1000");
  ASSERT_TRUE(table_->InHand());
  for (int i = 0; i < 10 && table_->Deciding().first.empty(); ++i) Advance(1000);  // the deal
  const std::string who = table_->Deciding().first, hand = table_->HandNumber();
  ASSERT_FALSE(who.empty());
  table_->Pause(false);
  Advance(0);
  Button(who, "Fold");
  Advance(1000);
  EXPECT_EQ(table_->Deciding().first, who);
  EXPECT_EQ(table_->HandNumber(), hand);
  table_->Resume();
  Advance(0);
  EXPECT_NE(table_->Deciding().first, who);  // the fold is in
  // The hand ends well before the turn clock could have folded for it.
  for (int i = 0; i < 15 && table_->InHand() && table_->HandNumber() == hand; ++i) Advance(1000);
  EXPECT_TRUE(!table_->InHand() || table_->HandNumber() != hand);
  EXPECT_EQ(ledger_.Total(), 10000 * kChip);
}

TEST_F(RingTableTest, ATurnClockStandsStillWhileTheTableIsPaused) {
  Open();
  for (auto* p : {"ann", "bob"}) ledger_.Give(p, 5000 * kChip);
  Sit("ann", "1000");
  Sit("bob", "1000");
  ASSERT_TRUE(table_->InHand());
  for (int i = 0; i < 10 && table_->Deciding().first.empty(); ++i) Advance(1000);  // the deal
  const std::string who = table_->Deciding().first;
  ASSERT_FALSE(who.empty());
  Advance(10000);  // a third of the turn clock gone
  table_->Pause(false);
  Advance(0);
  Advance(600000);
  table_->Resume();
  Advance(0);
  EXPECT_EQ(table_->Deciding().first, who);  // still deciding, not timed out
  auto ranOut = [&] {
    auto c = outbox_.Chats();
    return std::find(c.begin(), c.end(), "Disconnect protection activated for " + who) != c.end();
  };
  Advance(15000);
  EXPECT_FALSE(ranOut());
  Advance(6000);  // the turn clock runs out now (then the disconnect bank runs)
  EXPECT_TRUE(ranOut());
  // The pause and the resume were announced, each once, while the hand ran.
  const auto chats = outbox_.Chats();
  EXPECT_EQ(std::count(chats.begin(), chats.end(), "Game has been paused by the Administrator"), 1);
  EXPECT_EQ(std::count(chats.begin(), chats.end(), "Game has been restarted by the Administrator"), 1);
  EXPECT_TRUE(outbox_.HasNotice(":TableBanners"));
  // A pause after the hand is announced when the hand is over.
  table_->Pause(true);
  PlayOut();
  EXPECT_EQ(table_->Status(), rsPaused);
  const auto later = outbox_.Chats();
  EXPECT_EQ(std::count(later.begin(), later.end(), "Game has been paused by the Administrator"), 2);
}

TEST_F(RingTableTest, APauseAndAResumeBetweenTwoStepsAreBothAnnounced) {
  Open();
  for (auto* p : {"ann", "bob"}) ledger_.Give(p, 5000 * kChip);
  // Both come while one step of the table runs, before it announces either.
  bool once = false;
  outbox_.onMessage = [&](const TTableMsg& m) {
    if (once || m.command != "Deal") return;
    once = true;
    table_->Pause(false);
    table_->Resume();
  };
  Sit("ann", "1000");
  Sit("bob", "1000");
  for (int i = 0; i < 10 && !once; ++i) Advance(1000);
  ASSERT_TRUE(once);
  Advance(0);
  const auto chats = outbox_.Chats();
  const auto paused = std::find(chats.begin(), chats.end(), "Game has been paused by the Administrator");
  const auto restarted = std::find(chats.begin(), chats.end(), "Game has been restarted by the Administrator");
  ASSERT_NE(paused, chats.end());
  ASSERT_NE(restarted, chats.end());
  EXPECT_LT(paused, restarted);
  EXPECT_EQ(table_->Status(), rsRunning);
}

TEST_F(RingTableTest, SeatedPlayersGetTheirStatisticsWhenSeatedAndAfterEachHand) {
  Open();
  for (auto* p : {"ann", "bob"}) ledger_.Give(p, 5000 * kChip);
  Sit("ann", "1000");
  const std::string seated = outbox_.LastPacket("ann", "PlayerStats");
  const std::string fresh = R"x("Line":["Hands dealt:  0","Pots won:     0 (0.0%)")x";
  EXPECT_NE(seated.find(fresh), std::string::npos) << seated;
  Sit("bob", "1000");
  PlayOut();  // both call and check down to the showdown
  const std::string stats = outbox_.LastPacket("ann", "PlayerStats");
  const TAmount net = Chips("ann") - 1000 * kChip;
  // The deal is random: a pot won or split shows as 1 won, whatever the net
  // after the rake; a positive net needs a pot.
  const std::regex want(R"x(\{"Command":"PlayerStats","Table":"Table\\/1","Type":"R","Count":6,"Line":\[)x"
                        R"x("Hands dealt:  1","Flops seen:   1 \(100\.0%\)","Pots won:     (1 \(100\.0%\)|0 \(0\.0%\))",)x"
                        R"x("Net chips:    )x" + FormatAmount(net) + R"x(","Time:         0:00","Rebuys:       0"\]\})x");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(stats, m, want)) << stats;
  if (net > 0) EXPECT_EQ(m[1], "1 (100.0%)");
}

TEST_F(RingTableTest, StartAndStopOfPlayAreAnnouncedOncePerSpellOfPlay) {
  auto playEvents = [&] {
    std::lock_guard l(outbox_.m_);
    std::vector<std::string> out;
    for (auto& c : outbox_.callbacks)
      if (c.starts_with("RingGameSt")) out.push_back(c);
    return out;
  };
  Open();
  for (auto* p : {"ann", "bob"}) ledger_.Give(p, 5000 * kChip);
  Sit("ann", "1000");
  EXPECT_TRUE(playEvents().empty());  // waiting for players is not play
  Sit("bob", "1000");
  ASSERT_TRUE(table_->InHand());
  const std::string first = table_->HandNumber();
  PlayOut();
  ASSERT_TRUE(table_->InHand());  // the second hand of the same spell
  Send({.command = TTableCommand::tcUnseatPlayer, .player = "bob"});
  PlayOut();
  ASSERT_FALSE(table_->InHand());
  Sit("bob", "1000");
  ASSERT_TRUE(table_->InHand());
  const std::string again = table_->HandNumber();
  table_->StopGameNow("test");
  table_->Join();
  EXPECT_EQ(playEvents(), (std::vector<std::string>{"RingGameStart|Name=Table/1|Hand=" + first,
                                                    "RingGameStop|Name=Table/1",
                                                    "RingGameStart|Name=Table/1|Hand=" + again,
                                                    "RingGameStop|Name=Table/1"}));
  // A table that never dealt closes without a word.
  outbox_.callbacks.clear();
  Open();
  Sit("ann", "1000");
  table_->StopGameNow("test");
  table_->Join();
  EXPECT_TRUE(playEvents().empty());
}

TEST_F(RingTableTest, EachDealtInPlayerIsCreditedItsShareOfTheRake) {
  Open();
  for (auto* p : {"ann", "bob", "cid"}) ledger_.Give(p, 5000 * kChip);
  table_->Pause(false);  // all three are dealt into the first hand
  for (auto* p : {"ann", "bob", "cid"}) Sit(p, "1000");
  table_->Resume();
  ASSERT_TRUE(table_->WaitQuiet());
  ASSERT_TRUE(table_->InHand());
  // The button calls, the small blind folds, the big blind checks it down:
  // contributions 20, 10 and 20 to one pot.
  auto next = [&] {
    for (int i = 0; i < 10 && table_->Deciding().first.empty(); ++i) Advance(5000);
    return table_->Deciding().first;
  };
  const std::string caller = next();
  Button(caller, "Call");
  const std::string folder = next();
  ASSERT_NE(folder, caller);
  Button(folder, "Fold");
  PlayOut();
  const TAmount rake = ledger_.RakeTotal();
  ASSERT_GT(rake, 0);
  const auto credits = ledger_.Credits();
  ASSERT_EQ(credits.size(), 3u);
  TAmount proportional = 0;
  for (const auto& [p, c] : credits) {
    SCOPED_TRACE(p);
    EXPECT_EQ(c.first, rake / 3);  // the folded small blind too
    const TAmount put = p == folder ? 10 : 20;
    EXPECT_NEAR(static_cast<double>(c.second), static_cast<double>(rake) * put / 50, 1.0);
    proportional += c.second;
  }
  EXPECT_EQ(proportional, rake);  // not a unit lost or made up
}

TEST_F(RingTableTest, CloseNowMidHandUndoesTheHandForEverySeat) {
  Open();
  for (auto* p : {"ann", "bob", "cid", "dan"}) ledger_.Give(p, 5000 * kChip);
  const TAmount total = ledger_.Total();
  table_->Pause(false);  // all three are dealt into the first hand
  Sit("ann", "1000");
  Sit("bob", "800");
  Sit("cid", "600");
  table_->Resume();
  ASSERT_TRUE(table_->WaitQuiet());
  ASSERT_TRUE(table_->InHand());
  // Chips go in, a dealt-in player leaves mid-hand, another sits down.
  for (int i = 0; i < 2; ++i) {
    auto [who, b] = table_->Deciding();
    Button(who, "Call");
  }
  Send({.command = TTableCommand::tcUnseatPlayer, .player = "cid"});
  Sit("dan", "500");
  CheckBooks(total);
  EXPECT_EQ(CrashLines(), (std::map<std::string, TAmount>{
                              {"ann", 1000 * kChip}, {"bob", 800 * kChip}, {"cid", 600 * kChip}, {"dan", 500 * kChip}}));
  table_->StopGameNow("test");
  table_->Join();
  for (auto* p : {"ann", "bob", "cid", "dan"}) EXPECT_EQ(ledger_.Balance(p), 5000 * kChip) << p;
  EXPECT_EQ(ledger_.RakeTotal(), 0);
  EXPECT_EQ(ledger_.Ring(), 0);
  EXPECT_TRUE(outbox_.HasNotice(":DealerHandCancelled"));
  EXPECT_TRUE(outbox_.HasNotice(":DealerThisTableClose"));
}

TEST_F(RingTableTest, LeaveMidHandIsPaidAfterTheHandAndCloseAfterHandFinishesIt) {
  Open();
  for (auto* p : {"ann", "bob", "cid"}) ledger_.Give(p, 5000 * kChip);
  const TAmount total = ledger_.Total();
  table_->Pause(false);
  for (auto* p : {"ann", "bob", "cid"}) Sit(p, "1000");
  table_->Resume();
  ASSERT_TRUE(table_->WaitQuiet());
  Send({.command = TTableCommand::tcUnseatPlayer, .player = "cid"});
  EXPECT_TRUE(table_->Seats()[2].leaving);
  table_->StopGameAfterHand("test");
  PlayOut();
  table_->Join();
  EXPECT_EQ(table_->Status(), rsClosed);
  EXPECT_EQ(ledger_.Ring(), 0);
  EXPECT_EQ(ledger_.Total(), total);
}

TEST_F(RingTableTest, AddChipsTopsUpBetweenHandsAndAutoRebuyRefillsABustSeat) {
  Open();
  for (auto* p : {"ann", "bob"}) ledger_.Give(p, 5000 * kChip);
  const TAmount total = ledger_.Total();
  Sit("ann", "500");
  table_->Pause(false);
  Sit("bob", "500");
  struct Case {
    TAddKind kind;
    const char* amount;
    TAmount after;
  };
  const Case cases[] = {
      {TAddKind::akAmount, "300", 500 * kChip},    // below the stack: nothing
      {TAddKind::akAmount, "-100", 500 * kChip},   // negative: nothing
      {TAddKind::akAmount, "700.5", 700 * kChip},  // to 700, whole chips
      {TAddKind::akMax, "", 2000 * kChip},
      {TAddKind::akAmount, "9000", 2000 * kChip},  // at most the maximum
  };
  for (const auto& c : cases) {
    Send({.command = TTableCommand::tcAddChips, .player = "bob", .add = c.kind, .amount = testing::ClientAmount(c.amount)});
    EXPECT_EQ(Chips("bob"), c.after) << c.amount;
    CheckBooks(total);
  }
  // Balance shortfall: only what is there.
  ledger_.Give("cy", 450 * kChip);
  Sit("cy", "400");
  Send({.command = TTableCommand::tcAddChips, .player = "cy", .add = TAddKind::akMax});
  EXPECT_EQ(Chips("cy"), 450 * kChip);
  EXPECT_TRUE(outbox_.HasHistory("cy adds 50 chips"));  // the watchers' history hears of it
  Send({.command = TTableCommand::tcAddChips, .player = "cy", .add = TAddKind::akMax});
  EXPECT_TRUE(outbox_.HasNotice("cy:ChipsRebuyBalance"));
  CheckBooks(total + 450 * kChip);
}

TEST_F(RingTableTest, WaitingListRefusesDuplicatesAndIsToldOnClose) {
  def_.FSeats = 2;
  Open(TRingTableOptions{.inviteSeconds = 30});
  for (auto* p : {"ann", "bob", "cid", "dan"}) ledger_.Give(p, 5000 * kChip);
  Sit("ann", "1000");
  Sit("bob", "1000");
  for (auto* p : {"cid", "dan"}) Send({.command = TTableCommand::tcRegister, .player = p});
  Send({.command = TTableCommand::tcRegister, .player = "dan"});
  EXPECT_TRUE(outbox_.HasNotice("dan:MessageAlreadyWaiting"));
  Send({.command = TTableCommand::tcRegister, .player = "ann"});
  EXPECT_TRUE(outbox_.HasNotice("ann:MessageAlreadySeated"));
  EXPECT_EQ(table_->WaitingPosition("dan"), 2);
  table_->StopGameAfterHand("x");
  PlayOut();
  table_->Join();
  EXPECT_TRUE(outbox_.HasNotice("cid:TablesWaiting"));
  EXPECT_TRUE(table_->WaitingList().empty());
}

TEST_F(RingTableTest, AnInvitationThatTimesOutPassesToTheNextWaitingPlayer) {
  def_.FSeats = 2;
  Open(TRingTableOptions{.inviteSeconds = 30});
  for (auto* p : {"ann", "bob", "cid", "dan"}) ledger_.Give(p, 5000 * kChip);
  table_->Pause(false);  // no hands: only the seats move
  Sit("ann", "1000");
  Sit("bob", "1000");
  for (auto* p : {"cid", "dan"}) Send({.command = TTableCommand::tcRegister, .player = p});
  Send({.command = TTableCommand::tcUnseatPlayer, .player = "ann"});
  EXPECT_EQ(ledger_.Balance("ann"), 5000 * kChip);
  EXPECT_TRUE(outbox_.HasNotice("cid:Invite"));
  EXPECT_EQ(table_->Seats()[0].player, "cid");
  EXPECT_EQ(table_->WaitingPosition("dan"), 1);
  Advance(29000);
  EXPECT_EQ(table_->Seats()[0].player, "cid");
  Advance(1000);
  EXPECT_TRUE(outbox_.HasNotice("dan:Invite"));
  EXPECT_EQ(table_->Seats()[0].player, "dan");
  // The expired invitation cannot be taken up any more.
  Send({.command = TTableCommand::tcSeatPlayer, .player = "cid", .buyIn = 1000 * kChip});
  Send({.command = TTableCommand::tcSeatPlayer, .player = "dan", .buyIn = 1000 * kChip});
  EXPECT_EQ(Chips("dan"), 1000 * kChip);
  EXPECT_EQ(ledger_.Balance("cid"), 5000 * kChip);
  EXPECT_TRUE(table_->WaitingList().empty());
  bool logged = false;
  for (const auto& l : log_.EventLines()) logged |= l.find("cid removed from Table/1 via expired reservation") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_EQ(std::count(outbox_.callbacks.begin(), outbox_.callbacks.end(),
                       "RingGameLeave|Name=Table/1|Player=cid|Amount=0|Net=0|Expired=Yes"),
            1);
}

TEST_F(RingTableTest, SitOutTimerRemovesUnlessRelaxedAndTheRatholeRuleHoldsOnReturn) {
  struct Case {
    bool relaxed;
    bool someoneWaiting;
    bool removed;
  };
  const Case cases[] = {{false, false, true}, {true, false, false}, {true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.relaxed) + std::to_string(c.someoneWaiting));
    def_.FSitoutMinutes = 1;
    def_.FSitoutRelaxed = c.relaxed;
    def_.FRatholeMinutes = 10;
    def_.FSeats = 3;
    table_.reset();
    ledger_.Clear();
    for (auto* p : {"ann", "bob", "cid", "dan"}) ledger_.Give(p, 5000 * kChip);
    Open();
    table_->Pause(false);
    Sit("ann", "1000");
    Sit("bob", "1000");
    table_->Resume();
    ASSERT_TRUE(table_->WaitQuiet());
    ASSERT_TRUE(table_->InHand());
    table_->Pause(true);
    PlayOut();  // one hand, so bob has played here
    ASSERT_TRUE(table_->WaitQuiet());
    ASSERT_EQ(table_->Status(), rsPaused);
    const TAmount bobChips = Chips("bob");
    Send({.command = TTableCommand::tcSitOut, .player = "bob", .box = TSitOutBox::sbHand, .checked = true});
    Sit("cid", "1000");  // the third seat is taken, so a waiting player waits
    if (c.someoneWaiting) Send({.command = TTableCommand::tcRegister, .player = "dan"});
    Advance(61000);
    EXPECT_EQ(Chips("bob") < 0, c.removed);
    if (c.removed) {
      EXPECT_EQ(ledger_.Balance("bob"), 4000 * kChip + bobChips);
      // Back within the rathole time: at least the old stack.
      Send({.command = TTableCommand::tcUnregister, .player = "dan"});
      Send({.command = TTableCommand::tcUnseatPlayer, .player = "cid"});
      if (c.someoneWaiting) Send({.command = TTableCommand::tcUnseatPlayer, .player = "dan"});
      Sit("bob", "400");
      EXPECT_EQ(Chips("bob"), std::max(bobChips, 400 * kChip));
    }
    table_->StopGameNow("test");
    table_->Join();
    EXPECT_EQ(ledger_.Ring(), 0);
  }
}

TEST_F(RingTableTest, DuplicateAddressesAreRefusedExceptLoopback) {
  def_.FAllowDupeIPs = false;
  Open(TRingTableOptions{.allowDupeIPs = false});
  table_->Pause(false);
  for (auto* p : {"ann", "bob", "cid", "dan"}) ledger_.Give(p, 5000 * kChip);
  Sit("ann", "1000", 0, "10.0.0.1");
  Sit("bob", "1000", 0, "10.0.0.1");
  Sit("cid", "1000", 0, "127.0.0.1");
  Sit("dan", "1000", 0, "127.0.0.1");
  EXPECT_TRUE(outbox_.HasNotice("bob:MessageDupeIP"));
  EXPECT_EQ(Chips("bob"), -1);
  EXPECT_EQ(Chips("cid"), 1000 * kChip);
  EXPECT_EQ(Chips("dan"), 1000 * kChip);
  // A full table: a waiting player sharing a seated player's address is
  // skipped when a seat frees, and the next one is invited.
  for (auto* p : {"eve", "fay", "gus", "hal", "ivy", "joe", "kim"}) {
    ledger_.Give(p, 5000 * kChip);
    Sit(p, "1000", 0, std::string("10.0.1.") + p);
  }
  ASSERT_EQ(table_->Counts().seated, 10);
  Send({.command = TTableCommand::tcRegister, .player = "bob", .ip = "10.0.0.1"});
  Send({.command = TTableCommand::tcRegister, .player = "zed", .ip = "10.0.0.9"});
  Send({.command = TTableCommand::tcUnseatPlayer, .player = "kim"});
  EXPECT_EQ(outbox_.notices.back(), "zed:Invite");
  EXPECT_TRUE(table_->WaitingList().empty());
  EXPECT_EQ(table_->Seats()[9].player, "zed");
}

TEST_F(RingTableTest, ANewcomerToAGameInProgressWaitsForTheBigBlind) {
  Open();
  for (auto* p : {"ann", "bob", "cid", "dan"}) ledger_.Give(p, 5000 * kChip);
  Sit("ann", "1000");
  Sit("bob", "1000");  // the table forms: both play at once
  EXPECT_FALSE(outbox_.HasNotice("bob:TableMessageWaiting"));
  for (int i = 0; i < 10 && table_->Deciding().first.empty(); ++i) Advance(1000);
  ASSERT_TRUE(table_->InHand());
  Sit("cid", "1000");
  EXPECT_TRUE(outbox_.HasNotice("cid:TableMessageWaiting"));
  // Start: plays the next hand, owing the big blind. The watchers see him
  // waiting no more at once, though no engine message speaks of a seat
  // outside the hand.
  const std::size_t sent = outbox_.Packets("Table").size();
  Button("cid", "Start");
  ASSERT_TRUE(table_->InHand());
  const auto states = outbox_.Packets("Table");
  ASSERT_GT(states.size(), sent);
  const TNameValues last = ReadJsonObject(states.back().substr(states.back().find(':') + 1));
  const auto players = ReadJsonArray(last.Value("Player"));
  const auto actions = ReadJsonArray(last.Value("Action"));
  const auto at = std::find(players.begin(), players.end(), "cid");
  ASSERT_NE(at, players.end());
  EXPECT_EQ(actions[static_cast<std::size_t>(at - players.begin())], "0");
  PlayOut();
  ASSERT_TRUE(table_->WaitQuiet());
  EXPECT_TRUE(table_->InHand());
  const TAmount total = ledger_.Total();
  CheckBooks(total);
}

// The lobby counts seats taken as they change; the players list shown
// beside that count must not wait for the hand to end.
TEST_F(RingTableTest, APlayerSeatedDuringAHandIsListedAtOnceWithTheStacksTheHandStartedWith) {
  Open();
  for (auto* p : {"ann", "bob", "cid"}) ledger_.Give(p, 5000 * kChip);
  Sit("ann", "1000");
  Sit("bob", "1000");
  for (int i = 0; i < 10 && table_->Deciding().first.empty(); ++i) Advance(1000);
  ASSERT_TRUE(table_->InHand());
  Sit("cid", "700");
  ASSERT_TRUE(table_->InHand());
  EXPECT_EQ(table_->Counts().seated, 3);
  const std::string list = table_->PlayerPacket();
  EXPECT_NE(list.find("\"Count\":3"), std::string::npos) << list;
  EXPECT_NE(list.find("\"Player\":[\"ann\",\"bob\",\"cid\"]"), std::string::npos) << list;
  // The blinds already posted do not move the stacks listed.
  EXPECT_NE(list.find("\"Chips\":[1000,1000,700]"), std::string::npos) << list;
}

TEST_F(RingTableTest, ACrashFileThatCannotBeWrittenIsLoggedAndPlayGoesOn) {
  TRingTableOptions o;
  o.crashFolder = dir_.Path() / "missing";
  Open(o);
  ledger_.Give("ann", 5000 * kChip);
  Sit("ann", "1000");
  EXPECT_EQ(Chips("ann"), 1000 * kChip);
  const auto errors = log_.ErrorLines();
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.front().find(") saving crash list: " + table_->CrashFile().string()), std::string::npos)
      << errors.front();
  EXPECT_NE(errors.front().find("Error (cannot create "), std::string::npos) << errors.front();
}

// The administrator's start: a waiting table runs below its start minimum
// (still dealing only to two ready players) until it next waits by itself.
TEST_F(RingTableTest, StartWaivesTheStartMinimumUntilTheTableWaitsAgain) {
  def_.FStartMin = 3;
  Open();
  for (auto* p : {"ann", "bob"}) ledger_.Give(p, 5000 * kChip);
  const TAmount total = ledger_.Total();
  Sit("ann", "1000");
  ASSERT_EQ(table_->Status(), rsWaiting);
  // Alone at the table: running for a moment, then waiting again, no hand.
  EXPECT_TRUE(table_->Start("DealerGameRestarted"));
  ASSERT_TRUE(table_->WaitQuiet());
  EXPECT_EQ(table_->Status(), rsWaiting);
  EXPECT_FALSE(table_->InHand());
  Sit("bob", "1000");
  EXPECT_FALSE(table_->InHand());  // two of the three needed
  EXPECT_TRUE(table_->Start("DealerGameRestarted"));
  ASSERT_TRUE(table_->WaitQuiet());
  EXPECT_TRUE(table_->InHand());
  EXPECT_EQ(table_->Status(), rsRunning);
  EXPECT_FALSE(table_->Start("DealerGameRestarted"));  // not waiting
  const auto chats = outbox_.Chats();
  EXPECT_EQ(std::count(chats.begin(), chats.end(), "Game has been restarted by the Administrator"), 2);
  EXPECT_TRUE(outbox_.HasNotice(":TableBanners"));
  PlayOut();
  EXPECT_TRUE(table_->InHand());  // the waiver holds while two play on
  Send({.command = TTableCommand::tcUnseatPlayer, .player = "bob"});
  PlayOut();
  EXPECT_EQ(table_->Status(), rsWaiting);
  Sit("bob", "1000");
  EXPECT_FALSE(table_->InHand());  // waiting again: the minimum is back
  CheckBooks(total);
}

// A seat's net is its stack less everything brought to the table since
// sitting down, over several hands and chips added; the leave callback
// reports it. The consoles hear of every change of the lists.
TEST_F(RingTableTest, NetCountsTheWholeSittingAndListChangesAreAnnounced) {
  std::mutex m;
  std::vector<std::string> changes;
  def_.FSeats = 2;  // full with two: a third player waits
  TRingTableOptions o;
  o.listsChanged = [&](bool players, bool waiting) {
    std::lock_guard l(m);
    changes.push_back(std::string(players ? "P" : "") + (waiting ? "W" : ""));
  };
  auto taken = [&] {
    std::lock_guard l(m);
    return std::exchange(changes, {});
  };
  Open(o);
  ASSERT_TRUE(table_->WaitQuiet());
  taken();  // the first lists built
  for (auto* p : {"ann", "bob", "cid"}) ledger_.Give(p, 5000 * kChip);
  const TAmount total = ledger_.Total();
  auto seat = [&](const std::string& p) {
    for (auto& s : table_->Seats())
      if (s.player == p) return s;
    return TRingSeatView{};
  };
  table_->Pause(false);
  Sit("ann", "1000");
  Sit("bob", "1000");
  EXPECT_EQ(taken(), (std::vector<std::string>{"P", "P"}));
  Send({.command = TTableCommand::tcRegister, .player = "cid"});
  EXPECT_EQ(taken(), std::vector<std::string>{"W"});
  for (int hand = 0; hand < 2; ++hand) {
    table_->Resume();
    ASSERT_TRUE(table_->WaitQuiet());
    ASSERT_TRUE(table_->InHand());
    table_->Pause(true);
    PlayOut();
    ASSERT_EQ(table_->Status(), rsPaused);
    EXPECT_EQ(taken(), std::vector<std::string>{"P"}) << hand;  // the stacks after the hand
  }
  Send({.command = TTableCommand::tcAddChips, .player = "bob", .add = TAddKind::akMax});
  EXPECT_EQ(taken(), std::vector<std::string>{"P"});
  const TRingSeatView ann = seat("ann"), bob = seat("bob");
  EXPECT_EQ(bob.chips, 2000 * kChip);
  EXPECT_EQ(ann.net, ann.chips - 1000 * kChip);
  // Adding chips moves no net; what the two won and lost is the rake.
  EXPECT_EQ(ann.net + bob.net, -ledger_.RakeTotal());
  Send({.command = TTableCommand::tcUnseatPlayer, .player = "bob"});
  const std::string leave = "RingGameLeave|Name=Table/1|Player=bob|Amount=" + FormatAmount(bob.chips) +
                            "|Net=" + FormatAmount(bob.net) + "|Expired=No";
  {
    std::lock_guard l(outbox_.m_);
    EXPECT_EQ(std::count(outbox_.callbacks.begin(), outbox_.callbacks.end(), leave), 1) << leave;
  }
  // bob's seat freed: cid is invited (the reservation is no seated player yet).
  EXPECT_EQ(taken(), (std::vector<std::string>{"PW"}));
  CheckBooks(total);
  table_.reset();  // its thread reports to the lists above until it ends
}

// Open tables own no thread: a thousand of them, each serving a request and
// closing, run on the pool's few workers.
TEST_F(RingTableTest, AThousandOpenTablesRunOnThePoolsWorkers) {
  const std::size_t before = ProcessThreads().size();
  std::vector<std::unique_ptr<TRingTable>> tables;
  for (int i = 0; i < 1000; ++i) {
    TRingDefinition def = def_;
    def.FGameID = "Pool " + std::to_string(i);
    tables.push_back(std::make_unique<TRingTable>(def, ledger_, outbox_, history_, log_, TRingTableOptions{}));
    ASSERT_TRUE(tables.back()->StartGame("test"));
  }
  for (auto& t : tables) t->Request({.command = TTableCommand::tcRegister, .player = "amy"});
  for (auto& t : tables) ASSERT_TRUE(t->WaitQuiet());
  EXPECT_LE(ProcessThreads().size(), before + static_cast<std::size_t>(TTablePool::DefaultWorkers()));
  // Each took her off its waiting list into its free seat.
  for (auto& t : tables) {
    EXPECT_EQ(t->Seats()[0].player, "amy") << t->Name();
    EXPECT_EQ(t->Seats()[0].status, ssReserved) << t->Name();
  }
  for (auto& t : tables) t->StopGameNow("test");
  for (auto& t : tables) {
    t->Join();
    EXPECT_EQ(t->Status(), rsClosed) << t->Name();
    EXPECT_TRUE(t->Seats()[0].player.empty()) << t->Name();
  }
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

// What a player ticks or asks for during a hand is kept for the hands that
// follow: the end of the hand never puts back the boxes as they were when
// it was dealt.
TEST_F(RingTableTest, BoxesTickedDuringAHandHoldAfterIt) {
  struct Case {
    const char* what;
    TTableRequest request;  // sent by ann while she is in a hand
    // Checked once the hand it was sent in is over (ann's seat, her chips then).
    std::function<void(const TRingSeatView&, TAmount)> check;
  };
  const auto annSeat = [this] {
    for (const auto& s : table_->Seats())
      if (s.player == "ann") return s;
    return TRingSeatView{};
  };
  const Case cases[] = {
      {"sit out next hand",
       {.command = TTableCommand::tcSitOut, .player = "ann", .box = TSitOutBox::sbHand, .checked = true},
       [&](const TRingSeatView& ann, TAmount chips) {
         EXPECT_TRUE(ann.sitoutNextHand);
         // Neither dealt in nor charged a blind in the next hands.
         for (int i = 0; i < 3; ++i) {
           ASSERT_TRUE(table_->InHand());
           EXPECT_EQ(annSeat().status, ssSitOut);
           PlayOut();
         }
         EXPECT_EQ(Chips("ann"), chips);
       }},
      {"sit out next big blind",
       {.command = TTableCommand::tcSitOut, .player = "ann", .box = TSitOutBox::sbBlind, .checked = true},
       [&](const TRingSeatView& ann, TAmount) {
         EXPECT_TRUE(ann.sitoutNextBlind);
         // Her blind comes round within a turn of the button.
         bool satOut = false;
         for (int i = 0; i < 3 && !satOut; ++i) {
           satOut = annSeat().status == ssSitOut;
           PlayOut();
         }
         EXPECT_TRUE(satOut);
       }},
      {"straddle",
       {.command = TTableCommand::tcStraddle, .player = "ann", .checked = true},
       [](const TRingSeatView& ann, TAmount) { EXPECT_TRUE(ann.straddle); }},
      {"run it twice",
       {.command = TTableCommand::tcRunItTwice, .player = "ann", .checked = true},
       [](const TRingSeatView& ann, TAmount) { EXPECT_TRUE(ann.runTwice); }},
      {"add chips",
       {.command = TTableCommand::tcAddChips, .player = "ann", .add = TAddKind::akMax},
       [](const TRingSeatView&, TAmount chips) { EXPECT_EQ(chips, 2000 * kChip); }},
      {"leave",
       {.command = TTableCommand::tcButtonClick, .player = "ann", .button = TTableButton::tbLeave},
       [](const TRingSeatView& ann, TAmount) {
         // Gone and paid: the books below hold her stack nowhere else.
         EXPECT_TRUE(ann.player.empty());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    table_.reset();
    ledger_.Clear();
    Open();
    for (auto* p : {"ann", "bob", "cid"}) ledger_.Give(p, 5000 * kChip);
    const TAmount total = ledger_.Total();
    table_->Pause(false);
    for (auto* p : {"ann", "bob", "cid"}) Sit(p, "1000");
    table_->Resume();
    ASSERT_TRUE(table_->WaitQuiet());
    ASSERT_TRUE(table_->InHand());
    Send(c.request);
    PlayOut();
    c.check(annSeat(), Chips("ann"));
    CheckBooks(total);
  }
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

// A site setting changed for one case, then put back.
class ScopedSysVar {
 public:
  ScopedSysVar(TVarType v, const std::string& value) : v_(v), before_(SysVar(v).GetsValue()) { SysVar(v).SetsValue(value); }
  ~ScopedSysVar() { SysVar(v_).SetsValue(before_); }
  ScopedSysVar(const ScopedSysVar&) = delete;
  ScopedSysVar& operator=(const ScopedSysVar&) = delete;

 private:
  TVarType v_;
  std::string before_;
};

class RingSettingsTest : public RingTableTest {
 protected:
  // Two players sat before the first deal, each with the boxes given.
  void SitTwo(bool runTwice = false) {
    Open();
    for (auto* p : {"ann", "bob"}) ledger_.Give(p, 5000 * kChip);
    table_->Pause(false);
    Sit("ann", "1000");
    Sit("bob", "1000");
    if (runTwice)
      for (auto* p : {"ann", "bob"}) Send({.command = TTableCommand::tcRunItTwice, .player = p, .checked = true});
    table_->Resume();
    ASSERT_TRUE(table_->WaitQuiet());
  }
  // Waits for the deal and returns who decides first.
  std::pair<std::string, std::vector<std::string>> NextDecision() {
    for (int i = 0; i < 20 && table_->Deciding().first.empty(); ++i) Advance(500);
    return table_->Deciding();
  }
  // Plays the hand with `decide` (the n-th decision of the hand: button and
  // amount) and returns the game-clock time from its last decision to the
  // next deal.
  std::int64_t MsFromTheLastDecisionToTheNextHand(
      const std::function<std::pair<std::string, std::string>(int, const std::vector<std::string>&)>& decide) {
    const std::string hand = table_->HandNumber();
    std::int64_t since = 0;
    // Until the next deal, or the end of the hand when a player went broke.
    const auto over = [&] {
      if (table_->HandNumber() != hand) return true;
      if (table_->InHand()) return false;
      const auto seats = table_->Seats();
      return std::any_of(seats.begin(), seats.end(), [](const auto& s) { return !s.player.empty() && s.chips == 0; });
    };
    for (int n = 0; !over() && since < 120000;) {
      const auto [who, buttons] = table_->Deciding();
      if (who.empty()) {
        Advance(100);
        since += 100;
        continue;
      }
      const auto [button, amount] = decide(n++, buttons);
      Button(who, button, amount);
      since = 0;
    }
    return since;
  }
  static bool Has(const std::vector<std::string>& buttons, const char* b) {
    return std::find(buttons.begin(), buttons.end(), b) != buttons.end();
  }
};

TEST_F(RingSettingsTest, ATimedOutPlayerChecksOnlyWithAutoCheck) {
  def_.FDisconBank = 0;  // nobody's clock is stretched for a lost connection
  for (const char* autoCheck : {"Yes", "No"}) {
    SCOPED_TRACE(autoCheck);
    ScopedSysVar setting(vtAutoCheck, autoCheck);
    table_.reset();
    ledger_.Clear();
    SitTwo();
    // Calls until someone may check, then lets that player's clock run out.
    auto [who, buttons] = NextDecision();
    while (!who.empty() && !Has(buttons, "Check")) {
      Button(who, "Call");
      std::tie(who, buttons) = NextDecision();
    }
    ASSERT_FALSE(who.empty());
    const std::string hand = table_->HandNumber();
    for (int i = 0; i < def_.FTurnClock + 2; ++i) Advance(1000);
    // The rest of the hand plays itself out (nobody else decides).
    for (int i = 0; i < 60 && table_->InHand() && table_->HandNumber() == hand && table_->Deciding().first.empty(); ++i)
      Advance(1000);
    TRingSeatView seat;
    for (const auto& s : table_->Seats())
      if (s.player == who) seat = s;
    if (std::string(autoCheck) == "Yes") {
      EXPECT_EQ(seat.status, ssPlaying);
      EXPECT_TRUE(outbox_.HasHistory(who + " checks"));
    } else {
      EXPECT_EQ(seat.status, ssSitOut);
      EXPECT_TRUE(outbox_.HasHistory(who + " has timed out"));
    }
  }
}

TEST_F(RingSettingsTest, HeadsUpTheFourthLimitRaiseFollowsStrictLimitCap) {
  def_.FGameType = "Limit Hold'em";
  for (const char* strict : {"No", "Yes"}) {
    SCOPED_TRACE(strict);
    ScopedSysVar setting(vtStrictLimitCap, strict);
    table_.reset();
    SitTwo();
    for (int raise = 0; raise < 3; ++raise) {
      auto [who, buttons] = NextDecision();
      ASSERT_TRUE(Has(buttons, "Raise")) << raise;
      Button(who, "Raise");
    }
    EXPECT_EQ(Has(NextDecision().second, "Raise"), std::string(strict) == "No");
  }
}

TEST_F(RingSettingsTest, WinnersAreHighlightedAndRabbitCardsReplayedOnlyWhenSwitchedOn) {
  for (const char* on : {"Yes", "No"}) {
    SCOPED_TRACE(on);
    ScopedSysVar highlight(vtHandHighlight, on), rabbit(vtRabbitHunt, on);
    table_.reset();
    outbox_.texts.clear();
    SitTwo();
    // A showdown: the pot award marks the winning cards.
    PlayOut();
    const auto awards = outbox_.TextsOf("PotAward");
    ASSERT_FALSE(awards.empty());
    EXPECT_EQ(awards.back().find("Mask") != std::string::npos, std::string(on) == "Yes") << awards.back();
    // A hand over before the flop: the replay shows the board that would have come.
    const std::size_t before = outbox_.TextsOf("Replay").size();
    Button(NextDecision().first, "Fold");
    for (int i = 0; i < 40 && outbox_.TextsOf("Replay").size() == before; ++i) Advance(500);
    const auto replays = outbox_.TextsOf("Replay");
    ASSERT_GT(replays.size(), before);
    EXPECT_NE(replays.back().find(std::string(on) == "Yes" ? "[true,true,true,true,true]" : "[false,false,false,false,false]"),
              std::string::npos)
        << replays.back();
  }
}

// Each pause of the table lasts what its setting says: the time from the last
// decision of a hand to the next deal grows by exactly the difference.
TEST_F(RingSettingsTest, PausesLastTheirSettingsSeconds) {
  enum class THand { kShowdown, kAllIn, kAllInTwice };
  struct Case {
    const char* what;
    TVarType setting;
    const char* low;
    const char* high;
    THand hand;
    std::int64_t extraMs;  // what the high value adds
  };
  const Case cases[] = {
      {"showdown", vtShowdownSeconds, "0", "6", THand::kShowdown, 6000},
      {"all-in, before each of three streets", vtAllInPause, "0", "3", THand::kAllIn, 9000},
      {"run-it-twice question", vtRunTwiceSeconds, "5", "20", THand::kAllInTwice, 15000},
      {"hand callback", vtCallbackHandPause, "0", "4", THand::kShowdown, 4000},
  };
  def_.FRunItTwice = true;
  ScopedSysVar enable(vtCallbackEnable, "Yes"), hand(vtCallbackHand, "Yes");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::int64_t took[2] = {};
    for (int i = 0; i < 2; ++i) {
      ScopedSysVar setting(c.setting, i ? c.high : c.low);
      table_.reset();
      ledger_.Clear();
      SitTwo(c.hand == THand::kAllInTwice);
      took[i] = MsFromTheLastDecisionToTheNextHand([&](int n, const std::vector<std::string>& buttons) {
        if (c.hand == THand::kShowdown) return std::pair<std::string, std::string>(Has(buttons, "Check") ? "Check" : "Call", "");
        // All in before the flop, and called.
        return n == 0 ? std::pair<std::string, std::string>("Raise", "1000") : std::pair<std::string, std::string>("Call", "");
      });
    }
    EXPECT_EQ(took[1] - took[0], c.extraMs) << took[0] << " / " << took[1];
  }
}


// A session opening the table right after the watchers were told of a
// change (the deal, the turn) reads a table state that already shows it:
// the dealt seats' backs and the seat to act, not the state from before.
TEST_F(RingTableTest, AReaderOpeningTheTableSeesWhatTheWatchersWereJustTold) {
  Open();
  for (auto* p : {"ann", "bob"}) ledger_.Give(p, 5000 * kChip);
  std::mutex m;
  std::map<std::string, std::string> read;  // the first state read at each message
  outbox_.onMessage = [&](const TTableMsg& msg) {
    const std::string state = table_->TablePacket();
    std::lock_guard l(m);
    read.emplace(std::string(msg.command), state);
  };
  Sit("ann", "1000");
  Sit("bob", "1000");
  for (int i = 0; i < 10 && table_->Deciding().first.empty(); ++i) Advance(1000);  // the deal, then the turn
  ASSERT_FALSE(table_->Deciding().first.empty());
  outbox_.onMessage = nullptr;
  const std::string backs = "\"Card1\":[" + std::to_string(kHiddenCard) + "," + std::to_string(kHiddenCard) + ",";
  const std::string turn = "\"Turn\":" + std::to_string(table_->Seats()[0].player == table_->Deciding().first ? 1 : 2) + ",";
  std::lock_guard l(m);
  ASSERT_TRUE(read.contains("Deal") && read.contains("HotSeat"));
  EXPECT_NE(read["Deal"].find(backs), std::string::npos) << read["Deal"];
  EXPECT_NE(read["HotSeat"].find(backs), std::string::npos) << read["HotSeat"];
  EXPECT_NE(read["HotSeat"].find(turn), std::string::npos) << read["HotSeat"];
}

}  // namespace
}  // namespace vl
