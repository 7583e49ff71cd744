// The hand runner over a seat book, recording ports and ticks passed in:
// hands played to their end in several games with the chips conserved,
// where its messages and history lines go, the turn clock's time-outs, a
// pause that stops the clock, refused decisions, and a hand given up.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

#include "table_fakes.h"
#include "tables/hand_runner.h"

namespace vl {
namespace {

using testing::TRecordingOutbox;

// Every call of the history port, in order.
class TRecordingHistory : public IHandHistory {
 public:
  void HandStart(const std::string&) override { calls.push_back("start"); }
  void Line(const std::string&, const THistoryLine& l) override { calls.push_back("line:" + l.text[0]); }
  void Text(const std::string&, const std::string& line) override { calls.push_back("text:" + line); }
  void HandEnd(const std::string&, const THandResult& r) override { calls.push_back("end:" + r.handNumber); }
  int Count(std::string_view prefix) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.starts_with(prefix); }));
  }
  std::vector<std::string> calls;
};

// Records which player each seat's message was addressed to.
class TSeatOutbox : public TRecordingOutbox {
 public:
  void PlayerMessage(const std::string& table, const TTableMsg& msg, const std::string& player) override {
    toSeat.emplace_back(msg.seat, player);
    commands.emplace_back(msg.command);
    TRecordingOutbox::Message(table, msg);
  }
  std::vector<std::pair<int, std::string>> toSeat;
  std::vector<std::string> commands;
};

class HandRunnerTest : public ::testing::Test {
 protected:
  void Seat(const std::vector<std::pair<std::string, TAmount>>& players) {
    int seat = 0;
    for (const auto& [player, chips] : players) {
      ++seat;
      ASSERT_TRUE(book_.Reserve(seat, player, "", 0, 1).Ok());
      ASSERT_TRUE(book_.Take(seat, chips, 0).Ok());
      book_.Play(seat).hands = 1;  // not new: no blind owed on arrival
    }
  }
  static TEngineTable Table(const std::string& game, TStakes stakes) {
    TEngineTable t;
    t.name = "T";
    t.game = game;
    t.stakes = stakes;
    t.seatCount = 6;
    t.previousButton = 1;
    t.turnClock = 30;
    t.turnWarning = 10;
    t.handNumber = "77-1";
    t.rakePercent.fill(5 * kChip);
    return t;
  }
  // The deck in order, so every hand is the same.
  static std::vector<Card> OrderedDeck(const std::string& game) {
    std::vector<Card> deck;
    for (Card k = IsSixPlusGame(game) ? 17 : 1; k <= 52; ++k) deck.push_back(k);
    return deck;
  }
  void Deal(TEngineTable t) {
    const std::string game = t.game;
    runner_.Start(std::move(t), book_.DealIn(), OrderedDeck(game), now_);
  }
  // Until the next decision, letting pauses run out.
  void ToDecision() {
    while (!runner_.Done() && runner_.Waiting().kind != TWaitKind::wkDecision) runner_.Tick(now_ = runner_.Deadline());
  }
  bool Offered(std::string_view button) const {
    const auto& b = runner_.Waiting().decision.buttons;
    return std::find(b.begin(), b.end(), button) != b.end();
  }
  // Whoever decides calls, checks or brings in, to the end of the hand.
  void CallDown() {
    for (int i = 0; i < 200 && !runner_.Done(); ++i) {
      ToDecision();
      if (runner_.Done()) break;
      const int seat = runner_.Waiting().decision.seat;
      const TTableButton b = Offered("Bring") ? TTableButton::tbBring
                             : Offered("Check") ? TTableButton::tbCheck
                                                : TTableButton::tbCall;
      ASSERT_TRUE(runner_.Act(seat, b, -1, now_).Ok());
    }
    ASSERT_TRUE(runner_.Done());
  }
  TAmount Stacks() const {
    TAmount total = 0;
    for (const auto& s : book_.All()) total += s.e.chips;
    return total;
  }

