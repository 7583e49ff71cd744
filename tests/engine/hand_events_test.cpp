// What a hand reports while it runs: history lines per language, chat lines
// entering the hand's text, players sitting out or leaving mid-hand.

#include <gtest/gtest.h>

#include <limits>
#include <ranges>
#include <regex>

#include "core/helpers/json.h"
#include "engine/hand_engine.h"
#include "lang/lang_list.h"
#include "rules/evaluator.h"

namespace vl {
namespace {

class TRecorder : public THandListener {
 public:
  void OnHistory(const THistoryLine& h) override { history.push_back(h); }
  void OnMessage(const TTableMsg& m) override {
    std::string json;
    for (const auto& f : m.fields) AppendFieldJson(json, m, f, language);
    messages.push_back(std::string(m.command) + json);
    seats.push_back(m.seat);
    // A field written ahead must frame as it would afresh, in any language,
    // and a whole message as its fields one by one.
    for (int l = 0; l < kEngineLanguages; ++l) {
      std::string ahead, fresh, whole;
      for (const auto& f : m.fields) {
        writtenAhead += l == 0 && f.jsonLength > 0;
        AppendFieldJson(ahead, m, f, l);
        engine_detail::WriteFieldJson(fresh, m, f, l);
      }
      AppendFieldsJson(whole, m, l);
      if (ahead != fresh || whole != fresh) framedDifferently.push_back(ahead + " / " + fresh + " / " + whole);
    }
  }
  // The hand values each HandHelper gave the seat, in order.
  std::vector<HandValue> Helpers(int seat) const {
    std::vector<HandValue> out;
    static const std::regex rank(R"(^HandHelper,"HRank":(\d+),)");
    std::smatch match;
    for (std::size_t i = 0; i < messages.size(); ++i)
      if (seats[i] == seat && std::regex_search(messages[i], match, rank)) out.push_back(std::stoi(match[1]));
    return out;
  }
  std::vector<std::string> Of(std::string_view command) const {
    std::vector<std::string> out;
    for (const auto& m : messages)
      if (m.starts_with(command) && m.size() > command.size() && m[command.size()] == ',') out.push_back(m);
    return out;
  }
  std::vector<THistoryLine> history;
  std::vector<std::string> messages;
  std::vector<int> seats;  // the seat each message was for (0 every watcher)
  int language = 0;
  int writtenAhead = 0;
  std::vector<std::string> framedDifferently;
};

struct THand {
  TRecorder rec;
  std::unique_ptr<THandEngine> engine;
  TEngineTime now = 0;

