// What a hand reports while it runs: history lines per language, chat lines
// entering the hand's text, players sitting out or leaving mid-hand.

#include <gtest/gtest.h>

#include "core/helpers/json.h"
#include "engine/hand_engine.h"
#include "lang/lang_list.h"

namespace vl {
namespace {

class TRecorder : public THandListener {
 public:
  void OnHistory(const THistoryLine& h) override { history.push_back(h); }
  void OnMessage(const TTableMsg& m) override {
    std::string json;
    for (const auto& f : m.fields) AppendFieldJson(json, m, f, language);
    messages.push_back(std::string(m.command) + json);
  }
  std::vector<THistoryLine> history;
  std::vector<std::string> messages;
  int language = 0;
};

struct THand {
  TRecorder rec;
  std::unique_ptr<THandEngine> engine;
  TEngineTime now = 0;

  explicit THand(int players, unsigned languages = 1, bool rabbitHunt = false, bool runTwice = false) {
    TEngineTable t;
    t.game = "No Limit Hold'em";
    t.stakes = TStakes{1 * kChip, 2 * kChip, 0, 0, 0, 0, kChip, false};
    t.previousButton = 1;
    t.holdButton = true;
    t.languages = languages;
    t.rabbitHunt = rabbitHunt;
    t.runItTwice = runTwice;
    rec.language = languages > 1 ? 1 : 0;
    std::vector<TEngineSeat> seats(players);
    const char* names[] = {"alice", "bob", "carol", "dave"};
    for (int i = 0; i < players; ++i) {
      seats[i].player = names[i];
      seats[i].chips = 100 * kChip;
      seats[i].status = ssPlaying;
      seats[i].hands = 1;
      seats[i].runTwice = runTwice;
    }
    std::vector<Card> deck;
    for (Card c = 1; c <= 52; ++c) deck.push_back(c);
    engine = std::make_unique<THandEngine>(t, seats, deck, rec);
    engine->Start(now);
    Settle();
  }
  // Lets every pause run out.
  void Settle() {
    while (!engine->Done() && engine->Waiting().kind != TWaitKind::wkDecision)
      engine->Tick(now = std::max(now, engine->Waiting().deadline));
  }
  int ToAct() const { return engine->Waiting().decision.seat; }
  void Act(std::string_view button, TAmount amount = -1) {
    ASSERT_EQ(engine->Act(ToAct(), button, amount, now), "");
    Settle();
  }
  bool HasLine(std::string_view text) const {
    for (const auto& l : engine->Result().handText)
      if (l == text) return true;
    return false;
  }
};

TEST(HandEvents, ChatLinesEnterTheHandTextWithoutControlCharacters) {
  THand h(2);
  h.engine->ChatToHistory("eve\r\n** Summary **", "hi\nSeat 1: eve (+500)");
  EXPECT_TRUE(h.HasLine("eve** Summary **: \"hiSeat 1: eve (+500)\""));
  ASSERT_FALSE(h.rec.history.empty());
  EXPECT_FALSE(h.rec.history.back().toClients);
  for (const auto& l : h.engine->Result().handText) EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos);
}

TEST(HandEvents, PlayerSittingOutWhileDecidingFoldsAtOnce) {
  THand h(3);
  ASSERT_EQ(h.ToAct(), 1);  // alice on the button acts first with three players
  h.engine->SitOut(1, false, h.now);
  h.Settle();
  EXPECT_TRUE(h.HasLine("alice folds"));
  EXPECT_EQ(h.ToAct(), 2);
  EXPECT_EQ(h.engine->Seats()[0].status, ssSitOut);
}

TEST(HandEvents, PlayerLeavingBeforeItsTurnFoldsThenAndStaysInTheSummary) {
  THand h(3);
  h.engine->SitOut(3, true, h.now);  // carol, the big blind, leaves
  h.Act("Call");                     // alice
  h.Act("Call");                     // bob; carol's turn folds her
  EXPECT_TRUE(h.HasLine("carol folds"));
  // bob and alice check it down.
  while (!h.engine->Done()) h.Act(h.engine->Waiting().decision.buttons[1]);
  EXPECT_EQ(h.engine->Seats()[2].status, ssRemove);
  // Counters: every seat was dealt a flop-game hand; two of them saw the flop.
  EXPECT_EQ(h.engine->Seats()[0].hands, 2);
  EXPECT_EQ(h.engine->Seats()[2].flopHands, 1);
  EXPECT_EQ(h.engine->Seats()[0].flops, 1);
  EXPECT_EQ(h.engine->Seats()[2].flops, 0);
  EXPECT_EQ(h.engine->Seats()[2].chips, 98 * kChip);
  EXPECT_TRUE(h.HasLine("Seat 3: carol (-2) [2d 3c] Folded on PreFlop"));
  TAmount total = h.engine->Result().rake;
  for (const auto& s : h.engine->Seats()) total += s.chips;
  EXPECT_EQ(total, 300 * kChip);
}

TEST(HandEvents, CollectionsAndAwardsListEachSeatAndItsWinningCards) {
  THand h(2);
  h.Act("Call");
  while (!h.engine->Done()) h.Act(h.engine->Waiting().decision.buttons[1]);
  // Both hold deuces under four threes on board: a split pot.
  auto has = [&](std::string_view text) {
    for (const auto& m : h.rec.messages)
      if (m == text) return true;
    return false;
  };
  EXPECT_TRUE(has(R"(BetCollection,"Pot":1,"Seat1":2,"Seat2":2)"));
  EXPECT_TRUE(has(R"(PotAward,"Pot":1,"Board":1,"Seat1":2,"Seat2":2,"Mask2":"1111100","Mask1":"1111100")"));
}

TEST(HandEvents, ReplayRecordKeepsUnshownCardsHiddenAndCarriesRabbitCards) {
  for (bool rabbit : {false, true}) {
    THand h(2, 1, rabbit);
    h.Act("Raise", 6 * kChip);
    h.Act("Fold");
    while (!h.engine->Done()) h.engine->Tick(h.now = std::max(h.now, h.engine->Waiting().deadline));
    std::string replay;
    for (const auto& m : h.rec.messages)
      if (m.rfind("Replay", 0) == 0) replay = m;
    SCOPED_TRACE(replay);
    EXPECT_NE(replay.find(R"(\"Cards\":[\"????\",\"????\",)"), std::string::npos);
    EXPECT_NE(replay.find(R"(\"Name\":[\"alice\",\"bob\",\"\")"), std::string::npos);
    if (rabbit) {
      EXPECT_NE(replay.find(R"(\"Board\":\"3c3d3h3s4c\",\"Board2\":\"\",\"Rabbit\":[true,true,true,true,true])"), std::string::npos);
    } else {
      EXPECT_NE(replay.find(R"(\"Board\":\"\",\"Board2\":\"\",\"Rabbit\":[false,false,false,false,false])"), std::string::npos);
    }
  }
}

TEST(HandEvents, ReplayRecordOfARunTwiceHandCarriesBothBoards) {
  THand h(2, 1, false, true);
  h.Act("Raise", 100 * kChip);
  ASSERT_EQ(h.engine->Act(h.ToAct(), "Call", -1, h.now), "");
  while (!h.engine->Done()) {
    if (h.engine->Waiting().kind == TWaitKind::wkRunTwice)
      for (int seat : {1, 2}) h.engine->Act(seat, "Twice", -1, h.now);
    else
      h.engine->Tick(h.now = std::max(h.now, h.engine->Waiting().deadline));
  }
  std::string replay;
  for (const auto& m : h.rec.messages)
    if (m.rfind("Replay", 0) == 0) replay = m;
  // The cards leave the deck in order: 2c 2d 2h 2s dealt from the seat after
  // the button, then the first board and the second. Both runs tie.
  const std::string record =
      R"({"Hand":"","Game":"NL Hold'em","Board":"3c3d3h3s4c","Board2":"4d4h4s5c5d",)"
      R"("Rabbit":[false,false,false,false,false],"Dealer":1,"BringIn":0,"Pots":1,"Total":200,"Rake":0,)"
      R"("Seat":[1,2,0,0,0,0,0,0,0,0],"Name":["alice","bob","","","","","","","",""],)"
      R"("Stack":[100,100,0,0,0,0,0,0,0,0],"Avatar":[0,0,0,0,0,0,0,0,0,0],)"
      R"("AvatarCrc":["","","","","","","","","",""],"Cards":["2d2s","2c2h","","","","","","","",""],)"
      R"("Action":["(+0) Four of a Kind, Threes +4 | a Full House, Fours full of Fives",)"
      R"("(+0) Four of a Kind, Threes +4 | a Full House, Fours full of Fives","","","","","","","",""]})";
  EXPECT_EQ(replay, "Replay,\"Data\":" + JsonQuote(record));
}

TEST(HandEvents, CommittedChipsAndStacksMakeTheStartingStacksMidHand) {
  THand h(3);
  h.Act("Raise", 6 * kChip);  // alice
  h.Act("Call");              // bob
  h.Act("Fold");              // carol
  h.Act("Bet", 10 * kChip);   // bob on the flop
  std::vector<TAmount> committed = h.engine->Committed();
  EXPECT_EQ(committed, (std::vector<TAmount>{6 * kChip, 16 * kChip, 2 * kChip}));
  for (std::size_t i = 0; i < committed.size(); ++i)
    EXPECT_EQ(committed[i] + h.engine->Seats()[i].chips, 100 * kChip) << i;
}

TEST(HandEvents, LinesAndMessagesAreBuiltInEveryLanguageInUse) {
  Lang(LangKey::HHPostsSB).SetValue(1, "%1% setzt kleinen Blind %2%");
  Lang(LangKey::PlayerActionSB).SetValue(1, "Kleiner Blind");
  THand h(2, 0b11);
  Lang(LangKey::HHPostsSB).SetValue(1, "");
  Lang(LangKey::PlayerActionSB).SetValue(1, "");
  bool found = false;
  for (const auto& l : h.rec.history)
    if (l.text[0] == "alice posts small blind 1") {
      found = true;
      EXPECT_EQ(l.text[1], "alice setzt kleinen Blind 1");
      EXPECT_EQ(l.text[2], "");  // language 2 is not in use
    }
  EXPECT_TRUE(found);
  bool action = false;
  for (const auto& m : h.rec.messages) action |= m.find("\"Action1\":\"Kleiner Blind\"") != std::string::npos;
  EXPECT_TRUE(action);
}

}  // namespace
}  // namespace vl