  std::uint64_t now_ = 1000000;
  TSeatBook book_{6};
  TSeatOutbox outbox_;
  TRecordingHistory history_;
  THandRunner runner_{"T", outbox_, history_, book_};
};

TEST_F(HandRunnerTest, HandsPlayToTheirEndAndTheOutcomeHoldsEveryChip) {
  struct Case {
    const char* game;
    TStakes stakes;
    std::vector<TAmount> stacks;  // whole chips
  };
  const Case cases[] = {
      {"No Limit Hold'em", {1 * kChip, 2 * kChip, 0, 0, 0, 0, kChip, false}, {100, 100, 100}},
      // A short stack all-in for the blind: a main pot and a side pot.
      {"No Limit Hold'em", {5 * kChip, 10 * kChip, 0, 0, 0, 0, kChip, false}, {3, 200, 150, 7}},
      {"Limit Omaha Hi-Lo", {1 * kChip, 2 * kChip, 2 * kChip, 4 * kChip, 0, 0, kChip, false}, {50, 60, 70, 80}},
      {"Limit 7 Card Stud", {0, 0, 2 * kChip, 4 * kChip, kChip / 2, kChip, kChip / 10, false}, {40, 40, 40}},
      {"No Limit 6+Hold'em", {0, 0, 0, 0, 1 * kChip, 0, kChip, false}, {30, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.game);
    book_ = TSeatBook(6);
    history_.calls.clear();
    std::vector<std::pair<std::string, TAmount>> players;
    for (std::size_t i = 0; i < c.stacks.size(); ++i) players.emplace_back("p" + std::to_string(i + 1), c.stacks[i] * kChip);
    Seat(players);
    const TAmount before = Stacks();
    Deal(Table(c.game, c.stakes));
    EXPECT_TRUE(runner_.Active());
    CallDown();
    const THandOutcome out = runner_.Finish();
    EXPECT_FALSE(runner_.Active());
    EXPECT_FALSE(out.result.cancelled);
    EXPECT_EQ(out.result.handNumber, "77-1");
    ASSERT_EQ(out.seats.size(), 6u);
    const TAmount after =
        std::accumulate(out.seats.begin(), out.seats.end(), TAmount{0}, [](TAmount t, const TEngineSeat& s) { return t + s.chips; });
    EXPECT_EQ(after + out.result.rake, before);
    EXPECT_GT(out.result.total, 0);
    // The history: opened once before the first line, closed once after the last.
    ASSERT_GE(history_.calls.size(), 3u);
    EXPECT_EQ(history_.calls.front(), "start");
    EXPECT_EQ(history_.calls.back(), "end:77-1");
    EXPECT_EQ(history_.Count("start"), 1);
    EXPECT_EQ(history_.Count("end:"), 1);
    // The book is the table's to settle: the runner changed nothing in it.
    EXPECT_EQ(Stacks(), before);
    (void)book_.EndHand(out.seats, false, 0, now_);
    EXPECT_EQ(Stacks() + out.result.rake, before);
  }
}

TEST_F(HandRunnerTest, SeatMessagesGoToTheBooksPlayerAndHistoryToTheWatchersUnderTheHandNumber) {
  Seat({{"ann", 100 * kChip}, {"bob", 100 * kChip}, {"cat", 100 * kChip}});
  int broadcasts = 0;
  runner_.OnBroadcast([&] { ++broadcasts; });
  Deal(Table("No Limit Hold'em", {1 * kChip, 2 * kChip, 0, 0, 0, 0, kChip, false}));
  CallDown();
  (void)runner_.Finish();
  ASSERT_FALSE(outbox_.toSeat.empty());
  // The hand's end clears every seat's cards, the empty ones' too.
  const std::string names[] = {"", "ann", "bob", "cat", "", "", ""};
  std::set<int> dealt;
  for (std::size_t i = 0; i < outbox_.toSeat.size(); ++i) {
    const auto& [seat, player] = outbox_.toSeat[i];
    ASSERT_TRUE(seat >= 1 && seat <= 6) << seat << " " << outbox_.commands[i];
    EXPECT_EQ(player, names[seat]) << outbox_.commands[i];
    if (outbox_.commands[i] == "ECards") dealt.insert(seat);
  }
  EXPECT_EQ(dealt.size(), 3u);  // each got its own cards
  EXPECT_GT(broadcasts, 0);
  EXPECT_FALSE(outbox_.history.empty());
  // Between hands a table's own line goes the same way, under the last hand.
  const std::size_t lines = outbox_.history.size();
  THistoryLine added;
  added.text[0] = "ann adds 5 chips";
  runner_.HistoryLine(added);
  ASSERT_EQ(outbox_.history.size(), lines + 1);
  EXPECT_EQ(outbox_.history.back(), "ann adds 5 chips");
  EXPECT_EQ(history_.calls.back(), "line:ann adds 5 chips");
  // A chat line between hands is a line of the file.
  runner_.Chat("bob", "gg\nwp");
  EXPECT_EQ(history_.calls.back(), "text:bob: \"ggwp\"");
}

TEST_F(HandRunnerTest, ATurnThatRunsOutChecksOrFoldsAndSitsOut) {
  struct Case {
    const char* what;
    bool somethingToCall;
    bool autoCheck;
    bool folded;
  };
  const Case cases[] = {
      {"nothing to call, auto-check", false, true, false},
      {"nothing to call, no auto-check", false, false, true},
      {"a bet to call", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    book_ = TSeatBook(6);
    Seat({{"ann", 100 * kChip}, {"bob", 100 * kChip}});
    TEngineTable t = Table("No Limit Hold'em", {1 * kChip, 2 * kChip, 0, 0, 0, 0, kChip, false});
    t.autoCheck = c.autoCheck;
    Deal(std::move(t));
    ToDecision();
    // Heads-up the button (small blind) acts first with a blind to call;
    // once it calls, the big blind may check.
    int seat = runner_.Waiting().decision.seat;
    if (!c.somethingToCall) {
      ASSERT_TRUE(runner_.Act(seat, TTableButton::tbCall, -1, now_).Ok());
      ToDecision();
      seat = runner_.Waiting().decision.seat;
      ASSERT_TRUE(Offered("Check"));
    }
    const int serial = runner_.Waiting().serial;
    const std::uint64_t start = now_;
    while (!runner_.Done() && runner_.Waiting().kind == TWaitKind::wkDecision && runner_.Waiting().serial == serial &&
           runner_.Waiting().decision.seat == seat)
      runner_.Tick(now_ = runner_.Deadline());
    EXPECT_EQ(now_ - start, 30000u);  // the whole turn clock, no bank
    CallDown();
    const THandOutcome out = runner_.Finish();
    EXPECT_EQ(out.seats[static_cast<std::size_t>(seat - 1)].status, c.folded ? ssSitOut : ssPlaying);
    // Folded, it lost what it had put in.
    if (c.folded) {
      EXPECT_LT(out.seats[static_cast<std::size_t>(seat - 1)].chips, 100 * kChip);
    }
    const auto chats = outbox_.Chats();
    const std::string timedOut = book_[seat].e.player + " has timed out";
    EXPECT_EQ(std::count(chats.begin(), chats.end(), timedOut), c.folded ? 1 : 0);
    outbox_.chats.clear();
  }
}

TEST_F(HandRunnerTest, APauseStopsTheTurnClockWhereItStood) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pauses;  // from, length: after the turn began
    std::uint64_t timedOut;                                        // after the turn began
  };
  const Case cases[] = {
      {"no pause", {}, 30000},
      {"paused for 100 s", {{5000, 100000}}, 130000},
      {"paused twice", {{1000, 2000}, {20000, 500}}, 32500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    book_ = TSeatBook(6);
    Seat({{"ann", 100 * kChip}, {"bob", 100 * kChip}});
    Deal(Table("No Limit Hold'em", {1 * kChip, 2 * kChip, 0, 0, 0, 0, kChip, false}));
    ToDecision();
    const int serial = runner_.Waiting().serial;
    const int seat = runner_.Waiting().decision.seat;
    const std::uint64_t start = now_;
    auto deciding = [&] {
      return runner_.Waiting().kind == TWaitKind::wkDecision && runner_.Waiting().serial >= serial &&
             runner_.Waiting().decision.seat == seat;
    };
    for (const auto& [from, length] : c.pauses) {
      // Up to the pause, the clock runs.
      while (deciding() && runner_.Deadline() <= start + from) runner_.Tick(now_ = runner_.Deadline());
      runner_.Pause(now_ = start + from);
      EXPECT_TRUE(runner_.Paused());
      // However late it gets, nothing runs out while paused.
      runner_.Tick(start + from + length);
      ASSERT_TRUE(deciding());
      runner_.Resume(now_ = start + from + length);
    }
    while (deciding()) {
      ASSERT_LE(runner_.Deadline(), start + c.timedOut);
      runner_.Tick(now_ = runner_.Deadline());
    }
    EXPECT_EQ(now_ - start, c.timedOut);
    (void)runner_.Finish();
  }
}

TEST_F(HandRunnerTest, ADecisionFromTheWrongSeatOrWithoutAHandIsRefused) {
  EXPECT_FALSE(runner_.Act(1, TTableButton::tbCall, -1, now_).Ok());
  Seat({{"ann", 100 * kChip}, {"bob", 100 * kChip}, {"cat", 100 * kChip}});
  Deal(Table("No Limit Hold'em", {1 * kChip, 2 * kChip, 0, 0, 0, 0, kChip, false}));
  ToDecision();
  const TWaitState before = runner_.Waiting();
  for (int seat = 0; seat <= 7; ++seat) {
    if (seat == before.decision.seat) continue;
    SCOPED_TRACE(seat);
    EXPECT_FALSE(runner_.Act(seat, TTableButton::tbCall, -1, now_).Ok());
    EXPECT_FALSE(runner_.Act(seat, TTableButton::tbFold, -1, now_).Ok());
  }
  EXPECT_EQ(runner_.Waiting().serial, before.serial);
  EXPECT_EQ(runner_.Waiting().decision.seat, before.decision.seat);
  EXPECT_TRUE(runner_.Act(before.decision.seat, TTableButton::tbCall, -1, now_).Ok());
  EXPECT_NE(runner_.Waiting().serial, before.serial);
}

TEST_F(HandRunnerTest, AHandGivenUpEndsWithoutAResultOrAHistoryEnd) {
  Seat({{"ann", 100 * kChip}, {"bob", 100 * kChip}});
  Deal(Table("No Limit Hold'em", {1 * kChip, 2 * kChip, 0, 0, 0, 0, kChip, false}));
  ToDecision();
  runner_.Abandon();
  EXPECT_FALSE(runner_.Active());
  EXPECT_FALSE(runner_.Done());
  EXPECT_EQ(runner_.HandNumber(), "77-1");
  EXPECT_EQ(history_.Count("end:"), 0);
  EXPECT_FALSE(runner_.Act(1, TTableButton::tbFold, -1, now_).Ok());
  // The book undoes it; a new hand can start.
  book_.UndoHand();
  EXPECT_EQ(Stacks(), 200 * kChip);
  Deal(Table("No Limit Hold'em", {1 * kChip, 2 * kChip, 0, 0, 0, 0, kChip, false}));
  EXPECT_TRUE(runner_.Active());
  EXPECT_EQ(history_.Count("start"), 2);
}

}  // namespace
}  // namespace vl