  explicit THand(int players, unsigned languages = 1, bool rabbitHunt = false, bool runTwice = false,
                 std::string game = "No Limit Hold'em") {
    TEngineTable t;
    t.game = std::move(game);
    t.stakes = IsStudGame(t.game) ? TStakes{0, 0, 2 * kChip, 4 * kChip, kChip, kChip, kChip, false}
                                  : TStakes{1 * kChip, 2 * kChip, 0, 0, 0, 0, kChip, false};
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
  // Whoever decides brings in, checks or calls, and every pause runs out,
  // until the hand ends.
  void PlayDown() {
    while (!engine->Done()) {
      if (engine->Waiting().kind == TWaitKind::wkDecision) {
        const auto& b = engine->Waiting().decision.buttons;
        Act(b[0] == "Bring" ? b[0] : b[1]);
      } else {
        engine->Tick(now = std::max(now, engine->Waiting().deadline));
      }
    }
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

// The clients are told the pot total when it changes; a check leaves it as
// it is and sends nothing.
TEST(HandEvents, TotalGoesOutWhenThePotChangesAndOnlyThen) {
  THand h(3);
  h.PlayDown();  // alice calls, bob completes, carol and every later street check
  EXPECT_EQ(h.rec.Of("Total"), (std::vector<std::string>{R"(Total,"Total":1)", R"(Total,"Total":3)",
                                                         R"(Total,"Total":5)", R"(Total,"Total":6)"}));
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
      for (int seat : {1, 2}) (void)h.engine->Act(seat, "Twice", -1, h.now);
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

// The value of the cards held after each card of the list comes.
std::vector<HandValue> GrowingValues(std::vector<std::string_view> cards) {
  std::vector<HandValue> out;
  std::vector<Card> held;
  for (auto c : cards) {
    held.push_back(ParseCard(c));
    out.push_back(HighValueOf(held));
  }
  return out;
}

TEST(HandEvents, HandHelperFollowsEveryCardOfTheSeatsHand) {
  // The deck runs in order: 2c to bob, 2d to alice (on the button), 2h, 2s,
  // then the board 3c 3d 3h, 3s, 4c. Each of alice's cards and each board
  // card brings her a new value, and bob's cards bring her none.
  THand h(2);
  h.Act("Call");
  h.PlayDown();
  EXPECT_EQ(h.rec.Helpers(1), GrowingValues({"2d", "2s", "3c", "3d", "3h", "3s", "4c"}));
  EXPECT_EQ(h.rec.Helpers(2), GrowingValues({"2c", "2h", "3c", "3d", "3h", "3s", "4c"}));
}

TEST(HandEvents, HandHelperFollowsTheSecondBoardCardByCard) {
  THand h(2, 1, false, true);
  h.Act("Raise", 100 * kChip);
  ASSERT_EQ(h.engine->Act(h.ToAct(), "Call", -1, h.now), "");
  while (!h.engine->Done()) {
    if (h.engine->Waiting().kind == TWaitKind::wkRunTwice)
      for (int seat : {1, 2}) (void)h.engine->Act(seat, "Twice", -1, h.now);
    else
      h.engine->Tick(h.now = std::max(h.now, h.engine->Waiting().deadline));
  }
  // The second board is 4d 4h 4s 5c 5d; its values never count a card still
  // to come, nor the first board's.
  std::vector<HandValue> want = GrowingValues({"2d", "2s", "3c", "3d", "3h", "3s", "4c"});
  for (const HandValue v : GrowingValues({"2d", "2s", "4d", "4h", "4s", "5c", "5d"}) | std::views::drop(2))
    want.push_back(v);
  EXPECT_EQ(h.rec.Helpers(1), want);
}

TEST(HandEvents, StudStreetsTellEachSeatsCardOfTheStreet) {
  // Three seats in seat order get 2c 2d 2h, 2s 3c 3d down, then 3h 3s 4c up;
  // fourth to sixth street up, seventh down.
  THand h(3, 1, false, false, "Limit Stud");
  h.PlayDown();
  auto code = [](std::string_view c) { return std::to_string(ParseCard(c)); };
  auto street = [&](int n, std::vector<std::string> cards) {
    std::string list;
    for (std::size_t i = 0; i < 8; ++i) list += (i ? "," : "") + (i < cards.size() ? cards[i] : "0");
    return "Street,\"Street\":" + std::to_string(n) + ",\"Cards\":[" + list + "]";
  };
  EXPECT_EQ(h.rec.Of("Street"),
            (std::vector<std::string>{street(3, {code("3h"), code("3s"), code("4c")}),
                                      street(4, {code("4d"), code("4h"), code("4s")}),
                                      street(5, {code("5c"), code("5d"), code("5h")}),
                                      street(6, {code("5s"), code("6c"), code("6d")}),
                                      street(7, {"53", "53", "53"})}));
  EXPECT_EQ(h.rec.Helpers(1), GrowingValues({"2c", "2s", "3h", "4d", "5c", "5s", "6h"}));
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

TEST(HandEvents, FieldsWrittenAheadFrameAsFreshOnes) {
  for (const char* game : {"No Limit Hold'em", "Limit Omaha Hi-Lo", "Limit Stud"}) {
    THand h(3, 0b11, false, false, game);
    h.PlayDown();
    EXPECT_GT(h.rec.writtenAhead, 100) << game;
    EXPECT_EQ(h.rec.framedDifferently, std::vector<std::string>{}) << game;
  }
}

// Numbers and amounts frame as their plain texts at every length.
TEST(HandEvents, NumbersAndAmountsFrameAsTheirTexts) {
  const std::int64_t ints[] = {0, 9, 10, 99, 100, 999, 1000, 9999, 10000, 10001, 99999, 100000, 1020304,
                               9999999, 10000000, 10203040, 99999999, 100000000, -1, -12345,
                               std::numeric_limits<std::int64_t>::max()};
  for (std::int64_t v : ints) {
    TTableMsg m{"T", 0};
    m.AddNumber("N", v);
    std::string json;
    AppendFieldsJson(json, m, 0);
    EXPECT_EQ(json, ",\"N\":" + std::to_string(v));
  }
  const TAmount amounts[] = {0, kChip, 9999 * kChip, 10000 * kChip, 12345678 * kChip, 99999999 * kChip,
                             100000000 * kChip, kChip / 2, 1, -kChip, -3 * kChip / 2, 10000 * kChip + 100};
  for (TAmount a : amounts) {
    TTableMsg m{"T", 0};
    m.AddNumber("A", a, TFieldKind::fkAmount);
    std::string json;
    AppendFieldsJson(json, m, 0);
    EXPECT_EQ(json, ",\"A\":" + FormatAmount(a));
  }
}

// Hands keep the texts they read for the hands after them, until a text
// is edited.
TEST(HandEvents, AnEditedTextShowsFromTheNextHand) {
  auto smallBlind = [](const THand& h) {
    for (const auto& l : h.rec.history)
      if (l.text[0] == "alice posts small blind 1") return l.text[1];
    return std::string("(none)");
  };
  Lang(LangKey::HHPostsSB).SetValue(1, "%1% setzt %2%");
  EXPECT_EQ(smallBlind(THand(2, 0b11)), "alice setzt 1");
  EXPECT_EQ(smallBlind(THand(2, 0b11)), "alice setzt 1");
  Lang(LangKey::HHPostsSB).SetValue(1, "%1% zahlt %2%");
  EXPECT_EQ(smallBlind(THand(2, 0b11)), "alice zahlt 1");
  Lang(LangKey::HHPostsSB).SetValue(1, "");
  EXPECT_EQ(smallBlind(THand(2, 0b11)), "alice posts small blind 1");
}

// An operator's text fills its %n% as ReplaceVars does, stray and unknown
// ones included.
TEST(HandEvents, EditedTextsFillTheirPlaceholdersAsReplaceVarsDoes) {
  for (const char* text : {"%1% setzt %2%", "%5%1% %2%", "%%1%%", "100% von %2% durch %1%", "%3% %2% %1%",
                           "%0001% x", "%12345% %1%", "%1", "%", "%2%%2%"}) {
    Lang(LangKey::HHPostsSB).SetValue(1, text);
    THand h(2, 0b11);
    std::string line = "(none)";
    for (const auto& l : h.rec.history)
      if (l.text[0] == "alice posts small blind 1") line = l.text[1];
    EXPECT_EQ(line, ReplaceVars(text, {"alice", "1"})) << text;
  }
  Lang(LangKey::HHPostsSB).SetValue(1, "");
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
