// The table messages as the client reads them: each builder's field order,
// quoting and value kinds, and the masking of hole cards and hand values
// that only the holder of the session's seed can undo.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/helpers/hash.h"
#include "core/helpers/json.h"
#include "engine/hand_engine.h"
#include "protocol/table_messages.h"

namespace vl {
namespace {

struct TCase {
  const char* name;
  std::string text;
  const char* expected;
};

TEST(TableMessages, EachBuilderWritesItsFieldsInOrderWithTheirKinds) {
  TOpenTableValues open;
  open.table = "Main \"1\"";
  open.game = "No Limit Hold'em";
  open.limit = "No Limit";
  open.onColor = "#FFFFFF";
  open.offColor = "#000000";
  open.straddle = true;
  open.minChip = 5000;
  TInviteValues invite{"T", 30, 400 * kChip, 2000 * kChip, 1200 * kChip, 1000 * kChip + 5000, false, true};
  const std::string players[] = {"Amy", "Bob"};
  const TAmount chips[] = {100 * kChip, 25 * kChip + 5000};
  const std::string nets[] = {"", ""};
  const TCase cases[] = {
      {"OpenTable", OpenTableMessage(open),
       R"({"Command":"OpenTable","Table":"Main \"1\"","Type":"R","Game":"No Limit Hold'em","Limit":"No Limit",)"
       R"("Mix":"","Graphic":"","OnColor":"#FFFFFF","OffColor":"#000000","Beep":"No","SnG":"No","Straddle":"Yes",)"
       R"("Primary":"Yes","CanResign":"No","OnBreak":"No","RebuyFee":0,"MinChip":0.50})"},
      {"TableMessage", TableMessageMessage("T", TTableKind::tkTournament, "a\nb"),
       R"({"Command":"TableMessage","Table":"T","Type":"T","Text":"a\nb"})"},
      {"TableHeader", TableHeaderMessage("T", TTableKind::tkRing, "12-3"),
       R"({"Command":"TableHeader","Table":"T","Type":"R","Hand":"12-3"})"},
      {"TableImage", TableImageMessage("T", TTableKind::tkRing, "Table0A1B2C3D"),
       R"({"Command":"TableImage","Table":"T","Type":"R","Graphic":"Table0A1B2C3D"})"},
      {"SpecialSeat", SpecialSeatMessage("T", TTableKind::tkRing, 4),
       R"({"Command":"SpecialSeat","Table":"T","Type":"R","Seat":4})"},
      {"Clear", ClearMessage("T - Table 2", TTableKind::tkTournament),
       R"({"Command":"Clear","Table":"T - Table 2","Type":"T"})"},
      {"TableBanners", TableBannersMessage("T", TTableKind::tkRing, "NL Hold'em", "", "10/20"),
       R"({"Command":"TableBanners","Table":"T","Type":"R","Left":"NL Hold'em","Middle":"","Right":"10\/20"})"},
      {"Straddle", StraddleMessage("T", TTableKind::tkRing, true),
       R"({"Command":"Straddle","Table":"T","Type":"R","Check":"Yes"})"},
      {"TablesSitting", TablesSittingMessage(R"(["RMain"])"), R"({"Command":"TablesSitting","Tables":["RMain"]})"},
      {"TablesWaiting", TablesWaitingMessage("[]"), R"({"Command":"TablesWaiting","Tables":[]})"},
      {"BadPassword", BadPasswordMessage("T", TTableKind::tkRing, true),
       R"({"Command":"BadPassword","Table":"T","Type":"R","Local":"Yes"})"},
      {"Message", DialogMessage("Message", "<b>x</b>", "", ""),
       R"({"Command":"Message","Title":"Message","Text":"<b>x<\/b>","Table":"","Type":""})"},
      {"Reserve", ReserveMessage("T", TTableKind::tkRing, "Amy", 3),
       R"({"Command":"Reserve","Table":"T","Type":"R","Player":"Amy","Seat":3})"},
      {"Invite", InviteMessage(invite),
       R"({"Command":"Invite","Table":"T","Type":"R","Timer":30,"MinBuyIn":400,"MaxBuyIn":2000,"DefBuyIn":1200,)"
       R"("Balance":1000.50,"Primary":"No","Rathole":"Yes"})"},
      {"Chat", ChatMessage("T", TTableKind::tkRing, "#0000FF", "", true, "Amy", "hi \"you\""),
       R"({"Command":"Chat","Table":"T","Type":"R","Color":"#0000FF","Title":"","Chips":"Yes","Player":"Amy",)"
       R"("Text":"hi \"you\""})"},
      {"LobbyChat", LobbyChatMessage("Amy", "hi", "#0000FF", "VIP"),
       R"({"Command":"LobbyChat","Player":"Amy","Text":"hi","Color":"#0000FF","Title":"VIP"})"},
      {"PlayerInfo", PlayerInfoMessage("T", players, chips, nets),
       R"({"Command":"PlayerInfo","Table":"T","Type":"R","Count":2,"Player":["Amy","Bob"],"Chips":[100,25.50],)"
       R"("Net":["",""]})"},
      {"Waiting", WaitingMessage("T", players),
       R"({"Command":"Waiting","Table":"T","Type":"R","Count":2,"Wait":["Amy","Bob"]})"},
      {"History", HistoryMessage("T", TTableKind::tkRing, "7-2", players),
       R"({"Command":"History","Table":"T","Type":"R","Hand":"7-2","Text":["Amy","Bob"]})"},
      {"History empty", HistoryMessage("T", TTableKind::tkRing, "7-2", {}),
       R"({"Command":"History","Table":"T","Type":"R","Hand":"7-2","Text":[""]})"},
      {"Table closed", TableStateMessage("T", TTableKind::tkRing, R"(,"Seats":2)", true),
       R"({"Command":"Table","Table":"T","Type":"R","Seats":2,"Closed":"Yes"})"},
      {"Table open", TableStateMessage("T", TTableKind::tkRing, R"(,"Seats":2)", std::nullopt),
       R"({"Command":"Table","Table":"T","Type":"R","Seats":2})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

TEST(TableMessages, TableStateListsEverySeatAndHidesEmptySeatsValues) {
  TTableState st;
  st.password = true;
  st.dealer = 2;
  st.turn = 1;
  st.game = "NLHE";
  st.seats.resize(2);
  st.seats[0].occupied = true;
  st.seats[0].player = "Amy";
  st.seats[0].chips = 150 * kChip;
  st.seats[0].bet = 5 * kChip;
  st.seats[0].twice = true;
  st.seats[0].cards = {53, 53, 0, 0, 0, 0, 0};
  st.pots[0] = 30 * kChip;
  st.total = 35 * kChip;
  st.board = {10, 20, 30, 0, 0};
  const TNameValues m = ReadJsonObject("{" + TableStateFields(st).substr(1) + "}");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Password", "Yes"},          {"Seats", "2"},
      {"Dealer", "2"},              {"Special", "0"},
      {"Turn", "1"},                {"Straddle", "No"},
      {"RunItTwice", "No"},         {"Game", "NLHE"},
      {"Avatar", R"([0,""])"},      {"Player", R"(["Amy",""])"},
      {"Action", "[0,0]"},          {"Chips", R"([150,""])"},
      {"Time", "[0,0]"},            {"Bet", R"([5,""])"},
      {"Twice", R"(["Yes","No"])"}, {"Bounty", "[0,0]"},
      {"Card1", R"([53,""])"},      {"Card3", R"([0,""])"},
      {"Pot", "[30,0,0,0,0,0,0,0,0]"}, {"Total", "35"},
      {"Board", "[10,20,30,0,0]"},  {"Board2", "[0,0,0,0,0]"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(m.Value(name), value) << name;
  // The client reads the arrays in this order.
  std::vector<std::string> names;
  for (const auto& [n, v] : m) names.push_back(n);
  const std::vector<std::string> order = {
      "Password", "Seats", "Dealer", "Special", "Turn", "Straddle", "RunItTwice", "Game", "Avatar", "AvatarCrc",
      "Player", "Title", "Level", "Custom", "RealName", "Gender", "Location", "Action", "Chips", "Time", "Away",
      "Bet", "Twice", "Bounty", "Card1", "Card2", "Card3", "Card4", "Card5", "Card6", "Card7", "Pot", "Total",
      "Board", "Board2"};
  EXPECT_EQ(names, order);
}

TEST(TableMessages, ATournamentTablesStateHasChopBoxesAndBountiesInPlaceOfTheRingsLines) {
  TTableState st;
  st.tournament = true;
  st.game = "NLHE";
  st.seats.resize(3);
  for (auto& seat : st.seats) seat.twice = true;  // never shown at a tournament table
  st.seats[0].occupied = st.seats[2].occupied = true;
  st.seats[0].player = "Amy";
  st.seats[0].chips = 1500 * kChip;
  st.seats[0].chop = true;
  st.seats[0].bounty = 250 * kChip / 100;  // 2.50 on her head
  st.seats[2].player = "Bob";
  st.seats[2].chips = 3000 * kChip;
  const TNameValues m = ReadJsonObject("{" + TableStateFields(st).substr(1) + "}");
  EXPECT_EQ(m.Value("Chips"), R"([1500,"",3000])");
  EXPECT_EQ(m.Value("Chop"), R"(["Yes","No","No"])");
  EXPECT_EQ(m.Value("Bounty"), "[2.50,0,0]");
  std::vector<std::string> names;
  for (const auto& [n, v] : m) names.push_back(n);
  const std::vector<std::string> order = {
      "Password", "Seats", "Dealer", "Special", "Turn", "Game", "Avatar", "AvatarCrc", "Player", "Title", "Level",
      "Custom", "RealName", "Gender", "Location", "Action", "Chips", "Time", "Away", "Bet", "Chop", "Bounty",
      "Card1", "Card2", "Card3", "Card4", "Card5", "Card6", "Card7", "Pot", "Total", "Board", "Board2"};
  EXPECT_EQ(names, order);
}

int Unmask(const std::string& seed, const std::string& salt, int index, const std::string& masked) {
  const std::string k = Sha256Hex(seed + salt);
  const int key = std::stoi(k.substr(static_cast<std::size_t>(index) * 2, 2), nullptr, 16);
  return std::stoi(masked, nullptr, 16) ^ key;
}

TEST(TableMessages, HoleCardsAreReadableOnlyWithTheSeed) {
  const std::array<int, 6> cards{52, 1, 0, 0, 0, 0};
  const std::string a = ECardsMessage("T", TTableKind::tkRing, "5-1", cards, false, "SEED", "0011223344556677");
  const std::string b = ECardsMessage("T", TTableKind::tkRing, "5-1", cards, false, "SEED", "8899AABBCCDDEEFF");
  const TNameValues ma = ReadJsonObject(a), mb = ReadJsonObject(b);
  EXPECT_EQ(ma.Value("Hand"), "5-1");
  EXPECT_EQ(ma.Value("Show"), "No");
  for (int i = 0; i < 6; ++i) {
    const std::string field = "Card" + std::to_string(i + 1);
    EXPECT_EQ(ma.Value(field).size(), 2u);
    EXPECT_EQ(Unmask("SEED", "0011223344556677", i, ma.Value(field)), cards[static_cast<std::size_t>(i)]) << field;
    EXPECT_EQ(Unmask("SEED", "8899AABBCCDDEEFF", i, mb.Value(field)), cards[static_cast<std::size_t>(i)]) << field;
  }
  // A new salt changes what travels; the cards are never sent plain.
  EXPECT_NE(ma.Value("Card1"), mb.Value("Card1"));
  EXPECT_EQ(a.find("\"Card1\":52"), std::string::npos);

  const std::string h = HandHelperMessage("T", TTableKind::tkRing, 0x01234567u, 16777215u, true, "SEED",
                                          "0011223344556677", "8899AABBCCDDEEFF");
  const TNameValues mh = ReadJsonObject(h);
  const auto key = [](const std::string& salt) {
    return static_cast<std::uint32_t>(std::stoul(Sha256Hex("SEED" + salt).substr(0, 8), nullptr, 16));
  };
  EXPECT_EQ(std::stoul(mh.Value("HRank"), nullptr, 16) ^ key("0011223344556677"), 0x01234567u);
  EXPECT_EQ(std::stoul(mh.Value("LRank"), nullptr, 16) ^ key("8899AABBCCDDEEFF"), 0u);  // no low
  EXPECT_EQ(mh.Value("SixPlus"), "Yes");
}

// A field of JSON per language (the replay record) is framed per language.
TEST(TableMessages, PerLanguageJsonGoesOutInTheRecipientsLanguage) {
  TLangText data{R"("zero")", R"("one")", R"("")", R"("")", R"("")", R"("")"};
  TTableMsg m{"Replay", 0};
  m.texts.push_back(&data);
  m.fields.push_back(TMsgField{"Data", TFieldKind::fkLangJson, 0});
  EXPECT_TRUE(HasLanguageFields(m));
  EXPECT_EQ(EngineMessage("T", TTableKind::tkRing, m, 1), R"({"Command":"Replay","Table":"T","Type":"R","Data":"one"})");
  EXPECT_EQ(EngineMessage("T", TTableKind::tkRing, m, 2), R"({"Command":"Replay","Table":"T","Type":"R","Data":""})");
}

// The engine's own ECards message: masked with the hand it names and the
// seat's cards, whatever form the engine keeps its fields in.
TEST(TableMessages, EngineHoleCardsGoOutMaskedWithTheirHand) {
  InitEvaluator();
  struct TCatch : THandListener {
    void OnMessage(const TTableMsg& m) override {
      if (m.command == "ECards" && m.seat == 1)
        masked = MaskedEngineMessage("T", TTableKind::tkRing, m, "SEED", "0011223344556677", "8899AABBCCDDEEFF");
      if (m.command == "HandHelper" && m.seat == 1)
        helper = MaskedEngineMessage("T", TTableKind::tkRing, m, "SEED", "0011223344556677", "8899AABBCCDDEEFF");
    }
    std::string masked, helper;
  } sink;
  TEngineTable t;
  t.handNumber = "77-3";
  t.stakes = TStakes{1 * kChip, 2 * kChip, 0, 0, 0, 0, kChip, false};
  t.previousButton = 1;
  std::vector<TEngineSeat> seats(2);
  for (int i = 0; i < 2; ++i) {
    seats[i].player = i ? "bob" : "alice";
    seats[i].chips = 100 * kChip;
    seats[i].status = ssPlaying;
    seats[i].hands = 1;
  }
  std::vector<Card> deck;
  for (Card c = 1; c <= 52; ++c) deck.push_back(c);
  THandEngine e(t, seats, deck, sink);
  TEngineTime now = 0;
  e.Start(now);
  while (!e.Done() && e.Waiting().kind != TWaitKind::wkDecision) e.Tick(now = e.Waiting().deadline);
  const TNameValues m = ReadJsonObject(sink.masked);
  EXPECT_EQ(m.Value("Hand"), "77-3");
  EXPECT_EQ(m.Value("Show"), "No");
  const auto& cards = e.Seats()[0].cards;
  ASSERT_NE(cards[0], kNoCard);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(Unmask("SEED", "0011223344556677", i, m.Value("Card" + std::to_string(i + 1))), cards[i]) << i;
  // The hand value the seat was last told of its two cards.
  const std::uint32_t key =
      static_cast<std::uint32_t>(std::stoul(Sha256Hex(std::string("SEED") + "0011223344556677").substr(0, 8), nullptr, 16));
  const std::array<Card, 5> noBoard{};
  EXPECT_EQ(std::stoul(ReadJsonObject(sink.helper).Value("HRank"), nullptr, 16) ^ key,
            HoldemValue(noBoard, std::span<const Card, 2>(cards.data(), 2), false));
}

}  // namespace
}  // namespace vl
